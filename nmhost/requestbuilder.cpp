/*
 * Builds an agent request in one pass: the method name selects a rule, each argument is read by
 * its kind and stored in its wire field, and the finished record is then validated as a whole. The
 * first failure stops the work and leaves its reason in error.
 */
#include "requestbuilder.h"

#include <QJsonValue>
#include <cmath>

bool CRequestBuilder::Build(const QString& method, const QJsonObject& args, IpcRequest& request, QString& error)
{
    const MethodRule* rule = FindMethodRule(method.toStdString());
    if (!rule || rule->command == Command::None) {
        error = QStringLiteral("unknown method");
        return false;
    }
    request = InitIpcRequest(rule->command);
    for (const ArgumentRule& argument : rule->arguments) {
        PageValue value;
        // An argument without a wire field is skipped before it is read, so a missing or ill-typed
        // value there does not refuse the call.
        if (argument.field == WireField::None)
            continue;
        if (!ReadArgument(args, argument, value, error))
            return false;
        if (!StoreField(request, argument.field, value)) {
            error = QStringLiteral("%1 must have 1 to %2 bytes").arg(QLatin1String(argument.name)).arg(argument.limit);
            return false;
        }
    }
    std::string reason;
    if (ValidateRequest(request, reason) == Verdict::Accepted)
        return true;
    error = QString::fromStdString(reason);
    return false;
}

// Texts as they are; numbers only as whole 32-bit values, as the page converts them.
bool CRequestBuilder::ReadArgument(const QJsonObject& args, const ArgumentRule& rule, PageValue& value,
                                   QString& error)
{
    const QJsonValue item = args.value(QLatin1String(rule.name));
    if (rule.check == ArgumentCheck::Text) {
        if (!item.isString()) {
            error = QStringLiteral("%1 is no text").arg(QLatin1String(rule.name));
            return false;
        }
        value = PageValue::Text(item.toString().toStdString());
        return true;
    }
    // A value that is no number becomes NaN and is refused. 3.0 passes, 3.5 fails because trunc
    // gives 3, and 2147483648 fails as one past INT32_MAX.
    const double number = item.toDouble(NAN);
    if (!item.isDouble() || std::trunc(number) != number || number < INT32_MIN || number > INT32_MAX) {
        error = QStringLiteral("%1 is no 32-bit integer").arg(QLatin1String(rule.name));
        return false;
    }
    value = PageValue::Number(number);
    return true;
}
