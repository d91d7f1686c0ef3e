#include "cwindowabout.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "ui_cwindowabout.h"
#include "windowplacement.h"
#include "zemkologger.h"
#include "zemkoversion.h"

namespace {

const char* const kBuildNumber = "117";
// Below the Exit button, as below Close in the form.
constexpr int kExitRowMargin = 10;

} // namespace

CWindowAbout::CWindowAbout(QWidget* parent) : QMainWindow(parent), m_pUi(new Ui_CWindowAbout)
{
    m_pUi->setupUi(this);
    setFixedSize(size());
    connect(m_pUi->btnClose2, &QPushButton::clicked, this, &CWindowAbout::OnCloseButton);
    connect(m_pUi->btnExit, &QPushButton::clicked, qApp, &QApplication::quit);
    m_pUi->label_link->setOpenExternalLinks(true);
}

CWindowAbout::~CWindowAbout() = default;

void CWindowAbout::showEvent(QShowEvent* event)
{
    FillWindowInfo();
    CenterOnScreen(this);
    QMainWindow::showEvent(event);
}

void CWindowAbout::FillWindowInfo()
{
    ReplaceInLabel(m_pUi->label_version, "{version}", QCoreApplication::applicationVersion());
    ReplaceInLabel(m_pUi->label_version, "{date}", QStringLiteral(ZEMKO_BUILD_DATE));
    ReplaceInLabel(m_pUi->label_build, "{build}", kBuildNumber);
}

void CWindowAbout::OfferExit()
{
    m_pUi->btnExit->show();
    setFixedSize(width(), m_pUi->btnExit->geometry().bottom() + 1 + kExitRowMargin);
}

void CWindowAbout::ReplaceInLabel(QLabel* label, const QString& placeholder, const QString& value)
{
    QString text = label->text();
    const int at = text.indexOf(placeholder);
    if (at >= 0)
        label->setText(text.replace(at, placeholder.size(), value));
}

void CWindowAbout::OnCloseButton()
{
    zmkLog(LogTrace, "OnCloseButton");
    hide();
}
