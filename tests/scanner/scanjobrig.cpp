#include "scanjobrig.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QWebView>
#include <algorithm>
#include <chrono>

#include "scanwindow.h"
#include "scanwiring.h"
#include "toplevel.h"

ScanJobRig::ScanJobRig(const std::string& testConf, const std::vector<std::string>& serviceOptions)
    : sane(testConf)
{
    QSettings().clear();
    ScanFolderFiles();
    if (service.Start(serviceOptions))
        QSettings().setValue("service-url", QString::fromStdString(service.Url()));
    // The test program's work folders, a socket of this rig's own.
    WorkPaths paths = TestWorkPaths();
    paths.socket = m_dir.File("zemko.sock");
    windows = std::make_unique<CScanWindows>();
    machine = std::make_unique<CZemkoStateMachine>(paths);
    WireScanWindows(machine->Scanner(), *windows);
    machine->Run();
    client.Connect(m_dir.File("zemko.sock"));
}

ScanJobRig::~ScanJobRig()
{
    if (Window() && Window()->isVisible())
        Window()->close();
    client.Close();
    machine.reset();
}

bool ScanJobRig::OpenCycle(int jobId, FaxType faxType)
{
    if (!client.Send(MakeScanRequest(jobId, "key-" + std::to_string(jobId), 5000 + jobId, Wire(faxType))))
        return false;
    const bool shown = Until([this] {
        auto* view = Window() ? Window()->findChild<QWebView*>("webView") : nullptr;
        return Window() && Window()->isVisible() && view && view->url().scheme() == "qrc";
    }, 30000);
    // The page and the source choice settle before the first click.
    Until([] { return false; }, 300);
    return shown;
}

void ScanJobRig::ChooseSource(const std::string& source)
{
    Window()->findChild<QComboBox*>("sourceBox")->setCurrentText(QString::fromStdString(source));
}

void ScanJobRig::Click(const char* buttonName)
{
    QTest::mouseClick(Window()->findChild<QPushButton*>(buttonName), Qt::LeftButton);
}

bool ScanJobRig::Until(const std::function<bool()>& done, int timeoutMs)
{
    return PumpUntil([&] {
        Drain();
        return done();
    }, timeoutMs);
}

void ScanJobRig::SettleFor(int quietMs)
{
    size_t seen = m_states.size();
    auto quietSince = std::chrono::steady_clock::now();
    Until([&] {
        if (m_states.size() != seen) {
            seen = m_states.size();
            quietSince = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(quietMs);
    }, 120000);
}

int ScanJobRig::Count(int state) const
{
    return int(std::count(m_states.begin(), m_states.end(), state));
}

ScanWindow* ScanJobRig::Window() const
{
    return static_cast<ScanWindow*>(FindTopLevel("ScanWindow"));
}

std::string ScanJobRig::StatusText() const
{
    auto* label = Window()->findChild<QLabel*>("statusLabel");
    // Shown in the window, also once the window itself is hidden.
    return label->isHidden() ? std::string() : label->text().toStdString();
}

void ScanJobRig::Drain()
{
    IpcResponse record;
    while (client.Receive(record, 0)) {
        if (record.nCmd != Wire(Command::Scan) || record.nState == Wire(ScanState::Uploading))
            continue;
        m_states.push_back(record.nState);
        descriptions.push_back(DescriptionOf(record));
    }
}
