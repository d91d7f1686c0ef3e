#pragma once

#include <QString>

// Tells the user something through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Sent without waiting; a desktop
// without the service, or without a session bus, gets nothing but a log line.
void SendDesktopNotification(const QString& summary, const QString& body);
