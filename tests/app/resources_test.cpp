/*
 * Checks the pictures in the application's Qt resources by loading them through their ":/res/"
 * paths, as running code would. The raster pictures are compared by size, the separator also by
 * the rhythm of red pixels along its middle row. The SVG is rendered into a small transparent
 * image, which is then searched for colours by a pixel test passed as a function.
 */
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace {

// One matching pixel is enough. A null image has height 0, so it gives false.
bool HasColour(const QImage& image, bool (*matches)(const QColor&))
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (matches(image.pixelColor(x, y)))
                return true;
    return false;
}

bool Blue(const QColor& c)
{
    return c.alpha() > 200 && c.blue() > 150 && c.red() < 100 && c.green() < 140;
}

bool Green(const QColor& c)
{
    return c.alpha() > 200 && c.green() > 130 && c.red() < 100 && c.blue() < 100;
}

bool Red(const QColor& c)
{
    return c.alpha() > 200 && c.red() > 180 && c.green() < 60 && c.blue() < 60;
}

TEST(Resources, PicturesHaveTheirSizes)
{
    struct Case {
        const char* path;
        QSize size;
    };
    const Case cases[] = {{":/res/about-logo.png", {171, 59}},
                          {":/res/separator.png", {1728, 42}},
                          {":/res/app-icon-32x32x32.png", {32, 32}}};
    // A path that fails to load gives a null image of size 0 x 0, so a missing resource fails here
    // too.
    for (const Case& c : cases)
        EXPECT_EQ(QImage(c.path).size(), c.size) << c.path;
}

TEST(Resources, SeparatorIsADashDotRedLine)
{
    const QImage separator = QImage(":/res/separator.png").convertToFormat(QImage::Format_ARGB32);
    const int middle = separator.height() / 2;
    std::vector<int> runs; // lengths of the red runs along the middle row
    int run = 0;
    for (int x = 0; x < separator.width(); ++x) {
        if (Red(separator.pixelColor(x, middle))) {
            ++run;
        } else if (run) {
            // A run is stored when the first pixel after it is not red, so one touching the right
            // edge is not counted.
            runs.push_back(run);
            run = 0;
        }
    }
    ASSERT_GE(runs.size(), 20u);
    // Even entries are dashes and odd ones dots: runs of 30 and 5 pass, since 30 > 15. An unpaired
    // last run is skipped.
    for (size_t i = 0; i + 1 < runs.size(); i += 2)
        EXPECT_GT(runs[i], 3 * runs[i + 1]) << "a dash, then a dot";
    EXPECT_FALSE(Red(separator.pixelColor(10, 0)));
}

TEST(Resources, TrayIconIsASixteenPointBlueAndGreenDrawing)
{
    QSvgRenderer renderer(QString(":/res/zemko-tray.svg"));
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.defaultSize(), QSize(16, 16));
    QImage image(16, 16, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, which could pass for blue or green.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    EXPECT_TRUE(HasColour(image, Blue));
    EXPECT_TRUE(HasColour(image, Green));
}

} // namespace
