#include "scanpagewriter.h"

#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "jpegfile.h"
#include "zemkologger.h"

bool CScanPageWriter::Save(const cv::Mat& image, FaxType faxType, std::string& path) const
{
    zmkLog(LogTrace, "SaveImage");
    if (faxType == FaxType::Gray) {
        std::vector<unsigned char> encoded;
        return !image.empty() && cv::imencode(".png", image, encoded) && m_folder.WriteFile(".png", encoded, path);
    }
    // A colour page is the largest: encoded into its file as it goes, never held twice.
    const int fd = m_folder.CreateFile(".jpg", path);
    if (fd < 0)
        return false;
    if (CJpegFile::Write(image, fd))
        return true;
    m_folder.Remove(path);
    return false;
}
