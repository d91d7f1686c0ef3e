// The zemkotest backend seen through scanimage, as any SANE frontend sees it.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <csignal>
#include <string>
#include <vector>

#include "saneconfigdir.h"
#include "scanimagerun.h"

namespace {

// Runs scanimage as a child process against a configuration folder and compares the files it
// writes with the pictures that went in. Pictures, configuration and scanned pages share the one
// folder, so their names must differ within a test.
class ScanimageTest : public ::testing::Test
{
protected:
    // A picture file of one colour (BGR), `width` x `height` pixels.
    std::string Plain(const std::string& name, cv::Scalar colour, int width = 120, int height = 180) const
    {
        return Save(name, cv::Mat(height, width, CV_8UC3, colour));
    }

    std::string Save(const std::string& name, const cv::Mat& picture) const
    {
        // The extension of `name` decides the file format imwrite uses.
        const std::string path = sane.File(name);
        cv::imwrite(path, picture);
        return path;
    }

    // The pages of a batch scan: page1.pnm, page2.pnm... until one is missing.
    std::vector<cv::Mat> BatchPages() const
    {
        std::vector<cv::Mat> pages;
        for (int number = 1;; ++number) {
            // imread returns an empty picture for a missing file, which is what ends the loop.
            // Unchanged mode keeps gray pages at one channel.
            cv::Mat page = cv::imread(sane.File("page" + std::to_string(number) + ".pnm"), cv::IMREAD_UNCHANGED);
            if (page.empty())
                return pages;
            pages.push_back(page);
        }
    }

    // scanimage replaces %d with the page number, counting from 1 as BatchPages does.
    std::string BatchPattern() const { return "--batch=" + sane.File("page%d.pnm"); }

