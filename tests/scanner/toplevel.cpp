#include "toplevel.h"

#include <QApplication>
#include <QWidget>

QWidget* FindTopLevel(const char* objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == objectName)
            return widget;
    }
    return nullptr;
}
