#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "childprocess.h"
#include "ipcprotocol.h"
#include "recordio.h"

namespace {

struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~SocketPair()
    {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
    void CloseEnd(int i)
    {
        close(fd[i]);
        fd[i] = -1;
    }
};

IpcResponse SampleResponse(int state)
{
    IpcResponse record = InitIpcResponse();
    record.nCmd = Wire(Command::Scan);
    record.nState = state;
    record.nInfo = 42;
    FillDescription(record, L"Сканер \x1F600");
    return record;
}

} // namespace

TEST(RecordIo, WholeRecordsTravelInOrder)
{
    SocketPair pair;
    for (int state = 1; state <= 6; ++state)
        ASSERT_EQ(SendRecord(pair.fd[0], SampleResponse(state)), RecordIoResult::Done);
    for (int state = 1; state <= 6; ++state) {
        IpcResponse got;
        ASSERT_EQ(ReceiveRecord(pair.fd[1], got), RecordIoResult::Done);
        IpcResponse expected = SampleResponse(state);
        EXPECT_EQ(memcmp(&got, &expected, sizeof(got)), 0);
    }
    IpcResponse none;
    EXPECT_EQ(ReceiveRecord(pair.fd[1], none), RecordIoResult::Nothing);
}

TEST(RecordIo, RecordDeliveredInTwoPiecesIsCompleted)
{
    SocketPair pair;
    IpcRequest request = InitIpcRequest();
    request.nCmd = Wire(Command::Print);
    FillNarrowField(request.szApikey, "key");
    FillNarrowField(request.szPrintCmd, std::string(2047, 'p'));
    const char* bytes = reinterpret_cast<const char*>(&request);
    ASSERT_EQ(write(pair.fd[0], bytes, 1000), 1000);
    std::thread rest([&] {
        SleepMs(150);
        ASSERT_EQ(write(pair.fd[0], bytes + 1000, sizeof(request) - 1000), static_cast<ssize_t>(sizeof(request) - 1000));
    });
    IpcRequest got;
    EXPECT_EQ(ReceiveRecord(pair.fd[1], got), RecordIoResult::Done);
    rest.join();
    EXPECT_EQ(memcmp(&got, &request, sizeof(got)), 0);
    EXPECT_EQ(ReceiveRecord(pair.fd[1], got), RecordIoResult::Nothing) << "framing kept for the next record";
}

TEST(RecordIo, TruncatedRecordFailsAfterTheBoundedWait)
{
    SocketPair pair;
    ASSERT_EQ(write(pair.fd[0], "abcd", 4), 4);
    IpcRequest got;
    EXPECT_EQ(ReceiveRecord(pair.fd[1], &got, sizeof(got), 200), RecordIoResult::Failed);
}

TEST(RecordIo, PeerCloseIsReportedOnBothDirections)
{
    SocketPair pair;
    pair.CloseEnd(0);
    IpcResponse got;
    EXPECT_EQ(ReceiveRecord(pair.fd[1], got), RecordIoResult::Closed);
    // Sending to a closed peer must not raise SIGPIPE (the test would die).
    EXPECT_EQ(SendRecord(pair.fd[1], SampleResponse(1)), RecordIoResult::Closed);
}

TEST(RecordIo, SendWaitsForRoomWhenTheBufferIsFull)
{
    SocketPair pair;
    int small = 4096;
    setsockopt(pair.fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    std::thread reader([&] {
        SleepMs(100);
        for (int i = 0; i < 64; ++i) {
            IpcRequest got;
            while (ReceiveRecord(pair.fd[1], got) == RecordIoResult::Nothing)
                SleepMs(1);
            ASSERT_EQ(got.nJobId, i);
        }
    });
    for (int i = 0; i < 64; ++i) {
        IpcRequest request = InitIpcRequest();
        request.nJobId = i;
        ASSERT_EQ(SendRecord(pair.fd[0], request), RecordIoResult::Done);
    }
    reader.join();
}
