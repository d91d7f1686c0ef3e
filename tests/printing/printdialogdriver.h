#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

class QPrintDialog;

// Plays the user at the print dialog: each print dialog that becomes the active
// modal widget gets the next action of the script. A dialog beyond the script is
// cancelled and counted as unexpected.
class PrintDialogDriver : public QObject
{
public:
    using Action = std::function<void(QPrintDialog&)>;

    explicit PrintDialogDriver(std::vector<Action> script);

    int Handled() const { return m_nNext; }
    int Unexpected() const { return m_nUnexpected; }
    // The most print dialogs that were visible at the same time.
    int MostAtOnce() const { return m_nMostAtOnce; }

    static Action AcceptToPdf(const std::string& path);
    // Chooses a queue of the printing system and the number of copies, then Print.
    static Action AcceptOnQueue(const std::string& queue, int copies = 1);
    static Action Cancel();
    static int VisibleDialogs();

private:
    void Poll();

    QTimer m_timer;
    std::vector<Action> m_script;
    int m_nNext = 0;
    int m_nUnexpected = 0;
    int m_nMostAtOnce = 0;
    bool m_bActing = false;
};
