#pragma once

#include <QJsonObject>
#include <QString>

#include "ipcprotocol.h"

// Turns a page method call relayed by the extension into the agent's request
// record, with the same bounds as the plug-in (the page has checked them already;
// the host does not trust that). False with a reason when the call is refused.
class CRequestBuilder
{
public:
    static bool Build(const QString& method, const QJsonObject& args, IpcRequest& request, QString& error);

private:
    static bool IntArgument(const QJsonObject& args, const char* name, int32_t& value, QString& error);
    static bool TextArgument(const QJsonObject& args, const char* name, size_t maxBytes, std::string& text,
                             QString& error);
    static bool Scan(const QJsonObject& args, IpcRequest& request, QString& error);
    static bool Print(const QJsonObject& args, IpcRequest& request, QString& error);
    static bool Stop(const QJsonObject& args, IpcRequest& request, QString& error);
};
