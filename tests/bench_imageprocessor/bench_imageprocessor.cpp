// Converts A4 colour pages as a scanner saves them at 300 and 600 dpi into fax pages
// and prints the time per page and the size of the result (no arguments).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "filebytes.h"
#include "imageprocessor.h"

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

// One page file to one fax page file, reading and writing included.
bool Convert(const std::string& source, const std::string& target, int resolution)
{
    std::vector<unsigned char> fax;
    return CImageProcessor::ProcessGrayPng(ReadFileBytes(source), resolution, fax) && WriteFileBytes(target, fax);
}

void Measure(int width, int height, int resolution, int runs, const std::string& folder)
{
    const std::string source = folder + "/page.png";
    const std::string target = folder + "/fax.png";
    cv::imwrite(source, ScannedPage(width, height));
    double totalMs = 0;
    for (int run = 0; run < runs; ++run) {
        const auto started = std::chrono::steady_clock::now();
        if (!Convert(source, target, resolution)) {
            fprintf(stderr, "conversion failed\n");
            return;
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    printf("%d dpi %dx%d: %.0f ms/page, input %ju bytes, output %ju bytes\n", resolution, width, height,
           totalMs / runs, static_cast<uintmax_t>(std::filesystem::file_size(source)),
           static_cast<uintmax_t>(std::filesystem::file_size(target)));
}

} // namespace

// Subcommands for the comparison with other tools (scripts/bench.py):
//   page <width> <height> <file>            writes a generated scanned page
//   convert <source> <target> <resolution>  converts one page
int main(int argc, char* argv[])
{
    if (argc == 5 && std::string(argv[1]) == "page")
        return cv::imwrite(argv[4], ScannedPage(atoi(argv[2]), atoi(argv[3]))) ? 0 : 1;
    if (argc == 5 && std::string(argv[1]) == "convert")
        return Convert(argv[2], argv[3], atoi(argv[4])) ? 0 : 1;

    const std::string folder = std::filesystem::temp_directory_path() / "zemko-bench-imageprocessor";
    std::filesystem::create_directories(folder);
    Measure(2480, 3508, 300, 5, folder);
    Measure(4960, 7016, 600, 3, folder);
    std::filesystem::remove_all(folder);
    return 0;
}
