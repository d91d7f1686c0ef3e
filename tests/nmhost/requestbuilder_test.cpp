#include <gtest/gtest.h>

#include <QJsonObject>

#include "argumenttable.h"
#include "requestbuilder.h"

namespace {

// The message arguments the extension's page script sends for a row: texts as they
// are, numbers converted as the page converts them, a scan's job id added.
QJsonObject MessageArguments(const MethodRule& rule, const ArgumentRow& row)
{
    QJsonObject args;
    size_t index = 0;
    for (const ArgumentRule& argument : rule.arguments) {
        if (!argument.fromPage) {
            args.insert(QLatin1String(argument.name), 1);
            continue;
        }
        const PageValue& value = row.values[index++];
        if (argument.field == WireField::None)
            continue;
        if (argument.check == ArgumentCheck::Text && value.type == PageValue::Type::Text)
            args.insert(QLatin1String(argument.name), QString::fromStdString(value.text));
        else if (argument.check != ArgumentCheck::Text)
            args.insert(QLatin1String(argument.name), value.type == PageValue::Type::Number ? value.number : -1);
    }
    return args;
}

} // namespace

// The host takes what the page layer takes from the shared table, and refuses the
// rest (a scan the page drops for its fax type included).
TEST(RequestBuilder, FollowsTheSharedTable)
{
    const std::vector<ArgumentRow> rows = ReadArgumentRows(ARGUMENT_RULES);
    ASSERT_FALSE(rows.empty());
    int checked = 0;
    for (const ArgumentRow& row : rows) {
        const MethodRule* rule = FindMethodRule(row.method);
        ASSERT_NE(rule, nullptr) << row.text;
        if (rule->command == Command::None || !PageOnlyArgumentsHold(*rule, row))
            continue;
        IpcRequest request;
        QString error;
        const bool built = CRequestBuilder::Build(QString::fromLatin1(row.method.c_str()),
                                                  MessageArguments(*rule, row), request, error);
        EXPECT_EQ(built, ExpectedVerdict(row) == Verdict::Accepted) << row.text << " " << error.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(RequestBuilder, RefusesWhatIsNoPageMethod)
{
    IpcRequest request;
    QString error;
    for (const char* method : {"GetScanMode", "GetSelectedScanner", "Ping", "Format"}) {
        EXPECT_FALSE(CRequestBuilder::Build(QLatin1String(method), QJsonObject(), request, error)) << method;
        EXPECT_EQ(error, QStringLiteral("unknown method"));
    }
}
