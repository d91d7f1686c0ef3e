#include "argumentrules.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kMaxApiKey = ZEMKO_APIKEY_SIZE - 1;
constexpr int32_t kMaxPrintCmd = ZEMKO_PRINTCMD_SIZE - 1;

const ArgumentRule kCallback{"callback", ArgumentCheck::Callback, 0, WireField::None, true};
const ArgumentRule kSelector{"selector", ArgumentCheck::Selector, 0, WireField::None, true};
const ArgumentRule kApiKey{"apiKey", ArgumentCheck::Text, kMaxApiKey, WireField::ApiKey, true};

Verdict Check(const ArgumentRule& rule, const PageValue& value)
{
    const bool number = value.type == PageValue::Type::Number;
    const int32_t n = number ? value.number : -1;
    switch (rule.check) {
    case ArgumentCheck::Text:
        return value.type == PageValue::Type::Text && !value.text.empty() &&
                       value.text.size() <= static_cast<size_t>(rule.limit)
                   ? Verdict::Accepted
                   : Verdict::Refused;
    case ArgumentCheck::NotNegative:
        return n >= 0 ? Verdict::Accepted : Verdict::Refused;
    case ArgumentCheck::Positive:
        return n > 0 ? Verdict::Accepted : Verdict::Refused;
    case ArgumentCheck::Selector:
        return n == kScannerSelector ? Verdict::Accepted : Verdict::Refused;
    case ArgumentCheck::FaxType:
        return IsFaxType(n) ? Verdict::Accepted : Verdict::Ignored;
    case ArgumentCheck::ScanMode:
        return IsScanMode(n) ? Verdict::Accepted : Verdict::Refused;
    case ArgumentCheck::Callback:
        return value.type == PageValue::Type::Callback ? Verdict::Accepted : Verdict::Refused;
    }
    return Verdict::Refused;
}

template <typename Request>
auto NumberField(Request& request, WireField field) -> decltype(&request.nJobId)
{
    switch (field) {
    case WireField::JobId:
        return &request.nJobId;
    case WireField::FaxType:
        return &request.nFaxType;
    case WireField::MessageId:
        return &request.nMessageId;
    default:
        return nullptr;
    }
}

// The value a request field holds; false for a text without its terminating zero.
bool ReadField(const IpcRequest& request, WireField field, PageValue& value)
{
    const char* text = field == WireField::ApiKey     ? request.szApikey
                       : field == WireField::PrintCmd ? request.szPrintCmd
                                                      : nullptr;
    const size_t size = field == WireField::ApiKey ? sizeof(request.szApikey) : sizeof(request.szPrintCmd);
    if (text) {
        if (!IsTerminatedField(text, size))
            return false;
        value = PageValue::Text(text);
        return true;
    }
    value.type = PageValue::Type::Number;
    value.number = *NumberField(request, field);
    return true;
}

} // namespace

const char* CheckName(ArgumentCheck check)
{
    switch (check) {
    case ArgumentCheck::Text:
        return "Text";
    case ArgumentCheck::NotNegative:
        return "NotNegative";
    case ArgumentCheck::Positive:
        return "Positive";
    case ArgumentCheck::Selector:
        return "Selector";
    case ArgumentCheck::FaxType:
        return "FaxType";
    case ArgumentCheck::ScanMode:
        return "ScanMode";
    case ArgumentCheck::Callback:
        return "Callback";
    }
    return "";
}

const std::vector<ArgumentCheck>& AllChecks()
{
    static const std::vector<ArgumentCheck> checks = {
        ArgumentCheck::Text,    ArgumentCheck::NotNegative, ArgumentCheck::Positive, ArgumentCheck::Selector,
        ArgumentCheck::FaxType, ArgumentCheck::ScanMode,    ArgumentCheck::Callback};
    return checks;
}

size_t MethodRule::PageArity() const
{
    size_t count = 0;
    for (const ArgumentRule& argument : arguments)
        count += argument.fromPage ? 1 : 0;
    return count;
}

PageValue PageValue::Number(double value)
{
    PageValue result;
    result.type = Type::Number;
    result.number = ToInt32(value);
    return result;
}

PageValue PageValue::Text(std::string text)
{
    PageValue result;
    result.type = Type::Text;
    result.text = std::move(text);
    return result;
}

PageValue PageValue::Callback()
{
    PageValue result;
    result.type = Type::Callback;
    return result;
}

