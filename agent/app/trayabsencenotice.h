#pragma once

class QObject;

// Once, a short while after start-up (a desktop's panel may come up after the agent):
// when the desktop offers neither an XEmbed tray nor a StatusNotifierItem host, the
// agent's icon cannot be seen, and the user is told how to reach the agent all the same.
// The check ends with `context`.
void NoticeTrayAbsenceLater(QObject* context);
