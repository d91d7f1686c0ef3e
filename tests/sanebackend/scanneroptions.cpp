#include "scanneroptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zemkotest {

namespace {

const char* const kFlatbed = "Flatbed";
const char* const kFeeder = "ADF";
const char* const kDuplex = "ADF Duplex";

std::vector<const char*> Sources(const DeviceConfig& device)
{
    std::vector<const char*> sources;
    if (device.hasFlatbed)
        sources.push_back(kFlatbed);
    if (device.hasFeeder)
        sources.push_back(kFeeder);
    if (device.hasFeeder && device.duplex)
        sources.push_back(kDuplex);
    sources.push_back(nullptr);
    return sources;
}

SANE_Word Millimetres(int pixels, int dpi)
{
    return SANE_FIX(pixels * 25.4 / dpi);
}

// The listed value nearest to `wanted`; `list` starts with its length.
SANE_Word Nearest(const std::vector<SANE_Word>& list, SANE_Word wanted)
{
    return *std::min_element(list.begin() + 1, list.end(), [wanted](SANE_Word a, SANE_Word b) {
        return std::abs(a - wanted) < std::abs(b - wanted);
    });
}

} // namespace

ScannerOptions::ScannerOptions(const DeviceConfig& device, cv::Size pageSize)
    : m_oversize(device.oversizeBytes),
      m_descriptors(Total),
      m_words(Total, 0),
      m_strings(Total),
      m_sourceList(Sources(device)),
      m_modeList{SANE_VALUE_SCAN_MODE_COLOR, SANE_VALUE_SCAN_MODE_GRAY, nullptr}
{
    m_resolutionList.push_back(static_cast<SANE_Word>(device.resolutions.size()));
    m_resolutionList.insert(m_resolutionList.end(), device.resolutions.begin(), device.resolutions.end());
    m_widthRange = {0, Millimetres(pageSize.width, device.pictureDpi), 0};
    m_heightRange = {0, Millimetres(pageSize.height, device.pictureDpi), 0};

    Describe(Count, SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS, SANE_DESC_NUM_OPTIONS, SANE_TYPE_INT, SANE_UNIT_NONE);
    m_descriptors[Count].cap = SANE_CAP_SOFT_DETECT;
    m_words[Count] = Total;
    Describe(Source, SANE_NAME_SCAN_SOURCE, SANE_TITLE_SCAN_SOURCE, SANE_DESC_SCAN_SOURCE, SANE_TYPE_STRING,
             SANE_UNIT_NONE);
    DescribeList(Source, m_sourceList);
    Describe(Mode, SANE_NAME_SCAN_MODE, SANE_TITLE_SCAN_MODE, SANE_DESC_SCAN_MODE, SANE_TYPE_STRING, SANE_UNIT_NONE);
    DescribeList(Mode, m_modeList);
    m_strings[Mode] = device.grayByDefault ? SANE_VALUE_SCAN_MODE_GRAY : SANE_VALUE_SCAN_MODE_COLOR;
    Describe(Resolution, SANE_NAME_SCAN_RESOLUTION, SANE_TITLE_SCAN_RESOLUTION, SANE_DESC_SCAN_RESOLUTION,
             SANE_TYPE_INT, SANE_UNIT_DPI);
    m_descriptors[Resolution].constraint_type = SANE_CONSTRAINT_WORD_LIST;
    m_descriptors[Resolution].constraint.word_list = m_resolutionList.data();
    m_words[Resolution] = Nearest(m_resolutionList, device.pictureDpi);
    DescribeArea(TopLeftX, SANE_NAME_SCAN_TL_X, SANE_TITLE_SCAN_TL_X, SANE_DESC_SCAN_TL_X, &m_widthRange);
    DescribeArea(TopLeftY, SANE_NAME_SCAN_TL_Y, SANE_TITLE_SCAN_TL_Y, SANE_DESC_SCAN_TL_Y, &m_heightRange);
    DescribeArea(BottomRightX, SANE_NAME_SCAN_BR_X, SANE_TITLE_SCAN_BR_X, SANE_DESC_SCAN_BR_X, &m_widthRange);
    DescribeArea(BottomRightY, SANE_NAME_SCAN_BR_Y, SANE_TITLE_SCAN_BR_Y, SANE_DESC_SCAN_BR_Y, &m_heightRange);
    m_words[BottomRightX] = m_widthRange.max;
    m_words[BottomRightY] = m_heightRange.max;
}

