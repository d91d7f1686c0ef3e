#include "ui_zemkodebug.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction* AddAction(QMainWindow* window, QMenu* menu, const char* name)
{
    QAction* action = new QAction(window);
    action->setObjectName(name);
    menu->addAction(action);
    return action;
}

QString Translate(const char* text)
{
    return QCoreApplication::translate("ZemkoDebug", text);
}

} // namespace

void Ui_ZemkoDebug::setupUi(QMainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName("ZemkoDebug");
    window->resize(16, 16);
    centralWidget = new QWidget(window);
    centralWidget->setObjectName("centralWidget");
    window->setCentralWidget(centralWidget);
    menuBar = new QMenuBar(window);
    menuBar->setObjectName("menuBar");
    menuTest = new QMenu(menuBar);
    menuTest->setObjectName("menuTest");
    menuBar->addAction(menuTest->menuAction());
    window->setMenuBar(menuBar);
    actionScan = AddAction(window, menuTest, "actionScan");
    actionSelectScanner = AddAction(window, menuTest, "actionSelect_scanner");
    actionTestSoap = AddAction(window, menuTest, "actionTest_soap");
    actionTestPrint = AddAction(window, menuTest, "actionTest_print");
    retranslateUi(window);
}

void Ui_ZemkoDebug::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(Translate("Zemko Debug"));
    menuTest->setTitle(Translate("&Test"));
    actionScan->setText(Translate("&Scan"));
    actionSelectScanner->setText(Translate("&Select scanner"));
    actionTestSoap->setText(Translate("&Test soap"));
    actionTestPrint->setText(Translate("&Test print"));
}
