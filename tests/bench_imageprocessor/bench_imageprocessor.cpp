// Times the imaging pieces beside the same work written directly with OpenCV and
// prints a table of medians (no arguments): the gray fax conversion of A4 pages at
// 200, 300 and 600 dpi, file to file, the blank check with deskew of an A4 sheet at
// 200 dpi, and the turning of sheets upright and the darkening of faint ink beside
// their peers. Runs of ours and of the yardstick alternate, so that the load of a
// shared machine falls on both alike; "CPU" is the time of all threads and children.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "benchtable.h"
#include "filebytes.h"
#include "imageprocessor.h"
#include "opencvsteps.h"
#include "pagestepsbench.h"
#include "sheetpainter.h"
#include "sheetpreparer.h"

namespace {

// Text-like dark strokes on white paper with a little scanner noise.
cv::Mat ScannedPage(int width, int height)
{
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(245, 248, 250));
    const int lineHeight = height / 60;
    cv::RNG rng(42);
    for (int y = height / 10; y < height * 9 / 10; y += lineHeight) {
        for (int x = width / 10; x < width * 9 / 10;) {
            const int word = rng.uniform(width / 60, width / 12);
            cv::rectangle(page, cv::Rect(x, y, word, lineHeight / 2), cv::Scalar(30, 30, 40), cv::FILLED);
            x += word + width / 80;
        }
    }
    cv::Mat noise(page.size(), CV_8UC3);
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(4));
    cv::subtract(page, noise, page);
    return page;
}

// One page file to one fax page file as the agent does it: the scanned file read
// whole, converted in memory, the fax page written whole.
bool Convert(const std::string& source, const std::string& target, int resolution)
{
    std::vector<unsigned char> fax;
    return CImageProcessor::ProcessGrayPng(ReadFileBytes(source), resolution, fax) && WriteFileBytes(target, fax);
}

// What a stack does with each sheet: blank sheets are left out, the rest straightened.
bool CheckAndStraighten(cv::Mat& sheet, int dpi)
{
    return CSheetPreparer(true, true).Prepare(sheet, dpi) != CSheetPreparer::Outcome::Blank;
}

// What came of a sheet: the skew left (from its discs) or, without discs, whether it was left out.
std::string Result(const SheetPainter& painter, const cv::Mat& sheet, bool kept)
{
    const double skew = painter.DiscAngle(sheet);
    char text[40];
    if (std::isnan(skew))
        snprintf(text, sizeof(text), "%s", kept ? "kept" : "left out");
    else
        snprintf(text, sizeof(text), "%.2f deg left", skew);
    return text;
}

void MeasureConversion(int width, int height, int resolution, int runs, const std::string& folder)
{
    const std::string source = folder + "/page.png";
    cv::imwrite(source, ScannedPage(width, height));
    Timing ours;
    Timing steps;
    for (int run = 0; run < runs; ++run) {
        ours.Add([&] { Convert(source, folder + "/ours.png", resolution); });
        steps.Add([&] { OpenCvSteps::ConvertGrayPng(source, folder + "/steps.png", resolution); });
    }
    PrintRow("gray fax page " + std::to_string(resolution) + " dpi A4, file to file", ours,
             "imread, cvtColor, resize, pad, imwrite", steps);
}

void MeasureSheet(const std::string& task, const SheetPainter& painter, const cv::Mat& sheet, int runs)
{
    struct Recipe {
        std::string name;
        std::function<bool(cv::Mat&)> run;
        Timing timing;
        std::string result;
    };
    Recipe ours{"ours", [&painter](cv::Mat& s) { return CheckAndStraighten(s, painter.Dpi()); }, {}, {}};
    Recipe recipes[] = {{"ink share, minAreaRect, warpAffine", OpenCvSteps::StraightenByInkRectangle, {}, {}},
                        {"ink share, HoughLinesP, warpAffine", OpenCvSteps::StraightenByHoughLines, {}, {}}};
    for (int run = 0; run < runs; ++run) {
        for (Recipe* recipe : {&ours, &recipes[0], &recipes[1]}) {
            cv::Mat copy = sheet.clone();
            bool kept = false;
            recipe->timing.Add([&] { kept = recipe->run(copy); });
            recipe->result = Result(painter, copy, kept);
        }
    }
    for (Recipe& recipe : recipes)
        PrintRow(task, ours.timing, recipe.name, recipe.timing, ours.result + ", " + recipe.result);
}

void MeasureSheets(int runs)
{
    SheetPainter painter(200, false);
    MeasureSheet("blank check + deskew, text turned 3 deg", painter,
                 SheetPainter::Turned(painter.TextPageWithDiscs(), 3), runs);
    MeasureSheet("blank check, blank sheet with specks", painter, painter.PaperWithSpecks(60), runs);
}

void MeasurePages(int runs, const std::string& folder)
{
    PageStepsBench::MeasureUpright(2 * runs, folder);
    PageStepsBench::MeasureDarkening(runs);
    PageStepsBench::MeasureBothSteps(runs, folder);
}

} // namespace

// Subcommands for the comparison with other tools (scripts/bench.py):
//   page <width> <height> <file>            writes a generated scanned page
//   convert <source> <target> <resolution>  converts one page as the agent does
//   opencv <source> <target> <resolution>   converts it with OpenCV's own steps
//   sheets [runs]                           prints the blank check and deskew rows
//   pages [runs]                            prints the upright and darkening rows
int main(int argc, char* argv[])
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc == 5 && command == "page")
        return cv::imwrite(argv[4], ScannedPage(atoi(argv[2]), atoi(argv[3]))) ? 0 : 1;
    if (argc == 5 && command == "convert")
        return Convert(argv[2], argv[3], atoi(argv[4])) ? 0 : 1;
    if (argc == 5 && command == "opencv")
        return OpenCvSteps::ConvertGrayPng(argv[2], argv[3], atoi(argv[4])) ? 0 : 1;
    PrintHeader();
    if (command == "sheets") {
        MeasureSheets(argc > 2 ? atoi(argv[2]) : 15);
        return 0;
    }
    const std::string folder = std::filesystem::temp_directory_path() / "zemko-bench-imageprocessor";
    std::filesystem::create_directories(folder);
    if (command == "pages") {
        MeasurePages(argc > 2 ? atoi(argv[2]) : 9, folder);
        std::filesystem::remove_all(folder);
        return 0;
    }
    MeasureConversion(1654, 2339, 200, 9, folder);
    MeasureConversion(2480, 3508, 300, 7, folder);
    MeasureConversion(4960, 7016, 600, 3, folder);
    MeasureSheets(15);
    MeasurePages(9, folder);
    std::filesystem::remove_all(folder);
    return 0;
}
