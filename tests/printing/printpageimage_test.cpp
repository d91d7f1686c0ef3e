#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <zlib.h>

#include "logcapture.h"
#include "printpageimage.h"
#include "tempdir.h"
#include "zemkologger.h"

namespace {

// A small real PNG whose header is changed to claim `width` x `height` pixels.
std::string PngClaiming(quint32 width, quint32 height)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_Grayscale8).save(&buffer, "PNG");
    // Signature (8), chunk length (4), "IHDR" (4), then width and height.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    const quint32 crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
    qToBigEndian(crc, png.data() + 29);
    return png.toStdString();
}

std::string Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

struct ClaimCase {
    const char* name;
    std::string bytes;
    bool withinLimit;
    std::optional<bool> loads;  // not tried when decoding would take the claimed size
};

} // namespace

TEST(PrintPageImage, ASizeAboveAHundredMegapixelsIsRefusedBeforeDecoding)
{
    TempDir dir;
    const CWorkFolder folder = CWorkFolder::Open(dir.Path());
    const ClaimCase cases[] = {
        {"small", PngClaiming(8, 8), true, true},
        {"exactly_the_limit", PngClaiming(10000, 10000), true, std::nullopt},
        {"one_row_more", PngClaiming(10000, 10001), false, false},
        {"one_tall_column", PngClaiming(1, 100000001), false, false},
        {"largest_header", PngClaiming(0x7fffffff, 0x7fffffff), false, false},
        {"not_an_image", "no picture here", false, false},
    };
    for (const ClaimCase& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".png");
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(CPrintPageImage::WithinLimit(folder, path), c.withinLimit) << c.name;
        if (c.loads) {
            EXPECT_EQ(!CPrintPageImage::Load(folder, path).isNull(), *c.loads) << c.name;
        }
    }
}

// Only PNG and JPEG pages print, told by their signature: a picture of another format
// (a vector page that pulls in a file of the user's, a GIF, a BMP) is refused before
// any decoder sees it, with a level-2 line, whatever its name says.
TEST(PrintPageImage, OnlyPngAndJpegBySignature)
{
    TempDir dir;
    const CWorkFolder folder = CWorkFolder::Open(dir.Path());
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const std::string privateImage = dir.File("private.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(privateImage), "PNG"));
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                            "width='600' height='400'><image width='600' height='400' href='file://" +
                            privateImage + "' xlink:href='file://" + privateImage + "'/></svg>";
    struct Case {
        const char* name;
        std::string bytes;
        bool printable;
    };
    const Case cases[] = {
        {"png", Encoded(picture, "PNG"), true},
        {"jpeg", Encoded(picture, "JPEG"), true},
        {"svg_with_local_image", svg, false},
        {"svg_behind_blank_lines", "\n\n" + svg, false},
        {"gif", Encoded(picture, "GIF"), false},
        {"bmp", Encoded(picture, "BMP"), false},
        {"png_signature_cut_short", std::string("\x89PNG\r\n", 6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(LogFailedStep);
        const std::string path = dir.File(std::string(c.name) + ".png");
        std::ofstream(path, std::ios::binary) << c.bytes;
        std::queue<std::string> job;
        job.push(path);
        EXPECT_EQ(CPrintPageImage::AllWithinLimit(folder, job), c.printable);
        std::string refusal;
        const QImage loaded = CPrintPageImage::Load(folder, path, &refusal);
        EXPECT_EQ(!loaded.isNull(), c.printable);
        if (c.printable) {
            EXPECT_EQ(loaded.size(), picture.size());
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(log.Count(LogFailedStep, path), 0) << log.Text();
        } else {
            EXPECT_EQ(refusal, "is neither PNG nor JPEG");
            EXPECT_EQ(log.Count(LogFailedStep, path + " is neither PNG nor JPEG: the print is refused"), 1)
                << log.Text();
        }
    }
}
