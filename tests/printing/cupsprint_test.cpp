// Printing through a real print scheduler: a private cupsd with an A4 and a Letter queue,
// each in front of an IPP Everywhere printer that keeps what it receives.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <cups/cups.h>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <filesystem>
#include <set>
#include <thread>

#include "cupsscheduler.h"
#include "logcapture.h"
#include "pdfpages.h"
#include "printdialogdriver.h"
#include "recordinghost.h"
#include "tempdir.h"
#include "zemkologger.h"
#include "zemkoprinter.h"

namespace {

// How long a job may stay held before the agent gives it up, in these tests.
const char* const kHoldMs = "1500";
const int kOutcomeMs = 30000;

CupsScheduler* g_scheduler = nullptr;

// One scheduler for the whole program; its address reaches libcups through CUPS_SERVER
// before anything in the process asks the printing system.
class SchedulerEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        g_scheduler = new CupsScheduler;
        const std::string server = g_scheduler->Start();
        ASSERT_FALSE(server.empty()) << g_scheduler->Log();
        setenv("CUPS_SERVER", server.c_str(), 1);
        setenv("ZEMKO_PRINT_HOLD_MS", kHoldMs, 1);
        ASSERT_TRUE(g_scheduler->AddQueue("A4", "A4")) << g_scheduler->Log();
        ASSERT_TRUE(g_scheduler->AddQueue("Letter", "Letter")) << g_scheduler->Log();
        ASSERT_TRUE(g_scheduler->SetDefault("A4"));
    }
    void TearDown() override
    {
        delete g_scheduler;
        g_scheduler = nullptr;
    }
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new SchedulerEnvironment);

struct CupsJob {
    int id;
    ipp_jstate_t state;
};

std::vector<CupsJob> JobsOf(const std::string& queue)
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<CupsJob> found;
    for (int i = 0; i < count; ++i)
        found.push_back({jobs[i].id, jobs[i].state});
    cupsFreeJobs(count, jobs);
    return found;
}

// The jobs of `after` that `before` did not list.
std::vector<CupsJob> NewJobs(const std::vector<CupsJob>& before, const std::vector<CupsJob>& after)
{
    std::set<int> known;
    for (const CupsJob& job : before)
        known.insert(job.id);
    std::vector<CupsJob> added;
    for (const CupsJob& job : after)
        if (!known.count(job.id))
            added.push_back(job);
    return added;
}

std::set<std::string> Documents(const std::string& queue)
{
    std::set<std::string> documents;
    for (const CupsScheduler::Received& received : g_scheduler->ReceivedBy(queue))
        documents.insert(received.document);
    return documents;
}

std::vector<CupsScheduler::Received> NewDocuments(const std::string& queue, const std::set<std::string>& before)
{
    std::vector<CupsScheduler::Received> added;
    for (const CupsScheduler::Received& received : g_scheduler->ReceivedBy(queue))
        if (!before.count(received.document))
            added.push_back(received);
    return added;
}

class CupsPrintTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(g_scheduler, nullptr);
        ASSERT_FALSE(g_scheduler->Server().empty());
    }

    // Three rendered pages, each 0.6 of the sheet's width tall: two share an A4 sheet,
    // a Letter sheet holds one.
    std::vector<std::string> WriteThreePages()
    {
        std::vector<std::string> files;
        for (const QColor& colour : {QColor(20, 60, 220), QColor(30, 180, 60), QColor(220, 40, 40)}) {
            QImage page(1000, 600, QImage::Format_RGB32);
            page.fill(colour);
            files.push_back(m_pages.File(std::to_string(m_nPage++) + ".png"));
            EXPECT_TRUE(page.save(QString::fromStdString(files.back()), "PNG"));
        }
        return files;
    }

    // Hands three pages over from another thread, as the print loop does, and plays the
    // user at the dialog; runs `whileWaiting` until the job's state arrives.
    RecordingHost::PrintState Print(PrintDialogDriver::Action action, const std::function<void()>& whileWaiting = {})
    {
        const std::vector<std::string> files = WriteThreePages();
        PrintDialogDriver driver({std::move(action)});
        CZemkoPrinter printer(&m_host, CWorkFolder::Open(m_pages.Path()));
        const size_t before = m_host.PrintStates().size();
        std::thread printThread([&] {
            std::queue<std::string> queue;
            for (const std::string& file : files)
                queue.push(file);
            printer.PrintImages(m_nConnection, queue);
        });
        printThread.join();
        const bool ended = WaitUntil(
            [&] {
                QApplication::processEvents();
                if (whileWaiting)
                    whileWaiting();
                return m_host.PrintStates().size() > before;
            },
            kOutcomeMs);
        EXPECT_TRUE(ended) << g_scheduler->Log();
        EXPECT_EQ(driver.Handled(), 1);
        for (const std::string& file : files)
            EXPECT_FALSE(std::filesystem::exists(file)) << file;
        if (!ended)
            return {m_nConnection, 0, L""};
        const std::vector<RecordingHost::PrintState> states = m_host.PrintStates();
        EXPECT_EQ(states.size(), before + 1);
        EXPECT_EQ(states.back().connection, m_nConnection);
        return states.back();
    }

    RecordingHost m_host;
    TempDir m_pages;
    int m_nPage = 0;
    int m_nConnection = 40;
};

// A small PDF of one page, printed by others on the same queue.
std::string OtherDocument(const TempDir& dir)
{
    const std::string path = dir.File("other.pdf");
    QPdfWriter writer(QString::fromStdString(path));
    QPainter painter(&writer);
    painter.drawText(100, 100, "other");
    return path;
}

struct QueueCase {
    const char* name;
    std::function<void()> before;
    std::function<void()> whileWaiting;
    std::function<void()> after;
    int state;
    const wchar_t* description;  // a part of it; empty: the description is empty
    bool received;               // the printer got our document
    ipp_jstate_t jobLeft;        // 0: no job of ours was created
    bool cancelledByAgent;       // the agent cancelled the job and said so at level 2
    int othersFirst;             // jobs of others queued before ours
};

bool AllJobsEnded(const std::string& queue)
{
    for (const CupsJob& job : JobsOf(queue))
        if (job.state < IPP_JSTATE_CANCELED)
            return false;
    return true;
}

} // namespace

