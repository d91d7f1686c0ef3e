#include "scanpagewriter.h"


#include "jpegfile.h"
#include "pngfile.h"
#include "zemkologger.h"

bool CScanPageWriter::Save(const cv::Mat& image, FaxType faxType, std::string& path) const
{
    zmkLog(LogTrace, "SaveImage");
    // Each page is encoded into its file as it goes, never held twice.
    const bool gray = faxType == FaxType::Gray;
    const int fd = m_folder.CreateFile(gray ? ".png" : ".jpg", path);
    if (fd < 0)
        return false;
    if (gray ? CPngFile::Write(image, fd) : CJpegFile::Write(image, fd))
        return true;
    m_folder.Remove(path);
    return false;
}
