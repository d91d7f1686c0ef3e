#pragma once

#include <QObject>
#include <string>

class QLocalServer;

// How a second start of the agent by the same user (from the desktop menu, say) reaches
// the running agent, which then shows its About window while the second one ends. The
// socket lives in the user's private runtime folder (mode 0700) and has mode 0600; the
// peer's user is checked on top: no other user can make the agent show anything, and
// the plug-in's socket, which other users' programs may reach, is left out of it.
class CSecondStartChannel : public QObject
{
    Q_OBJECT

public:
    explicit CSecondStartChannel(QObject* parent = nullptr);

    // Listens at `path`, replacing a socket file left by an earlier agent; false with
    // the failure logged.
    bool Listen(const std::string& path);

    // The second start's side: asks the agent listening at `path`; true when it took
    // the request within `timeoutMs`.
    static bool TellRunningAgent(const std::string& path, int timeoutMs);

    // "zemko-agent.show" in the private runtime folder; empty when there is none.
    static std::string DefaultPath();

signals:
    void EmitSecondStart();

private:
    void OnNewConnection();

    QLocalServer* m_pServer;
};
