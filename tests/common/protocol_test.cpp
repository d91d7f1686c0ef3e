#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "jobevent.h"
#include "printrequest.h"
#include "scanrequest.h"

namespace {

struct WireCase {
    std::string group;
    std::string name;
    int32_t wire;
    int32_t code;
};

template <typename Code>
WireCase Case(const char* group, const char* name, int32_t wire, Code code)
{
    return WireCase{group, name, wire, Wire(code)};
}

} // namespace

// The numbers on the wire, written out: a code that moves breaks every peer.
TEST(Protocol, EveryCodeHasItsWireNumber)
{
    const WireCase cases[] = {
        Case("command", "None", 0, Command::None),
        Case("command", "Scan", 100, Command::Scan),
        Case("command", "SelectScanner", 101, Command::SelectScanner),
        Case("command", "GetScanner", 102, Command::GetScanner),
        Case("command", "StopScan", 103, Command::StopScan),
        Case("command", "Print", 104, Command::Print),
        Case("command", "SetScanMode", 105, Command::SetScanMode),
        Case("command", "Ping", 1000, Command::Ping),
        Case("recordKind", "ScanState", 100, RecordKind::ScanState),
        Case("recordKind", "ScannerChosen", 101, RecordKind::ScannerChosen),
        Case("recordKind", "SelectedScanner", 102, RecordKind::SelectedScanner),
        Case("recordKind", "PrintState", 103, RecordKind::PrintState),
        Case("recordKind", "ScanMode", 104, RecordKind::ScanMode),
        Case("scanState", "Started", 1, ScanState::Started),
        Case("scanState", "Scanned", 2, ScanState::Scanned),
        Case("scanState", "Processing", 3, ScanState::Processing),
        Case("scanState", "Uploading", 4, ScanState::Uploading),
        Case("scanState", "Uploaded", 5, ScanState::Uploaded),
        Case("scanState", "JobDone", 6, ScanState::JobDone),
        Case("scanState", "NotSent", -1, ScanState::NotSent),
        Case("scanState", "NoScanner", -2, ScanState::NoScanner),
        Case("scanState", "Busy", -3, ScanState::Busy),
        Case("scanState", "UploadFailed", -4, ScanState::UploadFailed),
        Case("scanState", "NoSane", -5, ScanState::NoSane),
        Case("scanState", "ProcessFailed", -5, ScanState::ProcessFailed),
        Case("scanState", "ScannerFailed", -9, ScanState::ScannerFailed),
        Case("printState", "Started", 1, PrintState::Started),
        Case("printState", "Rendered", 2, PrintState::Rendered),
        Case("printState", "Done", 3, PrintState::Done),
        Case("printState", "NotSent", -1, PrintState::NotSent),
        Case("printState", "Refused", -6, PrintState::Refused),
        Case("printState", "NoPages", -7, PrintState::NoPages),
        Case("printState", "PrinterFailed", -8, PrintState::PrinterFailed),
        Case("scanMode", "Ask", 1, ScanMode::Ask),
        Case("scanMode", "Remembered", 5, ScanMode::Remembered),
        Case("faxType", "Gray", 1, FaxType::Gray),
        Case("faxType", "Color", 2, FaxType::Color),
    };
    for (const WireCase& c : cases) {
        EXPECT_EQ(c.code, c.wire) << c.group << " " << c.name;
        const JobEvent event{static_cast<RecordKind>(c.wire), c.wire, c.wire, L""};
        const IpcResponse record = event.ToWire();
        EXPECT_EQ(record.nCmd, c.wire) << c.name;
        EXPECT_EQ(record.nState, c.wire) << c.name;
        EXPECT_EQ(Wire(JobEvent::FromWire(record).kind), c.wire) << c.name;
        EXPECT_EQ(InitIpcRequest(static_cast<Command>(c.wire)).nCmd, c.wire) << c.name;
    }
    // The names the extension's constants are generated from: every code, each with its number.
    size_t named = 0;
    for (const WireCase& c : cases) {
        if (c.name == "None")
            continue;
        ++named;
        const auto found = std::find_if(WireNames().begin(), WireNames().end(), [&c](const WireName& name) {
            return c.group == name.group && c.name == name.name;
        });
        ASSERT_NE(found, WireNames().end()) << c.group << " " << c.name;
        EXPECT_EQ(found->value, c.wire) << c.group << " " << c.name;
    }
    EXPECT_EQ(WireNames().size(), named);
    EXPECT_EQ(kScanStartedInfo, 5);
    EXPECT_EQ(kScannerSelector, 5);
}

