/*
 * Checks the argument rules from both ends, the page call and the request record made from it.
 * Rows of a shared table, each with a method, its values and an expected verdict, go through the
 * page check first. Rows that can be turned into a request then go through the agent's check,
 * which must reach the same verdict. Requests that no page call would produce, such as
 * unterminated texts or unknown codes, are built by hand in the last test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "argumenttable.h"

namespace {

// The request the page layer sends for a call, when every value fits its field.
bool BuildRequest(const MethodRule& rule, const ArgumentRow& row, IpcRequest& request)
{
    // Page-only arguments have no place in the request, so the agent could not see that they are
    // wrong. Such a row gives no request to compare.
    if (!PageOnlyArgumentsHold(rule, row))
        return false;
    request = InitIpcRequest(rule.command);
    // Any positive id would do; the last test shows that a scan with job id 0 is refused.
    request.nJobId = 1;  // a scan's id comes from the page layer
    // Counts only the arguments that come from the page, since the row holds values for those
    // alone.
    size_t index = 0;
    for (const ArgumentRule& argument : rule.arguments) {
        if (!argument.fromPage)
            continue;
        const PageValue& value = row.values[index++];
        // The index has moved on even when the argument has no wire field, so the next argument
        // still gets its own value. A value that does not fit its field ends the build.
        if (argument.field != WireField::None && !StoreField(request, argument.field, value))
            return false;
    }
    return true;
}

} // namespace

TEST(ArgumentRules, EveryPageMethodHasARule)
{
    for (const char* method : {"SelectScanner", "DoScan", "GetScanMode", "LoadDesktop", "GetSelectedScanner",
                               "StopScan", "DoPrint", "SetScanMode"})
        EXPECT_NE(FindMethodRule(method), nullptr) << method;
    EXPECT_EQ(FindMethodRule("Print"), nullptr);
}

TEST(ArgumentRules, PageCallsFollowTheSharedTable)
{
    const std::vector<ArgumentRow> rows = ReadArgumentRows(ARGUMENT_RULES);
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(rows.empty());
    for (const ArgumentRow& row : rows) {
        const MethodRule* rule = FindMethodRule(row.method);
        ASSERT_NE(rule, nullptr) << row.text;
        std::string reason;
        EXPECT_EQ(ValidatePageCall(*rule, row.values, reason), ExpectedVerdict(row)) << row.text << " " << reason;
    }
}

// The agent applies the same rules to what arrives: a call the page layer refuses for
// a value never gets through as a request either.
TEST(ArgumentRules, RequestsFromTheTableGetThePageVerdict)
{
    int checked = 0;
    for (const ArgumentRow& row : ReadArgumentRows(ARGUMENT_RULES)) {
        const MethodRule* rule = FindMethodRule(row.method);
        IpcRequest request;
        // Skips methods that send no command, and rows whose values cannot be put into a request.
        if (rule->command == Command::None || !BuildRequest(*rule, row, request))
            continue;
        std::string reason;
        EXPECT_EQ(ValidateRequest(request, reason), ExpectedVerdict(row)) << row.text << " " << reason;
        ++checked;
    }
    // Fails if every row was skipped, which would otherwise look like success.
    EXPECT_GT(checked, 0);
}

TEST(ArgumentRules, RequestsTheAgentRefuses)
{
    // Gives a scan request with a valid key, so that each case below differs only in the numbers
    // it passes.
    auto scan = [](int32_t jobId, int32_t messageId, int32_t faxType) {
        IpcRequest request = InitIpcRequest(Command::Scan);
        strcpy(request.szApikey, "key");
        request.nJobId = jobId;
        request.nMessageId = messageId;
        request.nFaxType = faxType;
        return request;
    };
    IpcRequest unterminatedKey = scan(1, 1, 1);
    // Fills the whole array and leaves no room for the terminating zero, so the check must not
    // read it as an ordinary C string.
    memset(unterminatedKey.szApikey, 'k', sizeof(unterminatedKey.szApikey));
    IpcRequest unterminatedPrint = InitIpcRequest(Command::Print);
    strcpy(unterminatedPrint.szApikey, "key");
    memset(unterminatedPrint.szPrintCmd, 'p', sizeof(unterminatedPrint.szPrintCmd));
    IpcRequest emptyPrint = InitIpcRequest(Command::Print);
    strcpy(emptyPrint.szApikey, "key");
    IpcRequest stop = InitIpcRequest(Command::StopScan);
    stop.nJobId = -1;
    IpcRequest mode = InitIpcRequest(Command::SetScanMode);
    mode.nMessageId = 2;
    struct Case {
        const char* name;
        IpcRequest request;
        Verdict verdict;
    };
    // Refused and Ignored are distinct verdicts: fax types 0 and 3 are ignored, while bad ids,
    // texts and codes are refused. Message 0 is still accepted for a scan; -1 is not.
    const Case cases[] = {
        {"scan", scan(1, 0, 1), Verdict::Accepted},
        {"scan with job id 0", scan(0, 1, 1), Verdict::Refused},
        {"scan with a negative message", scan(1, -1, 1), Verdict::Refused},
        {"scan of fax type 3", scan(1, 1, 3), Verdict::Ignored},
        {"scan of fax type 0", scan(1, 1, 0), Verdict::Ignored},
        {"scan with an unterminated key", unterminatedKey, Verdict::Refused},
        {"print with an unterminated request", unterminatedPrint, Verdict::Refused},
        {"print with an empty request", emptyPrint, Verdict::Refused},
        {"stop of job -1", stop, Verdict::Refused},
        {"scan mode 2", mode, Verdict::Refused},
        {"selection", InitIpcRequest(Command::SelectScanner), Verdict::Accepted},
        {"selected scanner", InitIpcRequest(Command::GetScanner), Verdict::Accepted},
        {"ping", InitIpcRequest(Command::Ping), Verdict::Accepted},
        {"code 0", InitIpcRequest(Command::None), Verdict::Refused},
        {"code 106", [] { IpcRequest r = InitIpcRequest(); r.nCmd = 106; return r; }(), Verdict::Refused},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(ValidateRequest(c.request, reason), c.verdict) << c.name;
        // A reason must be given exactly when the request is not accepted, so an ignored request
        // needs one too.
        EXPECT_EQ(reason.empty(), c.verdict == Verdict::Accepted) << c.name << ": " << reason;
    }
}
