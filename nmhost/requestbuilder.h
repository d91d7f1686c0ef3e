#pragma once

#include <QJsonObject>
#include <QString>

#include "argumentrules.h"

// Turns a page method call relayed by the extension into the agent's request
// record by the shared argument rules (the page has checked them already; the host
// does not trust that). False with a reason when the call is refused.
class CRequestBuilder
{
public:
    static bool Build(const QString& method, const QJsonObject& args, IpcRequest& request, QString& error);

private:
    static bool ReadArgument(const QJsonObject& args, const ArgumentRule& rule, PageValue& value, QString& error);
};
