#include "printdialogdriver.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

const char* const kDrivenMark = "drivenByTest";

} // namespace

PrintDialogDriver::PrintDialogDriver(std::vector<Action> script) : m_script(std::move(script))
{
    connect(&m_timer, &QTimer::timeout, this, &PrintDialogDriver::Poll);
    m_timer.start(30);
}

void PrintDialogDriver::Poll()
{
    m_nMostAtOnce = std::max(m_nMostAtOnce, VisibleDialogs());
    QPrintDialog* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (m_bActing || !dialog || dialog->property(kDrivenMark).toBool())
        return;
    dialog->setProperty(kDrivenMark, true);
    m_bActing = true;
    if (m_nNext < static_cast<int>(m_script.size())) {
        m_script[m_nNext++](*dialog);
    } else {
        ++m_nUnexpected;
        dialog->reject();
    }
    m_bActing = false;
}

PrintDialogDriver::Action PrintDialogDriver::AcceptToPdf(const std::string& path)
{
    return [path](QPrintDialog& dialog) {
        QComboBox* printers = dialog.findChild<QComboBox*>("printers");
        QLineEdit* fileName = dialog.findChild<QLineEdit*>("filename");
        ASSERT_TRUE(printers && fileName);
        const int pdf = printers->findText("PDF", Qt::MatchContains);
        ASSERT_GE(pdf, 0);
        printers->setCurrentIndex(pdf);
        fileName->setText(QString::fromStdString(path));
        dialog.accept();
    };
}

PrintDialogDriver::Action PrintDialogDriver::AcceptOnQueue(const std::string& queue, int copies)
{
    return [queue, copies](QPrintDialog& dialog) {
        QComboBox* printers = dialog.findChild<QComboBox*>("printers");
        QSpinBox* copyCount = dialog.findChild<QSpinBox*>("copies");
        ASSERT_TRUE(printers && copyCount);
        const int index = printers->findText(QString::fromStdString(queue), Qt::MatchExactly);
        ASSERT_GE(index, 0) << queue;
        printers->setCurrentIndex(index);
        copyCount->setValue(copies);
        dialog.accept();
    };
}

PrintDialogDriver::Action PrintDialogDriver::Cancel()
{
    return [](QPrintDialog& dialog) { dialog.reject(); };
}

int PrintDialogDriver::VisibleDialogs()
{
    int visible = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        visible += qobject_cast<QPrintDialog*>(widget) && widget->isVisible();
    return visible;
}
