#include "inlinepagesink.h"

#include <stdsoap2.h>

namespace {

// The runtime's way of giving a context data of its own: a plug-in found by its id.
const char kPluginId[] = "zemko-inline-page-sink";

// The sink is not the plug-in's to free.
void ForgetSink(soap*, soap_plugin*)
{
}

int CreatePlugin(soap*, soap_plugin* plugin, void* sink)
{
    plugin->id = kPluginId;
    plugin->data = sink;
    plugin->fcopy = nullptr;
    plugin->fdelete = ForgetSink;
    return SOAP_OK;
}

} // namespace

bool IInlinePageSink::Attach(soap* context, IInlinePageSink* sink)
{
    return soap_register_plugin_arg(context, CreatePlugin, sink) == SOAP_OK;
}

IInlinePageSink* IInlinePageSink::Of(soap* context)
{
    return static_cast<IInlinePageSink*>(soap_lookup_plugin(context, kPluginId));
}
