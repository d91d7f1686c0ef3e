#include <QComboBox>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "peakmemory.h"
#include "scannerrig.h"
#include "scanwindow.h"
#include "sheetpainter.h"
#include "tempdir.h"

// A feeder stack costs the same memory however long it is: each sheet is saved and handed
// over as a file, so a 12-sheet stack through the scan thread takes no more than a 4-sheet
// one, give or take a page.
namespace {

constexpr int kDpi = 100;

// The scan cycle's peak above its start, in MiB; negative when the stack did not come through.
double StackPeakMib(const std::string& sheet, int sheets)
{
    ScannerRig rig("device feed\nmodel Stack Memory\ndpi 100\nresolutions 100\nsheets " + std::to_string(sheets) +
                       " " + sheet + "\n",
                   {"zemkotest"});
    if (!rig.OpenCycle(71, FaxTypeGray))
        return -1;
    rig.Window()->findChild<QComboBox*>("sourceBox")->setCurrentText("ADF");
    const PeakMemory peak;
    const bool scanned = rig.Scan();
    const double mib = peak.AboveStartMib();
    size_t pages = 0;
    for (const CProcessJob& job : rig.host.Jobs())
        pages += job.EndsJobOnly() ? 0 : 1;
    rig.RemovePages();
    return scanned && pages == size_t(sheets) ? mib : -1;
}

} // namespace

TEST(StackMemory, ALongerStackTakesNoMoreMemory)
{
#ifdef ZEMKO_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory resident";
#endif
    TempDir dir;
    const std::string sheet = dir.File("letter.png");
    const cv::Mat letter = SheetPainter(kDpi, true).Letter(SheetPainter::A4(), 243, 35);
    ASSERT_TRUE(cv::imwrite(sheet, letter));
    const double pageMib = letter.total() * letter.elemSize() / 1048576.0;
    const double shortStack = StackPeakMib(sheet, 4);
    const double longStack = StackPeakMib(sheet, 12);
    ASSERT_GE(shortStack, 0);
    ASSERT_GE(longStack, 0);
    // Eight sheets more held in memory would add eight pages.
    EXPECT_LT(longStack, shortStack + 2 * pageMib) << "page " << pageMib << " MiB";
}
