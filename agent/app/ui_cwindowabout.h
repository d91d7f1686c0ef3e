#pragma once

class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;

// The widgets of the About window, each reachable by its object name.
class Ui_CWindowAbout
{
public:
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);

    QWidget* centralwidget = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_version = nullptr;
    QLabel* label_build = nullptr;
    QLabel* label_7 = nullptr;
    QLabel* label_8 = nullptr;
    QLabel* label_link = nullptr;
    QPushButton* btnClose2 = nullptr;
    QPushButton* btnExit = nullptr;
};
