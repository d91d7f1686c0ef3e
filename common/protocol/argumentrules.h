#pragma once

#include <string>
#include <vector>

#include "ipcprotocol.h"

// The one table of what every page method accepts, read by the plug-in, the native
// host, the agent and (generated at build time) the extension's page script.

enum class Verdict {
    Accepted,
    Refused,  // the page's call fails; the agent drops the request
    Ignored,  // the page's call succeeds without effect (a scan of an unknown fax type)
};

enum class ArgumentCheck {
    Text,         // a string of 1 to `limit` UTF-8 bytes
    NotNegative,  // a number that converts to 0 or more
    Positive,     // a number that converts to 1 or more
    Selector,     // the number kScannerSelector
    FaxType,      // a fax type; another number makes the call Ignored
    ScanMode,     // a scan mode
    Callback,     // a function or object the states are handed to
};

// The check's name, as the extension's page script knows it.
const char* CheckName(ArgumentCheck check);
const std::vector<ArgumentCheck>& AllChecks();

// The request field an argument travels in; None for what stays in the page layer.
enum class WireField { None, JobId, ApiKey, FaxType, MessageId, PrintCmd };

struct ArgumentRule {
    const char* name;  // as the extension names it in its messages
    ArgumentCheck check;
    int32_t limit;     // the byte limit of a Text
    WireField field;
    bool fromPage;     // false: added by the page layer (a scan's job id)
};

struct MethodRule {
    const char* method;  // null for requests no page method makes
    Command command;   // Command::None: answered without a request
    bool anyArguments; // every argument is ignored, whatever their count
    std::vector<ArgumentRule> arguments;

    size_t PageArity() const;
};

// One argument of a page call as the page layer sees it: numbers are converted as the
// plug-in converts them (truncated toward zero; anything else, and what does not fit
// 32 bits, is -1).
struct PageValue {
    enum class Type { Number, Text, Callback, Other };
    Type type = Type::Other;
    int32_t number = -1;
    std::string text;  // UTF-8

    static PageValue Number(double value);
    static PageValue Text(std::string text);
    static PageValue Callback();
    static PageValue Other();
    static int32_t ToInt32(double value);
};

const std::vector<MethodRule>& MethodRules();
// The rule of a page method (exact spelling), or null.
const MethodRule* FindMethodRule(const std::string& method);
// The rule whose command is `command`, or null.
const MethodRule* FindCommandRule(Command command);

// A page's call with `values` as its arguments; `reason` names what was refused.
Verdict ValidatePageCall(const MethodRule& rule, const std::vector<PageValue>& values, std::string& reason);

// A request as the agent receives it: the same rules applied to its fields. Requests
// without page arguments (GetScanner, Ping) pass; an unknown command does not.
Verdict ValidateRequest(const IpcRequest& request, std::string& reason);

// Puts `value` into the request field `field`; false when the value cannot go there
// (another type, or a text that would be cut).
bool StoreField(IpcRequest& request, WireField field, const PageValue& value);
