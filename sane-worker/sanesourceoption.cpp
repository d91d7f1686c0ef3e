#include "sanesourceoption.h"

#include <vector>

CScanSources ReadScanSources(SANE_Handle handle, int option)
{
    CScanSources sources;
    const SANE_Option_Descriptor* descriptor = option < 0 ? nullptr : sane_get_option_descriptor(handle, option);
    if (!descriptor || !SANE_OPTION_IS_ACTIVE(descriptor->cap) || !SANE_OPTION_IS_SETTABLE(descriptor->cap) ||
        descriptor->type != SANE_TYPE_STRING || descriptor->constraint_type != SANE_CONSTRAINT_STRING_LIST ||
        descriptor->size <= 0)
        return sources;
    for (SANE_String_Const const* name = descriptor->constraint.string_list; *name; ++name)
        sources.names.emplace_back(*name);
    std::vector<char> value(size_t(descriptor->size) + 1, 0);
    if (sane_control_option(handle, option, SANE_ACTION_GET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD)
        sources.current = value.data();
    return sources;
}
