#include "cwindowabout.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "ui_cwindowabout.h"
#include "zemkologger.h"

namespace {

const char* const kBuildDate = "May 26 2013";
const char* const kBuildNumber = "117";

} // namespace

CWindowAbout::CWindowAbout(QWidget* parent) : QMainWindow(parent), m_pUi(new Ui_CWindowAbout)
{
    m_pUi->setupUi(this);
    setFixedSize(size());
}

CWindowAbout::~CWindowAbout() = default;

void CWindowAbout::showEvent(QShowEvent* event)
{
    FillWindowInfo();
    QRect area = geometry();
    area.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    setGeometry(area);
    QMainWindow::showEvent(event);
}

void CWindowAbout::FillWindowInfo()
{
    if (!m_bCloseConnected) {
        QPushButton* close = findChild<QPushButton*>("btnClose2");
        m_bCloseConnected = close && connect(close, &QPushButton::clicked, this, &CWindowAbout::OnCloseButton);
    }
    ReplaceInLabel("label_version", "{version}", QCoreApplication::applicationVersion());
    ReplaceInLabel("label_version", "{date}", kBuildDate);
    ReplaceInLabel("label_build", "{build}", kBuildNumber);
    if (QLabel* link = findChild<QLabel*>("label_link"))
        link->setOpenExternalLinks(true);
}

void CWindowAbout::ReplaceInLabel(const char* name, const QString& placeholder, const QString& value)
{
    QLabel* label = findChild<QLabel*>(name);
    if (!label)
        return;
    QString text = label->text();
    const int at = text.indexOf(placeholder);
    if (at >= 0)
        label->setText(text.replace(at, placeholder.size(), value));
}

void CWindowAbout::OnCloseButton()
{
    zmkLog(4, "OnCloseButton");
    hide();
}
