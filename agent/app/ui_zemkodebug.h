#pragma once

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

// The widgets of the developer window: an empty central widget and the "&Test" menu.
class Ui_ZemkoDebug
{
public:
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);

    QAction* actionScan = nullptr;
    QAction* actionSelectScanner = nullptr;
    QAction* actionTestSoap = nullptr;
    QAction* actionTestPrint = nullptr;
    QWidget* centralWidget = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* menuTest = nullptr;
};