void ScannerOptions::Describe(Index index, const char* name, const char* title, const char* description,
                              SANE_Value_Type type, SANE_Unit unit)
{
    SANE_Option_Descriptor& option = m_descriptors[index];
    option.name = name;
    option.title = title;
    option.desc = description;
    option.type = type;
    option.unit = unit;
    option.size = WordSize();
    option.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    option.constraint_type = SANE_CONSTRAINT_NONE;
}

void ScannerOptions::DescribeList(Index index, const std::vector<const char*>& values)
{
    SANE_Option_Descriptor& option = m_descriptors[index];
    option.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    option.constraint.string_list = values.data();
    size_t longest = 0;
    for (const char* value : values)
        longest = std::max(longest, value ? std::strlen(value) : 0);
    option.size = static_cast<SANE_Int>(longest + 1);
    m_strings[index] = values.front();
}

void ScannerOptions::DescribeArea(Index index, const char* name, const char* title, const char* description,
                                  const SANE_Range* range)
{
    Describe(index, name, title, description, SANE_TYPE_FIXED, SANE_UNIT_MM);
    m_descriptors[index].constraint_type = SANE_CONSTRAINT_RANGE;
    m_descriptors[index].constraint.range = range;
}

SANE_Int ScannerOptions::WordSize() const
{
    return m_oversize > 0 ? m_oversize : static_cast<SANE_Int>(sizeof(SANE_Word));
}

const SANE_Option_Descriptor* ScannerOptions::Descriptor(SANE_Int index) const
{
    return index >= 0 && index < Total ? &m_descriptors[index] : nullptr;
}

SANE_Status ScannerOptions::Control(SANE_Int index, SANE_Action action, void* value, SANE_Int* info)
{
    if (info)
        *info = 0;
    if (index < 0 || index >= Total || !value)
        return SANE_STATUS_INVAL;
    const Index option = static_cast<Index>(index);
    const bool isString = m_descriptors[option].type == SANE_TYPE_STRING;
    if (action == SANE_ACTION_GET_VALUE) {
        if (isString)
            std::strcpy(static_cast<char*>(value), m_strings[option].c_str());
        else
            GetWord(option, value);
        return SANE_STATUS_GOOD;
    }
    if (action != SANE_ACTION_SET_VALUE || option == Count)
        return SANE_STATUS_INVAL;
    const SANE_Status status = isString ? SetString(option, static_cast<const char*>(value)) : SetWord(option, value, info);
    if (status == SANE_STATUS_GOOD && info)
        *info |= SANE_INFO_RELOAD_PARAMS;
    return status;
}

// Fills every declared byte: the value in each word, as an array option would be.
void ScannerOptions::GetWord(Index index, void* value) const
{
    const size_t size = static_cast<size_t>(WordSize());
    std::vector<SANE_Word> words(size / sizeof(SANE_Word) + 1, m_words[index]);
    std::memcpy(value, words.data(), size);
}

// Reads every declared byte; the first word is the value.
SANE_Status ScannerOptions::SetWord(Index index, const void* value, SANE_Int* info)
{
    const size_t size = static_cast<size_t>(WordSize());
    std::vector<SANE_Word> words(size / sizeof(SANE_Word) + 1, 0);
    std::memcpy(words.data(), value, size);
    SANE_Word wanted = words.front();
    SANE_Word taken = wanted;
    if (index == Resolution) {
        taken = Nearest(m_resolutionList, wanted);
    } else {
        const SANE_Range* range = m_descriptors[index].constraint.range;
        taken = std::clamp(wanted, range->min, range->max);
    }
    if (taken != wanted && info)
        *info |= SANE_INFO_INEXACT;
    m_words[index] = taken;
    return SANE_STATUS_GOOD;
}

SANE_Status ScannerOptions::SetString(Index index, const char* value)
{
    for (const char* const* allowed = m_descriptors[index].constraint.string_list; *allowed; ++allowed) {
        if (std::strcmp(*allowed, value) == 0) {
            m_strings[index] = *allowed;
            return SANE_STATUS_GOOD;
        }
    }
    return SANE_STATUS_INVAL;
}

ScanArea ScannerOptions::Area() const
{
    return ScanArea{SANE_UNFIX(m_words[TopLeftX]), SANE_UNFIX(m_words[TopLeftY]), SANE_UNFIX(m_words[BottomRightX]),
                    SANE_UNFIX(m_words[BottomRightY])};
}

} // namespace zemkotest
