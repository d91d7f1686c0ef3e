#pragma once

#include <QMainWindow>
#include <memory>

class QLabel;
class Ui_CWindowAbout;

// The About window: product name, version, build and the service's site. It is
// created once and only hidden when closed.
class CWindowAbout : public QMainWindow
{
    Q_OBJECT

public:
    explicit CWindowAbout(QWidget* parent);
    ~CWindowAbout() override;

    void FillWindowInfo();
    // Adds an Exit button under Close: for the window shown by a second start, which on
    // a desktop without a tray is the user's only way to end the agent.
    void OfferExit();

public slots:
    void OnCloseButton();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ReplaceInLabel(QLabel* label, const QString& placeholder, const QString& value);

    std::unique_ptr<Ui_CWindowAbout> m_pUi;
};