TEST_F(CupsPrintTest, QueueConditionsAndOutcomes)
{
    TempDir scratch;
    const std::string other = OtherDocument(scratch);
    auto run = [](const std::string& tool, const std::vector<std::string>& args) {
        EXPECT_TRUE(g_scheduler->Run(tool, args)) << tool;
    };
    std::vector<CupsJob> jobsBefore;
    bool cancelledOutside = false;
    const QueueCase cases[] = {
        {"accepting", {}, {}, {}, 3, L"", true, IPP_JSTATE_COMPLETED, false, 0},
        {"rejecting",
         [&] { run("/usr/sbin/cupsreject", {"A4"}); },
         {},
         [&] { run("/usr/sbin/cupsaccept", {"A4"}); },
         -8, L"не принимает задания", false, ipp_jstate_t(0), false, 0},
        {"stopped",
         [&] { run("/usr/sbin/cupsdisable", {"A4"}); },
         {},
         [&] { run("/usr/sbin/cupsenable", {"A4"}); },
         -8, L"остановлен: задание отменено", false, IPP_JSTATE_CANCELED, true, 0},
        {"printer gone",
         [&] { g_scheduler->StopPrinter("A4"); },
         {},
         [&] { EXPECT_TRUE(g_scheduler->StartPrinter("A4")); },
         -8, L"недоступен: задание отменено", false, IPP_JSTATE_CANCELED, true, 0},
        {"cancelled outside",
         [&] {
             run("/usr/sbin/cupsdisable", {"A4"});
             cancelledOutside = false;
         },
         [&] {
             const std::vector<CupsJob> added = NewJobs(jobsBefore, JobsOf("A4"));
             if (!cancelledOutside && !added.empty()) {
                 run("/usr/bin/cancel", {"A4-" + std::to_string(added.front().id)});
                 cancelledOutside = true;
             }
         },
         [&] { run("/usr/sbin/cupsenable", {"A4"}); },
         -8, L"отменена", false, IPP_JSTATE_CANCELED, false, 0},
        {"waiting behind another job",
         [&] { run("/usr/bin/lp", {"-d", "A4", "-t", "slow", other}); },
         {},
         {},
         3, L"", true, IPP_JSTATE_COMPLETED, false, 1},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(LogFailedStep);
        jobsBefore = JobsOf("A4");
        const std::set<std::string> documentsBefore = Documents("A4");
        if (c.before)
            c.before();
        const RecordingHost::PrintState outcome = Print(PrintDialogDriver::AcceptOnQueue("A4"), c.whileWaiting);
        EXPECT_EQ(outcome.state, c.state);
        if (*c.description)
            EXPECT_NE(outcome.description.find(c.description), std::wstring::npos);
        else
            EXPECT_EQ(outcome.description, L"");
        std::vector<CupsJob> added = NewJobs(jobsBefore, JobsOf("A4"));
        ASSERT_GE(added.size(), size_t(c.othersFirst));
        added.erase(added.begin(), added.begin() + c.othersFirst);
        if (c.jobLeft == 0) {
            EXPECT_TRUE(added.empty());
        } else {
            ASSERT_EQ(added.size(), 1u);
            EXPECT_EQ(added.front().state, c.jobLeft);
        }
        if (c.after)
            c.after();
        // What the printer got, once the queue works again and had its chance to send more.
        EXPECT_TRUE(WaitUntil([] { return AllJobsEnded("A4"); }, kOutcomeMs));
        EXPECT_EQ(NewDocuments("A4", documentsBefore).size(), size_t(c.othersFirst + (c.received ? 1 : 0)));
        EXPECT_EQ(log.Count(LogFailedStep, "the job is cancelled"), c.cancelledByAgent ? 1 : 0) << log.Text();
        EXPECT_EQ(log.Count(LogFailedStep, " on A4"), c.state < 0 ? 1 : 0) << log.Text();
        ++m_nConnection;
    }
}

// The sheets follow the paper of the queue chosen in the dialog, whichever queue is the
// default: three pages 0.6 of the width tall make two A4 sheets and three Letter ones.
TEST_F(CupsPrintTest, SheetsFollowThePaperOfTheChosenQueue)
{
    struct PaperCase {
        const char* queue;
        int copies;
        QSizeF points;
        const char* media;
        int sheets;
    };
    const PaperCase cases[] = {
        {"A4", 1, {595, 842}, "21000x29700", 2},
        {"Letter", 1, {612, 792}, "21590x27940", 3},
        {"Letter", 2, {612, 792}, "21590x27940", 3},
    };
    for (const PaperCase& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " x" + std::to_string(c.copies));
        const std::set<std::string> before = Documents(c.queue);
        const RecordingHost::PrintState outcome = Print(PrintDialogDriver::AcceptOnQueue(c.queue, c.copies));
        EXPECT_EQ(outcome.state, 3);
        const std::vector<CupsScheduler::Received> received = NewDocuments(c.queue, before);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received.front().media, c.media);
        EXPECT_EQ(received.front().copies, c.copies);
        EXPECT_EQ(PdfPageCount(received.front().document), c.sheets);
        const QSizeF size = PdfPageSize(received.front().document);
        EXPECT_NEAR(size.width(), c.points.width(), 1);
        EXPECT_NEAR(size.height(), c.points.height(), 1);
        ++m_nConnection;
    }
}

// Cancel in the dialog prints nothing and creates no job, as before.
TEST_F(CupsPrintTest, CancelCreatesNoJob)
{
    const std::vector<CupsJob> before = JobsOf("A4");
    const std::set<std::string> documents = Documents("A4");
    const RecordingHost::PrintState outcome = Print(PrintDialogDriver::Cancel());
    EXPECT_EQ(outcome.state, 3);
    EXPECT_TRUE(NewJobs(before, JobsOf("A4")).empty());
    EXPECT_TRUE(NewDocuments("A4", documents).empty());
}
