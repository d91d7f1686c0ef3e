#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "childprocess.h"
#include "logcapture.h"
#include "pagelayout.h"
#include "zemkologger.h"
#include "pdfpages.h"
#include "printdialogdriver.h"
#include "recordinghost.h"
#include "tempdir.h"
#include "zemkoprinter.h"

namespace {

const QColor kBlue(20, 60, 220);
const QColor kGreen(30, 180, 60);
const QColor kWhite(255, 255, 255);

// The sheet as the printer sees it: device units of a screen-resolution printer.
struct SheetGeometry {
    int width;
    int height;
    int separator;
    int Usable() const { return height - height / 10; }
};

SheetGeometry MeasureSheet(const std::string& scratchPdf)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(scratchPdf));
    QPainter painter(&printer);
    const QRect window = painter.window();
    const QImage separator(":/res/separator.png");
    const int separatorHeight = static_cast<int>(separator.height() * (double(window.width()) / separator.width()));
    return {window.width(), window.height(), separatorHeight};
}

bool Near(const QColor& seen, const QColor& expected)
{
    const int tolerance = 40;
    return std::abs(seen.red() - expected.red()) < tolerance && std::abs(seen.green() - expected.green()) < tolerance &&
           std::abs(seen.blue() - expected.blue()) < tolerance;
}

bool RowHasRed(const QImage& sheet, int row)
{
    for (int x = 0; x < sheet.width(); ++x) {
        const QColor c = sheet.pixelColor(x, row);
        if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
            return true;
    }
    return false;
}

// What one spot of a printed sheet must show.
struct Probe {
    int sheet; // 0-based
    int y;     // device units from the top of the sheet
    QColor colour;
    bool separatorLine = false;
};

class PrinterTest : public testing::Test
{
protected:
    void SetUp() override { m_sheet = MeasureSheet(m_out.File("measure.pdf")); }

