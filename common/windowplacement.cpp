#include "windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CenterOnScreen(QWidget* window)
{
    QRect area = window->geometry();
    area.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    window->setGeometry(area);
}
