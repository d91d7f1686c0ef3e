#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tempdir.h"
#include "workpaths.h"

// A SANE configuration for the `test` backend (and others listed), made
// current through SANE_CONFIG_DIR for this process and its children. SANE
// reads that variable once per process, so every testbed rewrites the files
// of one scratch folder. `conf` is the configuration of the first backend
// listed (test.conf, zemkotest.conf); our zemkotest backend is on the library path.
class SaneTestbed
{
public:
    explicit SaneTestbed(const std::string& conf, const std::vector<std::string>& backends = {"test"});

    // Rewrites one file of the folder, e.g. zemkotest.conf, which that backend reads at every open.
    void Write(const std::string& name, const std::string& text) const;

    // What `scanimage` delivers for these arguments, as an 8-bit image in
    // OpenCV's channel order (16-bit samples keep their high byte). scanimage
    // writes padded lines as they come, shearing its picture; with
    // `lostPixels` the reference is scanned unpadded and cut to the width.
    cv::Mat Reference(const std::vector<std::string>& args, int lostPixels = 0) const;

private:
    std::string File(const std::string& name) const;

    std::string m_dir;
};

// A test-backend configuration to compare against scanimage.
struct FrameCase {
    const char* name;
    const char* conf;  // test.conf lines
    int lostPixels;    // padding at each line's end
};

void PrintTo(const FrameCase& frame, std::ostream* os);

// Runs the event loop until `done` holds; false after `timeoutMs`.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);



// The work folders of this test program: its own, so that scanner tests share nothing
// with an agent or another test program.
WorkPaths TestWorkPaths();

// Files now in the scan folder; the folder is made when missing.
std::set<std::string> ScanFolderFiles();
