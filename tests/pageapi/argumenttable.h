#pragma once

#include <string>
#include <vector>

#include "argumentrules.h"

// The shared table of page calls (argumentrules.json beside this file), read for
// the C++ consumers of the rules: each row's method, its arguments as the page layer
// sees them, and what the page gets back.
struct ArgumentRow {
    std::string method;
    std::vector<PageValue> values;
    std::string expect;  // fail, none or the type of the value returned
    std::string text;    // the row as written, for messages
};

std::vector<ArgumentRow> ReadArgumentRows(const std::string& path);

// The verdict behind a row's result. LoadDesktop alone fails for another reason than
// its arguments (no connection where the table runs): its rule accepts them.
Verdict ExpectedVerdict(const ArgumentRow& row);

// True when the arguments only the page layer checks (callbacks, the selector) hold,
// so that the row's verdict rests on what travels to the host and the agent.
bool PageOnlyArgumentsHold(const MethodRule& rule, const ArgumentRow& row);