    // GoogleTest builds a new fixture for each test, so no pages are left over from an earlier
    // one.
    SaneConfigDir sane;
};

// Channels are in OpenCV's order: blue, green, red.
const cv::Scalar kRed(0, 0, 255);
const cv::Scalar kGreen(0, 255, 0);
const cv::Scalar kBlue(255, 0, 0);
const cv::Scalar kWhite(255, 255, 255);

// The mean over each channel, which for a page of one colour is that colour itself.
cv::Scalar Colour(const cv::Mat& page)
{
    return cv::mean(page);
}

TEST_F(ScanimageTest, ListingNamesEveryDeviceAfterTheirDelays)
{
    // Each device leaves out a line the other has: the first shows the default type, the second
    // the default vendor.
    sane.Write({{"flat", {"vendor Acme", "model Flat One", "listing-delay 400"}},
                {"feed", {"model Sheet Feeder", "type sheetfed scanner", "listing-delay 300", "feeder"}}});
    const ScanimageRun run = RunScanimage(sane, {"-L"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("device `zemkotest:flat' is a Acme Flat One flatbed scanner"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("device `zemkotest:feed' is a Zemko Sheet Feeder sheetfed scanner"), std::string::npos)
        << run.output;
    // The delays add up: 400 + 300 ms.
    EXPECT_GE(run.elapsedMs, 700);
}

TEST_F(ScanimageTest, OpeningByNameDoesNotWaitForTheListing)
{
    sane.Write({{"slow", {"listing-delay 5000"}}});
    // With -n scanimage sets the options and leaves without scanning, so the time is that of
    // opening and closing.
    const ScanimageRun run = RunScanimage(sane, {"-d", "zemkotest:slow", "-n"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Below the 5000 ms of the listing delay, so a run that waited for the listing cannot pass.
    EXPECT_LT(run.elapsedMs, 4000);
}

TEST_F(ScanimageTest, FlatbedDeliversThePictureAtEveryResolutionModeAndArea)
{
    // Random pixels make a shifted row, a swapped channel or a wrong sample show up in the
    // comparison. The picture is 180 wide and 240 high.
    cv::Mat picture(240, 180, CV_8UC3);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(256));
    sane.Write({{"flat", {"dpi 100", "resolutions 75 100 300", "flatbed " + Save("flat.png", picture)}}});
    const std::string output = sane.File("flat.pnm");
    // Each call overwrites the same output file and returns it decoded, so the results do not
    // depend on one another.
    const auto scan = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"-d", "zemkotest:flat", "--format=pnm", "-o", output});
        const ScanimageRun run = RunScanimage(sane, args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return cv::imread(output, cv::IMREAD_UNCHANGED);
    };

    // At the picture's own 100 dpi nothing is resampled, and the infinity norm of 0 means that no
    // channel of any pixel differs.
    EXPECT_EQ(cv::norm(scan({"--resolution", "100"}), picture, cv::NORM_INF), 0);
    cv::Mat gray;
    cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
    const cv::Mat grayScan = scan({"--resolution", "100", "--mode", "Gray"});
    ASSERT_EQ(grayScan.type(), CV_8UC1);
    // The renderer and OpenCV round their gray values separately, so they may differ by one.
    EXPECT_LE(cv::norm(grayScan, gray, cv::NORM_INF), 1);
    // Three times 180 x 240 at 300 dpi; three quarters of it at 75.
    EXPECT_EQ(scan({"--resolution", "300"}).size(), cv::Size(540, 720));
    EXPECT_EQ(scan({"--resolution", "75"}).size(), cv::Size(135, 180));
    // 10 mm is 39.4 pixels at 100 dpi: the area starts in pixel 39 and is 79 pixels wide.
    const cv::Mat area = scan({"--resolution", "100", "-l", "10", "-t", "10", "-x", "20", "-y", "20"});
    // The width is 20 mm, or 78.74 pixels, rounded to 79. The samples then fall on the pixels 39
    // to 117, each exactly once.
    EXPECT_EQ(cv::norm(area, picture(cv::Rect(39, 39, 79, 79)), cv::NORM_INF), 0);
}

TEST_F(ScanimageTest, GrayPicturesScanInColourAndColourPicturesInGray)
{
    // The configuration makes gray the default, so the first scan passes no mode and the second
    // has to override it.
    sane.Write({{"gray", {"mode Gray", "flatbed " + Save("gray.png", cv::Mat(90, 60, CV_8UC1, cv::Scalar(77)))}}});
    const std::string output = sane.File("gray.pnm");
    ASSERT_EQ(RunScanimage(sane, {"-d", "zemkotest:gray", "--format=pnm", "-o", output}).exitCode, 0);
    EXPECT_EQ(cv::imread(output, cv::IMREAD_UNCHANGED).type(), CV_8UC1);
    ASSERT_EQ(RunScanimage(sane, {"-d", "zemkotest:gray", "--mode", "Color", "--format=pnm", "-o", output}).exitCode,
              0);
    const cv::Mat colour = cv::imread(output, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(colour.type(), CV_8UC3);
    // The one gray value is repeated in all three channels.
    EXPECT_EQ(Colour(colour), cv::Scalar(77, 77, 77));
}

TEST_F(ScanimageTest, FeederBatchEndsWhenTheFeederIsEmpty)
{
    // Three file formats, with a smaller sheet in the middle, so a page that kept the size of the
    // one before it would be noticed.
    sane.Write({{"feed",
                 {"sheet " + Plain("red.png", kRed, 120, 180), "sheet " + Plain("green.jpg", kGreen, 90, 150),
                  "sheet " + Plain("blue.pnm", kBlue)}}});
    const ScanimageRun run =
        RunScanimage(sane, {"-d", "zemkotest:feed", "--source", "ADF", "--format=pnm", BatchPattern()});
    // Running out of sheets is the normal end of a batch and leaves the exit code at 0.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Batch terminated, 3 pages scanned"), std::string::npos) << run.output;
    const std::vector<cv::Mat> pages = BatchPages();
    ASSERT_EQ(pages.size(), 3u);
    // PNG and PNM are lossless, so these pages must match exactly; only the JPEG page gets a
    // tolerance.
    EXPECT_EQ(Colour(pages[0]), kRed);
    EXPECT_EQ(pages[1].size(), cv::Size(90, 150));
    EXPECT_LT(cv::norm(Colour(pages[1]) - kGreen), 8);  // JPEG
    EXPECT_EQ(Colour(pages[2]), kBlue);
}

// One feeder load and the pages expected from it. `pages` lists them in the order they come out,
// with white for a blank back.
struct DuplexCase {
    const char* name;
    const char* source;
    int sheets;  // pictures in the feeder: red, green, blue, red...
    std::vector<cv::Scalar> pages;
};

// GoogleTest finds this overload by the argument's type and uses it to name the case in its
// messages.
void PrintTo(const DuplexCase& duplex, std::ostream* os)
{
    *os << duplex.name;
}

class DuplexTest : public ScanimageTest, public ::testing::WithParamInterface<DuplexCase>
{
};

// Loads the feeder with pictures in a repeating order of colours, so the colour of each page tells
// which side of which sheet it came from.
TEST_P(DuplexTest, PagesComeFrontThenBack)
{
    const DuplexCase& duplex = GetParam();
    const cv::Scalar colours[] = {kRed, kGreen, kBlue};
    std::vector<std::string> lines = {"duplex"};
    for (int sheet = 0; sheet < duplex.sheets; ++sheet)
        lines.push_back("sheet " + Plain("sheet" + std::to_string(sheet) + ".png", colours[sheet % 3]));
    sane.Write({{"duplex", lines}});
    const ScanimageRun run =
        RunScanimage(sane, {"-d", "zemkotest:duplex", "--source", duplex.source, "--format=pnm", BatchPattern()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<cv::Mat> pages = BatchPages();
    // Fatal, because the loop below indexes both lists with the same number.
    ASSERT_EQ(pages.size(), duplex.pages.size()) << run.output;
    for (size_t page = 0; page < pages.size(); ++page)
        EXPECT_EQ(Colour(pages[page]), duplex.pages[page]) << "page " << page + 1;
}

// Four pictures make two sheets: red with green behind it, then blue with red. Fronts alone are
// therefore red and blue. Three pictures leave the second sheet without a back, which comes out
// white.
INSTANTIATE_TEST_SUITE_P(
    Sources, DuplexTest,
    ::testing::Values(DuplexCase{"BothSides", "ADF Duplex", 4, {kRed, kGreen, kBlue, kRed}},
                      DuplexCase{"FrontsOnly", "ADF", 4, {kRed, kBlue}},
                      DuplexCase{"OddLastSheetHasABlankBack", "ADF Duplex", 3, {kRed, kGreen, kBlue, kWhite}}),
    [](const ::testing::TestParamInfo<DuplexCase>& info) { return std::string(info.param.name); });

// A feeder without any sheet line must report that it is empty at the first page, before a file is
// written.
TEST_F(ScanimageTest, EmptyFeederHasNoDocuments)
{
    sane.Write({{"empty", {"feeder"}}});
    const ScanimageRun run = RunScanimage(sane, {"-d", "zemkotest:empty", "--format=pnm", BatchPattern()});
    EXPECT_NE(run.output.find("Document feeder out of documents"), std::string::npos) << run.output;
    EXPECT_TRUE(BatchPages().empty());
}

// One fault line of the configuration and how the run with it should look from outside. `signal`
// and `ends` go together: a run that is still going has no signal to report.
struct FaultCase {
    const char* name;
    const char* fault;
    int minimumMs;        // the run takes at least this long
    bool ends;            // false: still running after 3 s
    int signal;           // the signal that ends scanimage, or 0
    const char* message;  // in scanimage's output, or empty
};

void PrintTo(const FaultCase& fault, std::ostream* os)
{
    *os << fault.name;
}

class FaultTest : public ScanimageTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(FaultTest, ScanimageMeetsTheFault)
{
    const FaultCase& fault = GetParam();
    // The frame is 200 x 200 pixels of three bytes, 120000 in all, so a fault after 3000 bytes
    // strikes in the sixth line, well before the end.
    sane.Write({{"faulty", {"flatbed " + Plain("page.png", kRed, 200, 200), fault.fault}}});
    const ScanimageRun run =
        RunScanimage(sane, {"-d", "zemkotest:faulty", "--format=pnm", "-o", sane.File("page.pnm")}, 3000);
    EXPECT_EQ(run.ended, fault.ends) << run.output;
    EXPECT_GE(run.elapsedMs, fault.minimumMs);
    EXPECT_EQ(run.signal, fault.signal) << run.output;
    // An empty message is found at position 0, so cases without one pass this check.
    EXPECT_NE(run.output.find(fault.message), std::string::npos) << run.output;
}

// The timed hangs must delay the run by their full second and still let it finish. The endless one
// is expected to use up the whole 3000 ms, hence its minimum. Failures are recognised by the text
// scanimage prints for the status, the crash by its signal.
INSTANTIATE_TEST_SUITE_P(
    Stages, FaultTest,
    ::testing::Values(FaultCase{"SlowOpen", "hang open 1", 1000, true, 0, ""},
                      FaultCase{"BusyAtOpen", "fail open busy", 0, true, 0, "Device busy"},
                      FaultCase{"JamAtStart", "fail start jammed", 0, true, 0, "Document feeder jammed"},
                      FaultCase{"IoErrorInRead", "fail read io-error after 3000", 0, true, 0, "Error during device I/O"},
                      FaultCase{"HangInRead", "hang read forever after 3000", 3000, false, 0, ""},
                      FaultCase{"CrashInRead", "crash read after 3000", 0, true, SIGSEGV, ""},
                      FaultCase{"SlowClose", "hang close 1", 1000, true, 0, ""}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
