#include "selectscannerwindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>

#include "windowplacement.h"
#include "windowpresenter.h"
#include "zemkologger.h"
#include "zemkosettings.h"

SelectScannerWindow::SelectScannerWindow(QWidget* parent) : QMainWindow(parent)
{
    if (objectName().isEmpty())
        setObjectName("SelectScannerWindow");
    resize(269, 146);
    auto* central = new QWidget(this);
    central->setObjectName("centralwidget");
    m_pScannerList = new QListView(central);
    m_pScannerList->setObjectName("scannerList");
    m_pScannerList->setGeometry(0, 0, 271, 111);
    m_pReasons = new QLabel(central);
    m_pReasons->setObjectName("reasonsLabel");
    m_pReasons->setGeometry(6, 24, 259, 85);
    m_pReasons->setWordWrap(true);
    m_pReasons->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pReasons->hide();
    m_pOkButton = new QPushButton(central);
    m_pOkButton->setObjectName("btn_ok");
    m_pOkButton->setGeometry(165, 115, 98, 27);
    setCentralWidget(central);

    setWindowTitle(QCoreApplication::translate("SelectScannerWindow", "Выбор сканера"));
    m_pOkButton->setText(QCoreApplication::translate("SelectScannerWindow", "Выбрать"));
    // Made once here, so one click runs the slot once however often the window is shown.
    connect(m_pOkButton, &QPushButton::clicked, this, &SelectScannerWindow::OnSelectScanner);
}

void SelectScannerWindow::SetReasons(const QStringList& reasons)
{
    m_pReasons->setText(reasons.join("\n"));
    m_pReasons->setVisible(!reasons.isEmpty());
    m_pReasons->raise();
}

void SelectScannerWindow::SetScanners(const std::vector<ScanDevice>& scanners)
{
    if (!scanners.empty())
        SetReasons({});
    // A fresh listing while the window is open keeps what the user has picked.
    const QString picked = isVisible() ? SelectedModel() : QString();
    const QString remembered = picked.isEmpty() ? ReadSetting(Setting::SelectedScanner).toString().toLower() : picked.toLower();

    auto* model = new QStandardItemModel(0, 1, m_pScannerList);
    model->setHorizontalHeaderItem(0, new QStandardItem(tr("Scanners")));
    int selectedRow = 0;
    for (const ScanDevice& scanner : scanners) {
        const QString text = QString::fromLatin1(scanner.model.c_str());
        if (text.toLower() == remembered)
            selectedRow = model->rowCount();
        model->appendRow(new QStandardItem(text));
    }

    QAbstractItemModel* previous = m_pScannerList->model();
    m_pScannerList->setModel(model);
    if (previous && previous->parent() == m_pScannerList)
        previous->deleteLater();
    m_pScannerList->selectionModel()->select(model->index(selectedRow, 0), QItemSelectionModel::ClearAndSelect);
    // A fresh listing while the user works in the window leaves the focus where the user put it.
    if (!isVisible())
        m_pScannerList->setFocus();
}

void SelectScannerWindow::ShowActivateWindow()
{
    zmkLog(LogTrace, "ShowActivateWindow");
    PresentWindow(this);
}

void SelectScannerWindow::OnSelectScanner()
{
    zmkLog(LogTrace, "OnSelectScanner");
    const QString model = SelectedModel();
    if (!model.isEmpty()) {
        WriteSetting(Setting::SelectedScanner, model);
        emit Chosen(model.toUtf8().toStdString());
    }
    hide();
}

QString SelectScannerWindow::SelectedModel() const
{
    const QModelIndexList selected = m_pScannerList->selectionModel()
                                         ? m_pScannerList->selectionModel()->selectedIndexes()
                                         : QModelIndexList();
    return selected.isEmpty() ? QString() : selected.first().data(Qt::DisplayRole).toString();
}

void SelectScannerWindow::showEvent(QShowEvent* event)
{
    setFixedSize(size());
    CenterOnScreen(this);
    QMainWindow::showEvent(event);
}
