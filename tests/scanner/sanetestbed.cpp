#include "sanetestbed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "childprocess.h"
#include "saneconfigdir.h"

namespace {

const std::string& SharedConfigDir()
{
    static TempDir dir;
    return dir.Path();
}

} // namespace

SaneTestbed::SaneTestbed(const std::string& testConf, const std::vector<std::string>& backends)
    : m_dir(SharedConfigDir())
{
    std::ofstream dll(File("dll.conf"));
    for (const auto& backend : backends)
        dll << backend << "\n";
    Write(backends.empty() ? "test.conf" : backends.front() + ".conf", testConf);
    setenv("SANE_CONFIG_DIR", m_dir.c_str(), 1);
    // The zemkotest backend is found there by the dll backend of any SANE worker started later.
    const char* inherited = std::getenv("LD_LIBRARY_PATH");
    const std::string backendDir = SaneConfigDir::BackendDir();
    if (!inherited || std::string(inherited).find(backendDir) == std::string::npos)
        setenv("LD_LIBRARY_PATH", (backendDir + (inherited ? ":" + std::string(inherited) : "")).c_str(), 1);
}

void SaneTestbed::Write(const std::string& name, const std::string& text) const
{
    std::ofstream(File(name), std::ios::trunc) << text;
}

std::string SaneTestbed::File(const std::string& name) const
{
    return m_dir + "/" + name;
}

cv::Mat SaneTestbed::Reference(const std::vector<std::string>& args, int lostPixels) const
{
    const std::string output = File("reference.pnm");
    std::vector<std::string> all = {"--format=pnm", "-o", output};
    all.insert(all.end(), args.begin(), args.end());
    if (lostPixels > 0)
        all.insert(all.end(), {"--ppl-loss", "0"});
    ChildProcess scanimage;
    if (!scanimage.Start("/usr/bin/scanimage", "scanimage", all, {}, File("scanimage.log")) ||
        !scanimage.Wait(60000))
        return cv::Mat();
    cv::Mat picture = cv::imread(output, cv::IMREAD_UNCHANGED);
    if (picture.depth() == CV_16U) {
        cv::Mat high(picture.size(), CV_MAKETYPE(CV_8U, picture.channels()));
        const cv::Mat samples = picture.reshape(1);
        cv::Mat highSamples = high.reshape(1);
        for (int row = 0; row < samples.rows; ++row)
            for (int col = 0; col < samples.cols; ++col)
                highSamples.at<uchar>(row, col) = uchar(samples.at<uint16_t>(row, col) >> 8);
        picture = high;
    }
    if (lostPixels > 0 && picture.cols > lostPixels)
        picture = picture.colRange(0, picture.cols - lostPixels).clone();
    return picture;
}

void PrintTo(const FrameCase& frame, std::ostream* os)
{
    *os << frame.name;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

WorkPaths TestWorkPaths()
{
    // The test program's scratch folder (see ScannerTestApp).
    const char* scratch = std::getenv("XDG_CACHE_HOME");
    return WorkPaths::Under(std::string(scratch ? scratch : "/tmp") + "/work");
}

std::set<std::string> ScanFolderFiles()
{
    const std::string folder = TestWorkPaths().scan;
    std::filesystem::create_directories(folder);
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.insert(entry.path().string());
    return files;
}
