#pragma once

#include <sane/sane.h>
#include <string>
#include <vector>

#include "frameparameters.h"
#include "scanstatus.h"

// Logs a SANE call's outcome with SANE's own words for the status and its code.
void LogSaneStatus(int level, const char* call, SANE_Status status);

// SANE's status as the protocol names it; the numbers are the same.
inline ScanStatus ToScanStatus(SANE_Status status)
{
    return ScanStatus(status);
}

// SANE's words for every status it defines, by code, for the agent's log.
std::vector<std::string> SaneStatusTexts();

static_assert(int(ScanStatus::Good) == SANE_STATUS_GOOD && int(ScanStatus::Unsupported) == SANE_STATUS_UNSUPPORTED &&
                  int(ScanStatus::Cancelled) == SANE_STATUS_CANCELLED &&
                  int(ScanStatus::DeviceBusy) == SANE_STATUS_DEVICE_BUSY && int(ScanStatus::Invalid) == SANE_STATUS_INVAL &&
                  int(ScanStatus::Eof) == SANE_STATUS_EOF && int(ScanStatus::Jammed) == SANE_STATUS_JAMMED &&
                  int(ScanStatus::NoDocs) == SANE_STATUS_NO_DOCS && int(ScanStatus::CoverOpen) == SANE_STATUS_COVER_OPEN &&
                  int(ScanStatus::IoError) == SANE_STATUS_IO_ERROR && int(ScanStatus::NoMemory) == SANE_STATUS_NO_MEM &&
                  int(ScanStatus::AccessDenied) == SANE_STATUS_ACCESS_DENIED,
              "the protocol's status codes are SANE's");
static_assert(int(FrameFormat::Gray) == SANE_FRAME_GRAY && int(FrameFormat::Rgb) == SANE_FRAME_RGB &&
                  int(FrameFormat::Red) == SANE_FRAME_RED && int(FrameFormat::Green) == SANE_FRAME_GREEN &&
                  int(FrameFormat::Blue) == SANE_FRAME_BLUE,
              "the protocol's frame formats are SANE's");