PageValue PageValue::Other()
{
    return PageValue();
}

int32_t PageValue::ToInt32(double value)
{
    const double whole = std::trunc(value);
    if (std::isnan(whole) || whole < INT32_MIN || whole > INT32_MAX)
        return -1;
    return static_cast<int32_t>(whole);
}

const std::vector<MethodRule>& MethodRules()
{
    static const std::vector<MethodRule> rules = {
        {"SelectScanner", Command::SelectScanner, false, {kSelector, kCallback}},
        {"DoScan",
         Command::Scan,
         false,
         {kApiKey,
          {"messageId", ArgumentCheck::NotNegative, 0, WireField::MessageId, true},
          {"faxType", ArgumentCheck::FaxType, 0, WireField::FaxType, true},
          kCallback,
          {"jobId", ArgumentCheck::Positive, 0, WireField::JobId, false}}},
        {"GetScanMode", Command::None, true, {}},
        {"LoadDesktop", Command::None, true, {}},
        {"GetSelectedScanner", Command::None, false, {kSelector}},
        {"StopScan", Command::StopScan, false, {{"jobId", ArgumentCheck::NotNegative, 0, WireField::JobId, true}}},
        {"DoPrint",
         Command::Print,
         false,
         {kApiKey, {"printingRequest", ArgumentCheck::Text, kMaxPrintCmd, WireField::PrintCmd, true}, kCallback}},
        {"SetScanMode",
         Command::SetScanMode,
         false,
         {{"mode", ArgumentCheck::ScanMode, 0, WireField::MessageId, true}}},
        {nullptr, Command::GetScanner, true, {}},
        {nullptr, Command::Ping, true, {}},
    };
    return rules;
}

const MethodRule* FindMethodRule(const std::string& method)
{
    for (const MethodRule& rule : MethodRules())
        if (rule.method && method == rule.method)
            return &rule;
    return nullptr;
}

const MethodRule* FindCommandRule(Command command)
{
    if (command == Command::None)
        return nullptr;
    for (const MethodRule& rule : MethodRules())
        if (rule.command == command)
            return &rule;
    return nullptr;
}

Verdict ValidatePageCall(const MethodRule& rule, const std::vector<PageValue>& values, std::string& reason)
{
    if (rule.anyArguments)
        return Verdict::Accepted;
    if (values.size() != rule.PageArity()) {
        reason = "takes " + std::to_string(rule.PageArity()) + " arguments";
        return Verdict::Refused;
    }
    size_t index = 0;
    for (const ArgumentRule& argument : rule.arguments) {
        if (!argument.fromPage)
            continue;
        const Verdict verdict = Check(argument, values[index++]);
        if (verdict != Verdict::Accepted) {
            reason = std::string(argument.name) + " out of range";
            return verdict;
        }
    }
    return Verdict::Accepted;
}

Verdict ValidateRequest(const IpcRequest& request, std::string& reason)
{
    const MethodRule* rule = FindCommandRule(static_cast<Command>(request.nCmd));
    if (!rule) {
        reason = "unknown command " + std::to_string(request.nCmd);
        return Verdict::Refused;
    }
    for (const ArgumentRule& argument : rule->arguments) {
        if (argument.field == WireField::None)
            continue;
        PageValue value;
        if (!ReadField(request, argument.field, value)) {
            reason = std::string(argument.name) + " is not terminated";
            return Verdict::Refused;
        }
        const Verdict verdict = Check(argument, value);
        if (verdict != Verdict::Accepted) {
            reason = std::string(argument.name) + " out of range";
            if (value.type == PageValue::Type::Number)
                reason += " (" + std::to_string(value.number) + ")";
            return verdict;
        }
    }
    return Verdict::Accepted;
}

bool StoreField(IpcRequest& request, WireField field, const PageValue& value)
{
    if (field == WireField::ApiKey || field == WireField::PrintCmd) {
        const size_t size = field == WireField::ApiKey ? sizeof(request.szApikey) : sizeof(request.szPrintCmd);
        if (value.type != PageValue::Type::Text || value.text.size() >= size)
            return false;
        if (field == WireField::ApiKey)
            FillNarrowField(request.szApikey, value.text);
        else
            FillNarrowField(request.szPrintCmd, value.text);
        return true;
    }
    int32_t* number = NumberField(request, field);
    if (!number || value.type != PageValue::Type::Number)
        return false;
    *number = value.number;
    return true;
}
