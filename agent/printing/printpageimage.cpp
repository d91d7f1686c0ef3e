#include "printpageimage.h"

#include <QImageReader>

#include "zemkologger.h"

namespace {

// The size is read from the header alone; a file whose header gives none (not an
// image, or one whose header the decoder itself rejects) is not printable.
bool SizeWithinLimit(const QImageReader& reader, const std::string& path)
{
    const QSize size = reader.size();
    if (!size.isValid()) {
        zmkLog(4, "Page %s tells no size", path.c_str());
        return false;
    }
    if (static_cast<long long>(size.width()) * size.height() > CPrintPageImage::MaxPixels) {
        zmkLog(1, "Page %s claims %i x %i pixels, refused", path.c_str(), size.width(), size.height());
        return false;
    }
    return true;
}

} // namespace

bool CPrintPageImage::WithinLimit(const std::string& path)
{
    const QImageReader reader(QString::fromLocal8Bit(path.c_str()));
    return SizeWithinLimit(reader, path);
}

bool CPrintPageImage::AllWithinLimit(std::queue<std::string> paths)
{
    for (; !paths.empty(); paths.pop())
        if (!WithinLimit(paths.front())) {
            zmkLog(1, "Page %s is not a printable image", paths.front().c_str());
            return false;
        }
    return true;
}

QImage CPrintPageImage::Load(const std::string& path)
{
    QImageReader reader(QString::fromLocal8Bit(path.c_str()));
    if (!SizeWithinLimit(reader, path))
        return QImage();
    return reader.read();
}
