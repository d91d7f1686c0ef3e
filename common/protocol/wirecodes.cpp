#include "wirecodes.h"

#include <ostream>

const std::vector<WireName>& WireNames()
{
    static const std::vector<WireName> names = {
        {"command", "Scan", Wire(Command::Scan)},
        {"command", "SelectScanner", Wire(Command::SelectScanner)},
        {"command", "GetScanner", Wire(Command::GetScanner)},
        {"command", "StopScan", Wire(Command::StopScan)},
        {"command", "Print", Wire(Command::Print)},
        {"command", "SetScanMode", Wire(Command::SetScanMode)},
        {"command", "Ping", Wire(Command::Ping)},
        {"recordKind", "ScanState", Wire(RecordKind::ScanState)},
        {"recordKind", "ScannerChosen", Wire(RecordKind::ScannerChosen)},
        {"recordKind", "SelectedScanner", Wire(RecordKind::SelectedScanner)},
        {"recordKind", "PrintState", Wire(RecordKind::PrintState)},
        {"recordKind", "ScanMode", Wire(RecordKind::ScanMode)},
        {"scanState", "Started", Wire(ScanState::Started)},
        {"scanState", "Scanned", Wire(ScanState::Scanned)},
        {"scanState", "Processing", Wire(ScanState::Processing)},
        {"scanState", "Uploading", Wire(ScanState::Uploading)},
        {"scanState", "Uploaded", Wire(ScanState::Uploaded)},
        {"scanState", "JobDone", Wire(ScanState::JobDone)},
        {"scanState", "NotSent", Wire(ScanState::NotSent)},
        {"scanState", "NoScanner", Wire(ScanState::NoScanner)},
        {"scanState", "Busy", Wire(ScanState::Busy)},
        {"scanState", "UploadFailed", Wire(ScanState::UploadFailed)},
        {"scanState", "NoSane", Wire(ScanState::NoSane)},
        {"scanState", "ProcessFailed", Wire(ScanState::ProcessFailed)},
        {"scanState", "ScannerFailed", Wire(ScanState::ScannerFailed)},
        {"printState", "Started", Wire(PrintState::Started)},
        {"printState", "Rendered", Wire(PrintState::Rendered)},
        {"printState", "Done", Wire(PrintState::Done)},
        {"printState", "NotSent", Wire(PrintState::NotSent)},
        {"printState", "Refused", Wire(PrintState::Refused)},
        {"printState", "NoPages", Wire(PrintState::NoPages)},
        {"printState", "PrinterFailed", Wire(PrintState::PrinterFailed)},
        {"scanMode", "Ask", Wire(ScanMode::Ask)},
        {"scanMode", "Remembered", Wire(ScanMode::Remembered)},
        {"faxType", "Gray", Wire(FaxType::Gray)},
        {"faxType", "Color", Wire(FaxType::Color)},
    };
    return names;
}

bool IsFaxType(int32_t value)
{
    return value == Wire(FaxType::Gray) || value == Wire(FaxType::Color);
}

bool IsScanMode(int32_t value)
{
    return value == Wire(ScanMode::Ask) || value == Wire(ScanMode::Remembered);
}

std::ostream& operator<<(std::ostream& out, FaxType type)
{
    return out << Wire(type);
}
