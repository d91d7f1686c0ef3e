#include "ui_cwindowabout.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>

namespace {

QLabel* AddLabel(QWidget* parent, const char* name, const QRect& geometry)
{
    QLabel* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QString Translate(const char* text)
{
    return QCoreApplication::translate("CWindowAbout", text);
}

} // namespace

void Ui_CWindowAbout::setupUi(QMainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName("CWindowAbout");
    window->resize(231, 309);
    window->setContextMenuPolicy(Qt::NoContextMenu);
    centralwidget = new QWidget(window);
    centralwidget->setObjectName("centralwidget");

    label = new QLabel(centralwidget);
    label->setObjectName("label");
    label->setGeometry(30, 10, 171, 81);
    label->setPixmap(QPixmap(":/res/about-logo.png"));
    label_2 = AddLabel(centralwidget, "label_2", QRect(5, 90, 221, 20));
    label_4 = AddLabel(centralwidget, "label_4", QRect(5, 110, 221, 21));
    QFont font = label_4->font();
    font.setPointSize(11);
    label_4->setFont(font);
    label_version = AddLabel(centralwidget, "label_version", QRect(5, 140, 221, 20));
    label_build = AddLabel(centralwidget, "label_build", QRect(5, 160, 221, 20));
    label_7 = AddLabel(centralwidget, "label_7", QRect(5, 190, 211, 20));
    label_8 = AddLabel(centralwidget, "label_8", QRect(5, 210, 201, 20));
    label_link = AddLabel(centralwidget, "label_link", QRect(5, 240, 221, 20));
    label_link->setTextFormat(Qt::RichText);
    btnClose2 = new QPushButton(centralwidget);
    btnClose2->setObjectName("btnClose2");
    btnClose2->setGeometry(67, 272, 98, 27);
    // A row below the form, shown only when the window offers Exit.
    btnExit = new QPushButton(centralwidget);
    btnExit->setObjectName("btnExit");
    btnExit->setGeometry(67, 307, 98, 27);
    btnExit->hide();

    window->setCentralWidget(centralwidget);
    retranslateUi(window);
}

void Ui_CWindowAbout::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(Translate("О программе"));
    label_2->setText(Translate("Агент Zemko"));
    label_4->setText(Translate("для сканирования и печати"));
    label_version->setText(Translate("Версия {version} от {date}"));
    label_build->setText(Translate("Сборка {build}"));
    label_7->setText(Translate("Онлайн-факс Zemko"));
    label_8->setText(Translate("Служба поддержки Zemko"));
    label_link->setText(Translate("<a href=\"http://zemko.example.com/\">zemko.example.com</a>"));
    btnClose2->setText(Translate("Закрыть"));
    btnExit->setText(Translate("Выход"));
}
