#include "printpageimage.h"

#include <QImageReader>

#include "zemkologger.h"

namespace {

bool SizeWithinLimit(const QImageReader& reader, const std::string& path)
{
    const QSize size = reader.size();
    if (!size.isValid()) {
        zmkLog(2, "Page %s does not tell its size, refused", path.c_str());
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
        if (!WithinLimit(paths.front()))
            return false;
    return true;
}

QImage CPrintPageImage::Load(const std::string& path)
{
    QImageReader reader(QString::fromLocal8Bit(path.c_str()));
    if (!SizeWithinLimit(reader, path))
        return QImage();
    return reader.read();
}
