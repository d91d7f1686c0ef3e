/*
 * Serves the method calls of page script. Invoke maps the name to an index, asks the gate, turns
 * the arguments into PageValues and has the shared rules judge them before Call picks the client
 * operation. Call and DoScan read the arguments by fixed position without checking again, so they
 * rely on that order. Callbacks go to the client as new CZemkoNotifier objects, which it owns from
 * then on.
 */
#include "zemkoscriptable.h"

#include "argumentrules.h"
#include "jobidsource.h"
#include "npvariantstring.h"
#include "zemkologger.h"
#include "zemkoversion.h"
#include "zemkonotifier.h"

namespace {

// The order must match enum Method, because a position found here is used as the case in Call:
// "DoScan" stands at 1, which is kDoScan.
const char* const ZEMKO_ARRAY_METHODS[] = {"SelectScanner",      "DoScan",   "GetScanMode", "LoadDesktop",
                                           "GetSelectedScanner", "StopScan", "DoPrint",     "SetScanMode"};
constexpr int kMethodCount = sizeof(ZEMKO_ARRAY_METHODS) / sizeof(ZEMKO_ARRAY_METHODS[0]);
enum Method { kSelectScanner, kDoScan, kGetScanMode, kLoadDesktop, kGetSelectedScanner, kStopScan, kDoPrint,
              kSetScanMode };

const char* const kVersionProperty = "version";

std::string TextOf(const NPVariant& variant)
{
    const NPString& text = variant.value.stringValue;
    // An NPString need not end in a zero, so its length decides where the text stops.
    return std::string(text.UTF8Characters ? text.UTF8Characters : "", text.UTF8Length);
}

// The page's arguments as the shared rules read them.
std::vector<PageValue> PageValues(const NPVariant* args, uint32_t argCount)
{
    std::vector<PageValue> values;
    for (uint32_t i = 0; i < argCount; ++i) {
        // A script number may arrive as Int32 or Double, so both become a Number. Null, void and
        // bool become Other rather than being skipped, which keeps each position in values equal
        // to that in args.
        const NPVariant& arg = args[i];
        if (arg.type == NPVariantType_Int32)
            values.push_back(PageValue::Number(arg.value.intValue));
        else if (arg.type == NPVariantType_Double)
            values.push_back(PageValue::Number(arg.value.doubleValue));
        else if (arg.type == NPVariantType_String)
            values.push_back(PageValue::Text(TextOf(arg)));
        else if (arg.type == NPVariantType_Object)
            values.push_back(PageValue::Callback());
        else
            values.push_back(PageValue::Other());
    }
    return values;
}

// The key never reaches the log: only its length and its first and last two
// characters of a long key.
std::string MaskApiKey(const std::string& key)
{
    std::string masked(key.size(), '*');
    // A key of 12 characters keeps 8 stars between the shown pairs; one of 11 is all stars.
    if (key.size() >= 12) {
        masked.replace(0, 2, key, 0, 2);
        masked.replace(key.size() - 2, 2, key, key.size() - 2, 2);
    }
    return masked;
}

} // namespace

NPClass CZemkoScriptable::_npclass = CBaseNpObject::MakeClass(CZemkoScriptable::NP_Allocate);

CZemkoScriptable::CZemkoScriptable(NPP npp) : m_npp(npp), m_client(npp), m_gate(npp)
{
}

CZemkoScriptable::~CZemkoScriptable()
{
    zmkLog(LogTrace, "~CZemkoScriptable");
}

NPObject* CZemkoScriptable::NP_Allocate(NPP npp, NPClass*)
{
    zmkLog(LogTrace, "NP_Allocate");
    return new CZemkoScriptable(npp);
}

bool CZemkoScriptable::HasMethod(NPIdentifier name)
{
    // The gate is not asked here: a refused page still sees the methods and fails only when it
    // calls one.
    return NameIndex(name, ZEMKO_ARRAY_METHODS, kMethodCount) >= 0;
}