    std::string WritePage(const QColor& colour, int height)
    {
        QImage page(m_sheet.width, height, QImage::Format_RGB32);
        page.fill(colour);
        const std::string path = NextPagePath();
        EXPECT_TRUE(page.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    std::string WriteGarbagePage()
    {
        const std::string path = NextPagePath();
        std::ofstream(path) << "this is no picture";
        return path;
    }

    // Hands the pages over from another thread, the way the print loop does.
    static void HandOver(CZemkoPrinter& printer, int connection, const std::vector<std::string>& files)
    {
        std::thread printThread([&] {
            std::queue<std::string> queue;
            for (const std::string& file : files)
                queue.push(file);
            EXPECT_TRUE(printer.PrintImages(connection, queue));
        });
        printThread.join();
    }

    bool WaitForStates(size_t count, int timeoutMs = 30000)
    {
        return WaitUntil(
            [&] {
                QApplication::processEvents();
                return m_host.PrintStates().size() >= count;
            },
            timeoutMs);
    }

    void ExpectSheets(const std::string& pdf, int sheets, const std::vector<Probe>& probes)
    {
        ASSERT_EQ(PdfPageCount(pdf), sheets);
        const QSizeF points = PdfPageSize(pdf);
        EXPECT_NEAR(points.width() / points.height(), double(m_sheet.width) / m_sheet.height, 0.002);
        // Two pixels per device unit, so that the separator line is several rows thick.
        const int scale = 2;
        for (const Probe& probe : probes) {
            const QImage image = RenderPdfPage(pdf, probe.sheet + 1, m_sheet.width * scale, m_sheet.height * scale);
            ASSERT_FALSE(image.isNull());
            const int row = probe.y * scale;
            if (probe.separatorLine) {
                EXPECT_TRUE(RowHasRed(image, row)) << "sheet " << probe.sheet << " y " << probe.y;
            } else {
                const QColor seen = image.pixelColor(image.width() / 2, row);
                EXPECT_TRUE(Near(seen, probe.colour))
                    << "sheet " << probe.sheet << " y " << probe.y << " shows " << qPrintable(seen.name());
                EXPECT_FALSE(RowHasRed(image, row)) << "sheet " << probe.sheet << " y " << probe.y;
            }
        }
    }

    static void ExpectAllGone(const std::vector<std::string>& files)
    {
        for (const std::string& file : files)
            EXPECT_FALSE(std::filesystem::exists(file)) << file;
    }

    // The folder the printer reads and deletes the pages in.
    CWorkFolder PageFolder() const { return CWorkFolder::Open(m_pages.Path()); }

    SheetGeometry m_sheet{};
    RecordingHost m_host;
    TempDir m_out;

private:
    // A folder of the test's own keeps other programs that tidy the shared print
    // folder away from the pages.
    std::string NextPagePath() { return m_pages.File(std::to_string(m_nPage++) + ".png"); }

    TempDir m_pages;
    int m_nPage = 0;
};

TEST(PossibleToAddFrame, BottomTenthStaysEmpty)
{
    struct Case {
        int pageHeight, used, image, separator;
        bool fits;
    };
    const Case cases[] = {
        {1000, 400, 461, 20, true},  // 891 < 900
        {1000, 400, 470, 20, false}, // 900 is not less than 900
        {1005, 400, 470, 20, true},  // the tenth truncates: 900 < 905
        {1000, 0, 889, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CZemkoPrinter::PossibleToAddFrame(c.pageHeight, c.used, c.image, c.separator), c.fits)
            << c.pageHeight << " " << c.used << " " << c.image << " " << c.separator;
}

// A page a pixel wide and hundreds of thousands tall (found by fuzzing the page loading)
// keeps a bounded height at sheet width, and two of them still lay out without overflow.
TEST(PageLayout, PageFarTallerThanWideKeepsABoundedHeight)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    QPainter painter(&writer);
    QImage separator(40, 1, QImage::Format_RGB32);
    separator.fill(Qt::red);
    CPageLayout layout(painter, writer, separator);
    QImage tall(1, 300000, QImage::Format_Mono);
    tall.fill(0);
    ASSERT_GT(double(tall.height()) * layout.Width(), double(INT_MAX));
    EXPECT_EQ(layout.ScaledHeight(tall), CPageLayout::kMaxScaledHeight);
    EXPECT_EQ(layout.ScaledHeight(QImage(layout.Width(), 100, QImage::Format_Mono)), 100);
    EXPECT_EQ(layout.ScaledHeight(QImage()), 0);
    layout.AddPage(tall);
    layout.AddPage(tall);
    EXPECT_TRUE(painter.end());
}

TEST_F(PrinterTest, LaysPagesOutOnSheets)
{
    const SheetGeometry& g = m_sheet;
    const int below = 300 + 5 + g.separator + 5; // where a second page starts below a 300 unit page
    struct Page {
        QColor colour;
        int height;
    };
    struct Case {
        const char* name;
        std::vector<Page> pages;
        int sheets;
        std::vector<Probe> probes;
    };
    const int fitting = g.Usable() - 1 - 300 - g.separator - 10;
    const Case cases[] = {
        {"one page fills the width, nothing else drawn",
         {{kBlue, 300}},
         1,
         {{0, 150, kBlue}, {0, 300 + 5 + g.separator / 2, kWhite}, {0, 600, kWhite}}},
        {"two short pages share the sheet with the separator between them",
         {{kBlue, 300}, {kGreen, 200}},
         1,
         {{0, 150, kBlue}, {0, 302, kWhite}, {0, 300 + 5 + g.separator / 2, {}, true}, {0, below + 100, kGreen},
          {0, below + 210, kWhite}}},
        {"a page ending one unit above the limit stays on the sheet",
         {{kBlue, 300}, {kGreen, fitting}},
         1,
         {{0, 300 + 5 + g.separator / 2, {}, true}, {0, below + fitting - 3, kGreen}}},
        {"a page reaching the limit starts a new sheet without a separator",
         {{kBlue, 300}, {kGreen, fitting + 1}},
         2,
         {{0, 300 + 5 + g.separator / 2, kWhite}, {1, 2, kGreen}, {1, fitting - 3, kGreen}}},
        {"an oversized page sits alone on its sheet, cut at the bottom",
         {{kBlue, 300}, {kGreen, 2 * g.height}, {kBlue, 100}},
         3,
         {{0, 150, kBlue}, {0, 320, kWhite}, {1, 2, kGreen}, {1, g.height - 3, kGreen}, {2, 50, kBlue},
          {2, 100 + 5 + g.separator / 2, kWhite}}},
    };
    int connection = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> files;
        for (const Page& page : c.pages)
            files.push_back(WritePage(page.colour, page.height));
        const std::string pdf = m_out.File(std::to_string(connection) + ".pdf");
        PrintDialogDriver driver({PrintDialogDriver::AcceptToPdf(pdf)});
        CZemkoPrinter printer(&m_host, PageFolder());
        const size_t statesBefore = m_host.PrintStates().size();
        HandOver(printer, connection, files);
        ASSERT_TRUE(WaitForStates(statesBefore + 1));
        EXPECT_EQ(m_host.PrintStates().back(), (RecordingHost::PrintState{connection, 3, L""}));
        EXPECT_EQ(driver.Handled(), 1);
        ExpectSheets(pdf, c.sheets, c.probes);
        ExpectAllGone(files);
        ++connection;
    }
}

TEST_F(PrinterTest, CancelDeletesEveryPageAndStillReportsThree)
{
    const std::vector<std::string> files = {WritePage(kBlue, 100), WritePage(kGreen, 100), WritePage(kBlue, 100)};
    PrintDialogDriver driver({PrintDialogDriver::Cancel()});
    CZemkoPrinter printer(&m_host, PageFolder());
    HandOver(printer, 7, files);
    ASSERT_TRUE(WaitForStates(1));
    EXPECT_EQ(m_host.PrintStates(), std::vector<RecordingHost::PrintState>({{7, 3, L""}}));
    EXPECT_EQ(driver.Handled(), 1);
    ExpectAllGone(files);
}

TEST_F(PrinterTest, UnloadablePageIsSkippedLoggedAndDeleted)
{
    LogCapture log(LogFailedStep);
    const std::string garbage = WriteGarbagePage();
    const std::vector<std::string> files = {WritePage(kBlue, 300), garbage, WritePage(kGreen, 200)};
    const std::string pdf = m_out.File("skip.pdf");
    PrintDialogDriver driver({PrintDialogDriver::AcceptToPdf(pdf)});
    CZemkoPrinter printer(&m_host, PageFolder());
    HandOver(printer, 9, files);
    ASSERT_TRUE(WaitForStates(1));
    EXPECT_EQ(m_host.PrintStates(), std::vector<RecordingHost::PrintState>({{9, 3, L""}}));
    const int below = 300 + 5 + m_sheet.separator + 5;
    ExpectSheets(pdf, 1, {{0, 150, kBlue}, {0, 300 + 5 + m_sheet.separator / 2, {}, true}, {0, below + 100, kGreen}});
    ExpectAllGone(files);
    EXPECT_EQ(log.Count(LogFailedStep, garbage), 1) << log.Text();
}

// Two jobs handed over before the first has finished print one after the other,
// each with its own dialog, pages and connection.
class PrinterSecondJobTest : public PrinterTest, public testing::WithParamInterface<bool>
{
};

TEST_P(PrinterSecondJobTest, PrintsAsTwoDocumentsInOrder)
{
    const bool whileDialogOpen = GetParam();
    const std::vector<std::string> first = {WritePage(kBlue, 300)};
    const std::vector<std::string> second = {WritePage(kGreen, 300), WritePage(kGreen, 100)};
    const std::string firstPdf = m_out.File("first.pdf");
    const std::string secondPdf = m_out.File("second.pdf");
    CZemkoPrinter printer(&m_host, PageFolder());

    PrintDialogDriver::Action acceptFirst = PrintDialogDriver::AcceptToPdf(firstPdf);
    if (whileDialogOpen) {
        acceptFirst = [&, accept = acceptFirst](QPrintDialog& dialog) {
            HandOver(printer, 12, second);
            // Let the hand-over arrive inside the open dialog's event loop.
            WaitUntil(
                [] {
                    QApplication::processEvents();
                    return false;
                },
                300);
            EXPECT_EQ(PrintDialogDriver::VisibleDialogs(), 1);
            accept(dialog);
        };
    }
    PrintDialogDriver driver({acceptFirst, PrintDialogDriver::AcceptToPdf(secondPdf)});
    HandOver(printer, 11, first);
    if (!whileDialogOpen)
        HandOver(printer, 12, second);

    ASSERT_TRUE(WaitForStates(2));
    EXPECT_EQ(m_host.PrintStates(), std::vector<RecordingHost::PrintState>({{11, 3, L""}, {12, 3, L""}}));
    EXPECT_EQ(driver.Handled(), 2);
    EXPECT_EQ(driver.Unexpected(), 0);
    EXPECT_EQ(driver.MostAtOnce(), 1);
    ExpectSheets(firstPdf, 1, {{0, 150, kBlue}, {0, 320, kWhite}});
    ExpectSheets(secondPdf, 1, {{0, 150, kGreen}, {0, 300 + 5 + m_sheet.separator / 2, {}, true}});
    ExpectAllGone(first);
    ExpectAllGone(second);
}

INSTANTIATE_TEST_SUITE_P(HandOver, PrinterSecondJobTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WhileFirstDialogIsOpen" : "BackToBack";
                         });

} // namespace
