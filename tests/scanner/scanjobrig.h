#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "faxserviceprocess.h"
#include "plugintestclient.h"
#include "sanetestbed.h"
#include "tempdir.h"
#include "scanwindows.h"
#include "zemkostatemachine.h"

class ScanWindow;

// A whole scan job as the page sees it: the real job engine with its real scanner on a
// scratch SANE configuration and socket, the local fax service behind it, a plug-in
// connection that asks for the scan, and the scan window driven by its buttons.
class ScanJobRig
{
public:
    // `serviceOptions` go to the fax service, e.g. {"--upload", "slow"}.
    explicit ScanJobRig(const std::string& testConf, const std::vector<std::string>& serviceOptions = {});
    ~ScanJobRig();

    // Asks for a scan and waits until the scan window shows its page.
    bool OpenCycle(int jobId, FaxType faxType);
    void ChooseSource(const std::string& source);
    void Click(const char* buttonName);
    // Scan states received so far, progress (4) left out.
    const std::vector<int>& States() const { return m_states; }
    // Pumps events and receives states until `done` holds; false after `timeoutMs`.
    bool Until(const std::function<bool()>& done, int timeoutMs);
    // Waits for states, then for `quietMs` without any.
    void SettleFor(int quietMs);
    int Count(int state) const;
    ScanWindow* Window() const;
    std::string StatusText() const;

    SaneTestbed sane;
    FaxServiceProcess service;
    // Outlives the job engine, as in the agent.
    std::unique_ptr<CScanWindows> windows;
    std::unique_ptr<CZemkoStateMachine> machine;
    PluginTestClient client;
    std::vector<std::wstring> descriptions;

private:
    void Drain();

    TempDir m_dir;
    std::vector<int> m_states;
};
