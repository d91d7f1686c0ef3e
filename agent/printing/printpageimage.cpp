#include "printpageimage.h"

#include <QFile>
#include <QImageReader>
#include <unistd.h>

#include "zemkologger.h"

namespace {

// The page is opened through the folder's descriptor, so a link cannot redirect the read.
bool OpenPage(const CWorkFolder& folder, const std::string& path, QFile& file)
{
    const int fd = folder.OpenForReading(path);
    if (fd < 0)
        return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    close(fd);
    return false;
}

// The size is read from the header alone; a file whose header gives none (not an
// image, or one whose header the decoder itself rejects) is not printable.
bool SizeWithinLimit(const QImageReader& reader, const std::string& path)
{
    const QSize size = reader.size();
    if (!size.isValid()) {
        zmkLog(LogTrace, "Page %s tells no size", path.c_str());
        return false;
    }
    if (static_cast<long long>(size.width()) * size.height() > CPrintPageImage::MaxPixels) {
        zmkLog(LogError, "Page %s claims %i x %i pixels, refused", path.c_str(), size.width(), size.height());
        return false;
    }
    return true;
}

} // namespace

bool CPrintPageImage::WithinLimit(const CWorkFolder& folder, const std::string& path)
{
    QFile file;
    if (!OpenPage(folder, path, file))
        return false;
    const QImageReader reader(&file);
    return SizeWithinLimit(reader, path);
}

bool CPrintPageImage::AllWithinLimit(const CWorkFolder& folder, std::queue<std::string> paths)
{
    for (; !paths.empty(); paths.pop())
        if (!WithinLimit(folder, paths.front())) {
            zmkLog(LogError, "Page %s is not a printable image", paths.front().c_str());
            return false;
        }
    return true;
}

QImage CPrintPageImage::Load(const CWorkFolder& folder, const std::string& path)
{
    QFile file;
    if (!OpenPage(folder, path, file))
        return QImage();
    QImageReader reader(&file);
    if (!SizeWithinLimit(reader, path))
        return QImage();
    return reader.read();
}
