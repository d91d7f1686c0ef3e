#include "zemkoscriptable.h"

#include <cmath>

#include "npvariantstring.h"
#include "zemkologger.h"
#include "zemkoversion.h"
#include "zemkonotifier.h"

namespace {

const char* const ZEMKO_ARRAY_METHODS[] = {"SelectScanner",      "DoScan",   "GetScanMode", "LoadDesktop",
                                           "GetSelectedScanner", "StopScan", "DoPrint",     "SetScanMode"};
constexpr int kMethodCount = sizeof(ZEMKO_ARRAY_METHODS) / sizeof(ZEMKO_ARRAY_METHODS[0]);
enum Method { kSelectScanner, kDoScan, kGetScanMode, kLoadDesktop, kGetSelectedScanner, kStopScan, kDoPrint,
              kSetScanMode };

const char* const kVersionProperty = "version";
constexpr int32_t kScannerSelector = 5;
constexpr size_t kMaxApiKey = ZEMKO_APIKEY_SIZE - 1;
constexpr size_t kMaxPrintCmd = ZEMKO_PRINTCMD_SIZE - 1;

bool IsString(const NPVariant& variant)
{
    return variant.type == NPVariantType_String;
}

bool IsObject(const NPVariant& variant)
{
    return variant.type == NPVariantType_Object;
}

std::string TextOf(const NPVariant& variant)
{
    const NPString& text = variant.value.stringValue;
    return std::string(text.UTF8Characters ? text.UTF8Characters : "", text.UTF8Length);
}

// A string argument whose UTF-8 length lies in 1..maxBytes.
bool TextArgument(const NPVariant& variant, size_t maxBytes, std::string& text)
{
    if (!IsString(variant))
        return false;
    text = TextOf(variant);
    return !text.empty() && text.size() <= maxBytes;
}

// The key never reaches the log: only its length and its first and last two
// characters of a long key.
std::string MaskApiKey(const std::string& key)
{
    std::string masked(key.size(), '*');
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
    zmkLog(4, "~CZemkoScriptable");
}

NPObject* CZemkoScriptable::NP_Allocate(NPP npp, NPClass*)
{
    zmkLog(4, "NP_Allocate");
    return new CZemkoScriptable(npp);
}

bool CZemkoScriptable::HasMethod(NPIdentifier name)
{
    return NameIndex(name, ZEMKO_ARRAY_METHODS, kMethodCount) >= 0;
}

bool CZemkoScriptable::HasProperty(NPIdentifier name)
{
    zmkLog(4, "scriptable %s ", "HasProperty");
    return NameIs(name, kVersionProperty);
}

bool CZemkoScriptable::GetProperty(NPIdentifier name, NPVariant* result)
{
    zmkLog(4, "GetProperty");
    if (!NameIs(name, kVersionProperty))
        return false;
    return StringToNpVariant(std::string(ZEMKO_VERSION), result);
}

void CZemkoScriptable::EndInstance()
{
    zmkLog(4, "EndInstance");
    m_client.End();
    m_npp = nullptr;
}

bool CZemkoScriptable::Serves()
{
    return m_npp && m_gate.Allows();
}

bool CZemkoScriptable::Invoke(NPIdentifier name, const NPVariant* args, uint32_t argCount, NPVariant* result)
{
    const int method = NameIndex(name, ZEMKO_ARRAY_METHODS, kMethodCount);
    if (method < 0 || !Serves())
        return false;
    switch (method) {
    case kDoScan:
        return DoScan(args, argCount, result);
    case kSelectScanner:
        return SelectScanner(args, argCount);
    case kGetScanMode:
        return GetScanMode(result);
    case kLoadDesktop:
        return LoadDesktop();
    case kGetSelectedScanner:
        return GetSelectedScanner(args, argCount, result);
    case kStopScan:
        return StopScan(args, argCount);
    case kDoPrint:
        return DoPrint(args, argCount);
    case kSetScanMode:
        return SetScanMode(args, argCount);
    default:
        return false;
    }
}

int32_t CZemkoScriptable::GetIntFromNpVariant(NPVariant variant)
{
    if (variant.type == NPVariantType_Int32)
        return variant.value.intValue;
    if (variant.type != NPVariantType_Double)
        return -1;
    double value = std::trunc(variant.value.doubleValue);
    if (std::isnan(value) || value < INT32_MIN || value > INT32_MAX)
        return -1;
    return static_cast<int32_t>(value);
}

bool CZemkoScriptable::DoScan(const NPVariant* args, uint32_t argCount, NPVariant* result)
{
    std::string apiKey;
    if (argCount != 4 || !TextArgument(args[0], kMaxApiKey, apiKey))
        return false;
    int32_t messageId = GetIntFromNpVariant(args[1]);
    if (messageId < 0)
        return false;
    int32_t faxType = GetIntFromNpVariant(args[2]);
    if (faxType != FaxTypeGray && faxType != FaxTypeColor)
        return true;
    if (!IsObject(args[3]))
        return false;
    zmkLog(3, "Do scan for %s", MaskApiKey(apiKey).c_str());
    int32_t jobId = CIpcClient::GenerateJobId();
    Int32ToNpVariant(jobId, result);
    m_client.DoScan(jobId, apiKey, messageId, static_cast<FaxType>(faxType),
                    new CZemkoNotifier(m_npp, args[3].value.objectValue));
    return true;
}

bool CZemkoScriptable::SelectScanner(const NPVariant* args, uint32_t argCount)
{
    if (argCount != 2 || GetIntFromNpVariant(args[0]) != kScannerSelector || !IsObject(args[1]))
        return false;
    m_client.SelectScannner(new CZemkoNotifier(m_npp, args[1].value.objectValue));
    return true;
}

bool CZemkoScriptable::GetScanMode(NPVariant* result)
{
    Int32ToNpVariant(m_client.GetScanMode(), result);
    return true;
}

bool CZemkoScriptable::LoadDesktop()
{
    return m_client.OpenConnection();
}

bool CZemkoScriptable::GetSelectedScanner(const NPVariant* args, uint32_t argCount, NPVariant* result)
{
    if (argCount != 1 || GetIntFromNpVariant(args[0]) != kScannerSelector)
        return false;
    return StringToNpVariant(m_client.GetSelectedScannner(), result);
}

bool CZemkoScriptable::StopScan(const NPVariant* args, uint32_t argCount)
{
    zmkLog(4, "StopScan");
    if (argCount != 1)
        return false;
    int32_t jobId = GetIntFromNpVariant(args[0]);
    if (jobId < 0)
        return false;
    m_client.StopScan(jobId);
    return true;
}

bool CZemkoScriptable::DoPrint(const NPVariant* args, uint32_t argCount)
{
    std::string apiKey;
    std::string printCmd;
    if (argCount != 3 || !TextArgument(args[0], kMaxApiKey, apiKey) ||
        !TextArgument(args[1], kMaxPrintCmd, printCmd) || !IsObject(args[2]))
        return false;
    m_client.DoPrint(apiKey, printCmd, new CZemkoNotifier(m_npp, args[2].value.objectValue));
    return true;
}

bool CZemkoScriptable::SetScanMode(const NPVariant* args, uint32_t argCount)
{
    if (argCount != 1)
        return false;
    int32_t mode = GetIntFromNpVariant(args[0]);
    if (mode != 1 && mode != 5)
        return false;
    m_client.SetScanMode(mode);
    return true;
}
