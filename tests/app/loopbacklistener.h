#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// A TCP listener on 127.0.0.1 that records what the first client sends and then
// hangs up without an answer, so that a test can tell whether a request was made
// and what it carried.
class LoopbackListener
{
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return m_nPort; }
    std::string Url(const std::string& path) const;

    bool Connected() const { return m_bConnected; }
    std::string Received();

private:
    void Serve();

    int m_nListen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bConnected{false};
    std::mutex m_lock;
    std::string m_received;
    std::thread m_thread;
};
