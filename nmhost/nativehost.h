#pragma once

#include <QJsonObject>
#include <QString>
#include <map>
#include <memory>
#include <string>

#include "nativechannel.h"
#include "pageelement.h"

// The browser's side of the agent: reads the extension's messages, lets only
// pages of allowed origins through, keeps one agent connection per page element
// and tells every page when the shared settings change.
class CNativeHost
{
public:
    // How often the shared settings are looked at for changes.
    static constexpr int kSettingsPollMs = 500;

    CNativeHost(CNativeChannel& channel, std::string agentPath);

    // Serves until the browser closes the input; the connections end with the host.
    void Run();

private:
    void Handle(const QByteArray& bytes);
    void Refuse(const QString& reason, const QJsonObject& about = QJsonObject());
    bool OriginAllowed(const QJsonObject& message);
    void Hello(const QJsonObject& message);
    void Call(const QJsonObject& message);
    void Close(const QString& frame);
    CPageElement& Element(const QString& frame, const QString& element);
    void PushSettingsIfChanged();

    CNativeChannel& m_channel;
    const std::string m_strAgentPath;
    QJsonObject m_lastSettings;
    std::map<std::pair<QString, QString>, std::unique_ptr<CPageElement>> m_elements;
};
