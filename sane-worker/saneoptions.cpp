#include "saneoptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sanestatuslog.h"
#include "zemkologger.h"

namespace {

bool IsDpiResolution(const SANE_Option_Descriptor* descriptor)
{
    return (descriptor->type == SANE_TYPE_INT || descriptor->type == SANE_TYPE_FIXED) &&
           descriptor->size == sizeof(SANE_Word) && descriptor->unit == SANE_UNIT_DPI;
}

// A descriptor is the backend's word for how many bytes the value takes: the buffer
// handed over always holds that many, whatever a sane device would declare.
bool IsNumber(const SANE_Option_Descriptor* descriptor)
{
    return (descriptor->type == SANE_TYPE_INT || descriptor->type == SANE_TYPE_FIXED) &&
           descriptor->size >= SANE_Int(sizeof(SANE_Word));
}

std::vector<SANE_Word> WordBuffer(const SANE_Option_Descriptor* descriptor)
{
    return std::vector<SANE_Word>((size_t(descriptor->size) + sizeof(SANE_Word) - 1) / sizeof(SANE_Word), 0);
}

// Option 0 is the count, read on its own; a negative index is an option the device lacks.
const SANE_Option_Descriptor* Describe(SANE_Handle handle, int option)
{
    return option <= 0 ? nullptr : sane_get_option_descriptor(handle, option);
}

// The descriptor of a number option; null, logged, when the option is missing or holds no number.
const SANE_Option_Descriptor* DescribeNumber(SANE_Handle handle, int option)
{
    const SANE_Option_Descriptor* descriptor = Describe(handle, option);
    if (!descriptor) {
        zmkLog(LogFailedStep, "Couldn't get descriptor for %i", option);
        return nullptr;
    }
    if (!IsNumber(descriptor)) {
        zmkLog(LogFailedStep, "Option %i is no number: type %i, size %i", option, int(descriptor->type), int(descriptor->size));
        return nullptr;
    }
    return descriptor;
}

// The option count, read through option 0 as the descriptor it declares allows; 0 when unreadable.
int OptionCount(SANE_Handle handle)
{
    const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle, 0);
    if (!descriptor || descriptor->type != SANE_TYPE_INT || descriptor->size < SANE_Int(sizeof(SANE_Word)))
        return 0;
    std::vector<SANE_Word> count = WordBuffer(descriptor);
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, count.data(), nullptr) != SANE_STATUS_GOOD)
        return 0;
    return std::max(count[0], 0);
}

} // namespace

void CSaneOptions::FetchOptions(SANE_Handle handle)
{
    zmkLog(LogTrace, "FetchOptions");
    // An index kept from an earlier device would name another option, or none, on this one.
    *this = CSaneOptions();
    const int count = OptionCount(handle);
    for (int option = 1; option < count; ++option) {
        const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle, option);
        if (!descriptor || !descriptor->name)
            continue;
        zmkLog(LogTrace, "Option %s", descriptor->name);
        StoreIndex(option, descriptor);
    }
}

void CSaneOptions::StoreIndex(int option, const SANE_Option_Descriptor* descriptor)
{
    const char* name = descriptor->name;
    if (std::strcmp(name, "resolution") == 0) {
        if (IsDpiResolution(descriptor))
            m_nResolution = option;
    } else if (std::strcmp(name, "tl-x") == 0) {
        m_nTlX = option;
    } else if (std::strcmp(name, "tl-y") == 0) {
        m_nTlY = option;
    } else if (std::strcmp(name, "br-x") == 0) {
        m_nBrX = option;
    } else if (std::strcmp(name, "br-y") == 0) {
        m_nBrY = option;
    } else if (std::strcmp(name, "mode") == 0) {
        m_nMode = option;
    } else if (std::strcmp(name, "source") == 0) {
        m_nSource = option;
    }
}