TEST(Protocol, OnlyTheLastStatesEndAJob)
{
    for (RecordKind kind : {RecordKind::None, RecordKind::SelectedScanner, RecordKind::ScanMode}) {
        const JobEvent event{kind, 1, 0, L""};
        EXPECT_FALSE(event.ReachesPage()) << Wire(kind);
    }
    for (int32_t state = -9; state <= 6; ++state) {
        const JobEvent scan{RecordKind::ScanState, state, 0, L""};
        const JobEvent print{RecordKind::PrintState, state, 0, L""};
        const JobEvent chosen{RecordKind::ScannerChosen, state, 0, L""};
        EXPECT_EQ(scan.EndsJob(), state < 0 || state == 6) << state;
        EXPECT_EQ(print.EndsJob(), state < 0 || state == 3) << state;
        EXPECT_FALSE(chosen.EndsJob()) << state;
        EXPECT_TRUE(scan.ReachesPage() && print.ReachesPage() && chosen.ReachesPage());
    }
}

// The value types write exactly the bytes that a record filled field by field holds.
TEST(Protocol, RequestsAreByteIdenticalToHandFilledRecords)
{
    IpcRequest scan = InitIpcRequest();
    scan.nCmd = 100;
    scan.nJobId = 1700000123;
    strcpy(scan.szApikey, "key ж");
    scan.nFaxType = 2;
    scan.nMessageId = 77;
    const ScanRequest typedScan{1700000123, "key ж", 77, FaxType::Color};
    const IpcRequest scanWire = typedScan.ToWire();
    EXPECT_EQ(memcmp(&scanWire, &scan, sizeof(scan)), 0);
    const ScanRequest scanBack = ScanRequest::FromWire(scan);
    EXPECT_EQ(scanBack.jobId, typedScan.jobId);
    EXPECT_EQ(scanBack.apiKey, typedScan.apiKey);
    EXPECT_EQ(scanBack.messageId, typedScan.messageId);
    EXPECT_EQ(scanBack.faxType, typedScan.faxType);

    IpcRequest print = InitIpcRequest();
    print.nCmd = 104;
    strcpy(print.szApikey, "k");
    memset(print.szPrintCmd, 'p', 2047);
    const PrintRequest typedPrint{"k", std::string(2047, 'p')};
    const IpcRequest printWire = typedPrint.ToWire();
    EXPECT_EQ(memcmp(&printWire, &print, sizeof(print)), 0);
    const PrintRequest printBack = PrintRequest::FromWire(print);
    EXPECT_EQ(printBack.apiKey, typedPrint.apiKey);
    EXPECT_EQ(printBack.printCmd, typedPrint.printCmd);
}

TEST(Protocol, EventsTravelWithTheirDescriptions)
{
    const JobEvent started = JobEvent::Scan(ScanState::Started, kScanStartedInfo, L"Сканер «Тест»");
    IpcResponse hand = InitIpcResponse();
    hand.nCmd = 100;
    hand.nState = 1;
    hand.nInfo = 5;
    wcscpy(hand.szDescription, L"Сканер «Тест»");
    const IpcResponse wire = started.ToWire();
    EXPECT_EQ(memcmp(&wire, &hand, sizeof(hand)), 0);

    // A description filling the whole field without its zero is read up to the field's end.
    IpcResponse full = InitIpcResponse();
    full.nCmd = 103;
    full.nState = -6;
    wmemset(full.szDescription, L'x', ZEMKO_DESCRIPTION_SIZE);
    const JobEvent refused = JobEvent::FromWire(full);
    EXPECT_EQ(refused.kind, RecordKind::PrintState);
    EXPECT_EQ(refused.state, -6);
    EXPECT_EQ(refused.description, std::wstring(ZEMKO_DESCRIPTION_SIZE, L'x'));
    EXPECT_EQ(JobEvent::Print(PrintState::Refused, refused.description).ToWire().szDescription[0], 0)
        << "too long to travel: empty";

    EXPECT_EQ(JobEvent::NotSent(Command::Scan).ToWire().nCmd, 100);
    EXPECT_EQ(JobEvent::NotSent(Command::Scan).state, -1);
    EXPECT_EQ(JobEvent::NotSent(Command::Print).ToWire().nCmd, 103);
    EXPECT_EQ(JobEvent::NotSent(Command::Print).state, -1);
    EXPECT_EQ(JobEvent::NotSent(Command::SelectScanner).kind, RecordKind::None);
}