bool CZemkoScriptable::HasProperty(NPIdentifier name)
{
    zmkLog(LogTrace, "scriptable %s ", "HasProperty");
    return NameIs(name, kVersionProperty);
}

bool CZemkoScriptable::GetProperty(NPIdentifier name, NPVariant* result)
{
    zmkLog(LogTrace, "GetProperty");
    if (!NameIs(name, kVersionProperty))
        return false;
    return StringToNpVariant(std::string(ZEMKO_VERSION), result);
}

void CZemkoScriptable::EndInstance()
{
    zmkLog(LogTrace, "EndInstance");
    // Ending the client may unschedule a timer with the instance's handle, so this must run while
    // the browser still knows the instance.
    m_client.End();
    m_npp = nullptr;
}

bool CZemkoScriptable::Serves()
{
    // The handle is tested first, so the gate, which keeps its own copy, is not asked to read the
    // origin once the instance has ended.
    return m_npp && m_gate.Allows();
}

bool CZemkoScriptable::Invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result)
{
    const int method = NameIndex(name, ZEMKO_ARRAY_METHODS, kMethodCount);
    if (method < 0 || !Serves())
        return false;
    if (method == kStopScan)
        zmkLog(LogTrace, "StopScan");
    const std::vector<PageValue> values = PageValues(args, argCount);
    std::string reason;
    // The rule pointer is dereferenced directly, so each name in the table needs a method rule; a
    // new method must be added to both.
    switch (ValidatePageCall(*FindMethodRule(ZEMKO_ARRAY_METHODS[method]), values, reason)) {
    case Verdict::Refused:
        zmkLog(LogTrace, "%s is refused: %s", ZEMKO_ARRAY_METHODS[method], reason.c_str());
        return false;
    // Unlike a refusal, the page sees this call succeed, though nothing reaches the client.
    case Verdict::Ignored:
        return true;
    case Verdict::Accepted:
        break;
    }
    return Call(method, values, args, result);
}

bool CZemkoScriptable::Call(int method, const std::vector<PageValue>& values, const NPVariant* args,
                            NPVariant* result)
{
    switch (method) {
    case kDoScan:
        // An object argument is only marked as a callback in values, so the raw variant goes along
        // for its pointer.
        return DoScan(values, args[3], result);
    case kSelectScanner:
        // The callback is the second argument; the first is not used here.
        m_client.SelectScanner(new CZemkoNotifier(m_npp, args[1].value.objectValue));
        return true;
    case kGetScanMode:
        Int32ToNpVariant(m_client.GetScanMode(), result);
        return true;
    case kLoadDesktop:
        // A failed connection makes the page's call itself fail.
        return m_client.OpenConnection();
    case kGetSelectedScanner:
        return StringToNpVariant(m_client.GetSelectedScanner(), result);
    case kStopScan:
        m_client.StopScan(values[0].number);
        return true;
    case kDoPrint:
        m_client.DoPrint(PrintRequest{values[0].text, values[1].text},
                         new CZemkoNotifier(m_npp, args[2].value.objectValue));
        return true;
    case kSetScanMode:
        m_client.SetScanMode(values[0].number);
        return true;
    default:
        return false;
    }
}

bool CZemkoScriptable::DoScan(const std::vector<PageValue>& values, const NPVariant& callback, NPVariant* result)
{
    const ScanRequest request{CJobIdSource::Next(), values[0].text, values[1].number,
                              static_cast<FaxType>(values[2].number)};
    zmkLog(LogEvent, "Do scan for %s", MaskApiKey(request.apiKey).c_str());
    // The job id is drawn on this side, so the page has it as the return value without waiting for
    // the agent and can pass it to StopScan.
    Int32ToNpVariant(request.jobId, result);
    m_client.DoScan(request, new CZemkoNotifier(m_npp, callback.value.objectValue));
    return true;
}