int CSaneOptions::GetIntProperty(SANE_Handle handle, int option)
{
    zmkLog(LogTrace, "GetIntProperty");
    const SANE_Option_Descriptor* descriptor = DescribeNumber(handle, option);
    if (!descriptor)
        return -1;
    std::vector<SANE_Word> value = WordBuffer(descriptor);
    // A value the device refuses to report is no value at all.
    if (sane_control_option(handle, option, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
        return -1;
    if (descriptor->type == SANE_TYPE_INT)
        return value[0];
    return int(value[0] / 65536.0 + 0.5);
}

bool CSaneOptions::SetIntProperty(SANE_Handle handle, int option, int value)
{
    zmkLog(LogTrace, "%s %i %i", "SetIntProperty", option, value);
    const SANE_Option_Descriptor* descriptor = DescribeNumber(handle, option);
    if (!descriptor)
        return false;
    zmkLog(LogTrace, "option %i %i %i", option, (descriptor->cap & SANE_CAP_SOFT_SELECT) ? 1 : 0, int(descriptor->type));
    const SANE_Word sent = descriptor->type == SANE_TYPE_FIXED ? SANE_FIX(value) : value;
    // Every element of a word array gets the value.
    std::vector<SANE_Word> words = WordBuffer(descriptor);
    std::fill(words.begin(), words.end(), sent);
    SANE_Int info = 0;
    const SANE_Status status = sane_control_option(handle, option, SANE_ACTION_SET_VALUE, words.data(), &info);
    if (status != SANE_STATUS_GOOD) {
        zmkLog(LogFailedStep, "sane_control_option has failed for %i: %s (%i)", option, sane_strstatus(status), int(status));
        return false;
    }
    // A rounded value need not be written back into the buffer (some network backends
    // leave it as sent): what the device now holds is what counts.
    if ((info & SANE_INFO_INEXACT) &&
        sane_control_option(handle, option, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    return words[0] == sent;
}

bool CSaneOptions::SetStringProperty(SANE_Handle handle, int option, const char* value)
{
    zmkLog(LogTrace, "%s %i %s", "SetStringProperty", option, value);
    const SANE_Option_Descriptor* descriptor = Describe(handle, option);
    if (!descriptor) {
        zmkLog(LogFailedStep, "Couldn't get descriptor for %i", option);
        return false;
    }
    if (descriptor->type != SANE_TYPE_STRING) {
        zmkLog(LogFailedStep, "type is not string %i", int(descriptor->type));
        return false;
    }
    if (descriptor->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        for (const SANE_String_Const* entry = descriptor->constraint.string_list; *entry; ++entry)
            zmkLog(LogTrace, "possible value is %s", *entry);
    }
    // The backend may read the option's whole declared size.
    std::vector<char> buffer(std::max<size_t>(size_t(std::max(descriptor->size, 0)), std::strlen(value) + 1), '\0');
    std::memcpy(buffer.data(), value, std::strlen(value));
    const SANE_Status status = sane_control_option(handle, option, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
    LogSaneStatus(LogTrace, "sane_control_option returned", status);
    return status == SANE_STATUS_GOOD;
}

void CSaneOptions::SetZemkoOptions(SANE_Handle handle, const QRect& area, int& resolution)
{
    zmkLog(LogTrace, "SetZemkoOptions");
    if (area != QRect(0, 0, 100, 100))
        SetArea(handle, area);
    SetResolution(handle, resolution);
}

void CSaneOptions::SetArea(SANE_Handle handle, const QRect& area)
{
    // Scaled against the device's own defaults, in the device's own unit.
    const int maxX = GetIntProperty(handle, m_nBrX);
    const int maxY = GetIntProperty(handle, m_nBrY);
    if (maxX <= 0 || maxY <= 0)
        return;
    const double fx = maxX / 100.0;
    const double fy = maxY / 100.0;
    SetIntProperty(handle, m_nTlX, int(area.left() * fx));
    SetIntProperty(handle, m_nTlY, int(area.top() * fy));
    SetIntProperty(handle, m_nBrX, int(area.right() * fx));
    SetIntProperty(handle, m_nBrY, int(area.bottom() * fy));
}

void CSaneOptions::SetResolution(SANE_Handle handle, int& resolution)
{
    for (int dpi : {200, 300, 400, 450, 600, 150}) {
        zmkLog(LogTrace, "Set dpi = %i", dpi);
        if (SetIntProperty(handle, m_nResolution, dpi)) {
            resolution = dpi;
            return;
        }
    }
}
