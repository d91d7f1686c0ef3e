#pragma once

#include <QJsonObject>
#include <QString>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "nativechannel.h"
#include "pageelement.h"

// The browser's side of the agent: reads the extension's messages, lets only
// pages of allowed origins through, keeps one agent connection per page element
// (a bounded number of them) and tells the allowed frames when the shared
// settings change.
class CNativeHost
{
public:
    // How often the shared settings are looked at for changes.
    static constexpr int kSettingsPollMs = 500;
    // Each element holds a thread here and a connection at the agent, whose
    // connections are few: one page must not take them all.
    static constexpr size_t kMaxElementsPerFrame = 8;
    static constexpr size_t kMaxElements = 32;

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
    using ElementMap = std::map<std::pair<QString, QString>, std::unique_ptr<CPageElement>>;
    std::pair<ElementMap::iterator, ElementMap::iterator> ElementsOf(const QString& frame);
    // The element's connection, made on first use; null when the caps are reached.
    CPageElement* Element(const QString& frame, const QString& element);
    void RefuseElement(const QString& frame, const QString& element, Command command);
    void PushSettingsIfChanged();

    CNativeChannel& m_channel;
    const std::string m_strAgentPath;
    QJsonObject m_lastSettings;
    ElementMap m_elements;
    std::set<QString> m_allowedFrames;  // frames whose origin passed, until they close
};
