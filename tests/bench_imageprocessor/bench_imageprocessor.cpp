// Times the imaging pieces beside the same work written directly with OpenCV and
// prints a table of medians (no arguments): the gray fax conversion of A4 pages at
// 200, 300 and 600 dpi, file to file, and the blank check with deskew of an A4 sheet
// at 200 dpi. Runs of ours and of the yardstick alternate, so that the load of a
// shared machine falls on both alike; "CPU" is the time of all threads.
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

#include "filebytes.h"
#include "imageprocessor.h"
#include "opencvsteps.h"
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

double CpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Timing {
    std::vector<double> wallMs;
    double cpuMs = 0;

    void Add(const std::function<void()>& work)
    {
        const double cpu = CpuMs();
        const auto started = std::chrono::steady_clock::now();
        work();
        wallMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        cpuMs += CpuMs() - cpu;
    }
    double Median()
    {
        std::sort(wallMs.begin(), wallMs.end());
        return wallMs[wallMs.size() / 2];
    }
    double CpuPerRun() const { return cpuMs / static_cast<double>(wallMs.size()); }
};

void PrintHeader()
{
    printf("| %-44s | %8s | %8s | %-36s | %8s | %8s | %10s | %-30s |\n", "task", "ours ms", "ours CPU",
           "OpenCV's own steps", "steps ms", "its CPU", "ours/steps", "result: ours, steps");
    printf("|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(10, '-').c_str(),
           std::string(10, '-').c_str(), std::string(38, '-').c_str(), std::string(10, '-').c_str(),
           std::string(10, '-').c_str(), std::string(12, '-').c_str(), std::string(32, '-').c_str());
}

void PrintRow(const std::string& task, Timing& ours, const std::string& steps, Timing& theirs,
              const std::string& result = std::string())
{
    const double mine = ours.Median();
    const double other = theirs.Median();
    printf("| %-44s | %8.1f | %8.1f | %-36s | %8.1f | %8.1f | %10.2f | %-30s |\n", task.c_str(), mine,
           ours.CpuPerRun(), steps.c_str(), other, theirs.CpuPerRun(), mine / other, result.c_str());
    fflush(stdout);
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

} // namespace

// Subcommands for the comparison with other tools (scripts/bench.py):
//   page <width> <height> <file>            writes a generated scanned page
//   convert <source> <target> <resolution>  converts one page as the agent does
//   opencv <source> <target> <resolution>   converts it with OpenCV's own steps
//   sheets [runs]                           prints the blank check and deskew rows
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
    MeasureConversion(1654, 2339, 200, 9, folder);
    MeasureConversion(2480, 3508, 300, 7, folder);
    MeasureConversion(4960, 7016, 600, 3, folder);
    MeasureSheets(15);
    std::filesystem::remove_all(folder);
    return 0;
}
