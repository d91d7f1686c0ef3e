#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <zlib.h>

#include "printpageimage.h"
#include "tempdir.h"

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
