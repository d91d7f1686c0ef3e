#include "showcount.h"

#include <QEvent>
#include <QWidget>

ShowCount::ShowCount(QWidget* widget) : QObject(widget)
{
    widget->installEventFilter(this);
}

bool ShowCount::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show)
        ++m_nCount;
    return QObject::eventFilter(watched, event);
}
