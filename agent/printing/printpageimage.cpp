#include "printpageimage.h"

#include <QFile>
#include <QImageReader>
#include <cstring>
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

// The decoder is chosen by the page's own signature, never by Qt's sniffing: any other
// format (a vector picture that pulls in local files, say) is refused before decoding.
QByteArray FormatBySignature(QFile& file)
{
    static const char kPng[] = "\x89PNG\r\n\x1a\n";
    static const char kJpeg[] = "\xff\xd8\xff";
    const QByteArray head = file.peek(8);
    if (head.size() == 8 && std::memcmp(head.constData(), kPng, 8) == 0)
        return "png";
    if (head.size() >= 3 && std::memcmp(head.constData(), kJpeg, 3) == 0)
        return "jpeg";
    return QByteArray();
}

// The size is read from the header alone; a header that gives none (or one the decoder
// itself rejects) is not printable.
std::string SizeRefusal(const QImageReader& reader)
{
    const QSize size = reader.size();
    if (!size.isValid())
        return "tells no size";
    if (static_cast<long long>(size.width()) * size.height() > CPrintPageImage::MaxPixels)
        return "claims " + std::to_string(size.width()) + " x " + std::to_string(size.height()) + " pixels";
    return std::string();
}

// Opens the page with the decoder of its signature, its size checked; the reason when refused.
std::string OpenChecked(const CWorkFolder& folder, const std::string& path, QFile& file, QImageReader& reader)
{
    if (!OpenPage(folder, path, file))
        return "cannot be opened";
    const QByteArray format = FormatBySignature(file);
    if (format.isEmpty())
        return "is neither PNG nor JPEG";
    reader.setDevice(&file);
    reader.setFormat(format);
    reader.setDecideFormatFromContent(false);
    return SizeRefusal(reader);
}

} // namespace

std::string CPrintPageImage::Refusal(const CWorkFolder& folder, const std::string& path)
{
    QFile file;
    QImageReader reader;
    return OpenChecked(folder, path, file, reader);
}

bool CPrintPageImage::WithinLimit(const CWorkFolder& folder, const std::string& path)
{
    return Refusal(folder, path).empty();
}

bool CPrintPageImage::AllWithinLimit(const CWorkFolder& folder, std::queue<std::string> paths)
{
    for (; !paths.empty(); paths.pop()) {
        const std::string refusal = Refusal(folder, paths.front());
        if (!refusal.empty()) {
            zmkLog(LogFailedStep, "Page %s %s: the print is refused", paths.front().c_str(), refusal.c_str());
            return false;
        }
    }
    return true;
}

QImage CPrintPageImage::Load(const CWorkFolder& folder, const std::string& path, std::string* refusal)
{
    QFile file;
    QImageReader reader;
    std::string why = OpenChecked(folder, path, file, reader);
    QImage image;
    if (why.empty()) {
        image = reader.read();
        if (image.isNull())
            why = "cannot be decoded";
    }
    if (refusal)
        *refusal = why;
    return image;
}
