#pragma once

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "deviceconfig.h"
#include "framerenderer.h"

namespace zemkotest {

// The options of one open device: source, mode, resolution and the scan area. With
// `oversize`, the option count and every integer or fixed option declare that many bytes
// and are read and written in full, as a hostile backend would.
class ScannerOptions
{
public:
    enum Index { Count, Source, Mode, Resolution, TopLeftX, TopLeftY, BottomRightX, BottomRightY, Total };

    ScannerOptions(const DeviceConfig& device, cv::Size pageSize);
    ScannerOptions(const ScannerOptions&) = delete;
    ScannerOptions& operator=(const ScannerOptions&) = delete;

    const SANE_Option_Descriptor* Descriptor(SANE_Int index) const;
    SANE_Status Control(SANE_Int index, SANE_Action action, void* value, SANE_Int* info);

    const std::string& SourceName() const { return m_strings[Source]; }
    bool Colour() const { return m_strings[Mode] == SANE_VALUE_SCAN_MODE_COLOR; }
    int Dpi() const { return m_words[Resolution]; }
    ScanArea Area() const;

private:
    void Describe(Index index, const char* name, const char* title, const char* description, SANE_Value_Type type,
                  SANE_Unit unit);
    void DescribeList(Index index, const std::vector<const char*>& values);
    void DescribeArea(Index index, const char* name, const char* title, const char* description, const SANE_Range* range);
    SANE_Int WordSize() const;
    void GetWord(Index index, void* value) const;
    SANE_Status SetWord(Index index, const void* value, SANE_Int* info);
    SANE_Status SetString(Index index, const char* value);

    int m_oversize;
    std::vector<SANE_Option_Descriptor> m_descriptors;
    std::vector<SANE_Word> m_words;
    std::vector<std::string> m_strings;
    std::vector<const char*> m_sourceList;
    std::vector<const char*> m_modeList;
    std::vector<SANE_Word> m_resolutionList;
    SANE_Range m_widthRange{};
    SANE_Range m_heightRange{};
};

} // namespace zemkotest
