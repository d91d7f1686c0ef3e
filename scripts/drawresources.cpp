// Draws the agent's raster pictures into agent/app/res/: the separator line printed
// between two pages and the logo of the About window.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// A red dash-dot line across the full fax page width (1728 dots).
QImage DrawSeparator()
{
    QImage image(1728, 42, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QColor red(220, 20, 20);
    const int thickness = 6;
    const int top = (image.height() - thickness) / 2;
    const int dash = 48, dot = 8, gap = 14;
    for (int x = 0; x < image.width(); x += dash + gap + dot + gap) {
        painter.fillRect(x, top, dash, thickness, red);
        painter.fillRect(x + dash + gap, top, dot, thickness, red);
    }
    return image;
}

// A blue sheet with a green fold beside the product name.
QImage DrawLogo()
{
    QImage image(171, 59, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    sheet.moveTo(6, 6);
    sheet.lineTo(34, 6);
    sheet.lineTo(48, 20);
    sheet.lineTo(48, 53);
    sheet.lineTo(6, 53);
    sheet.closeSubpath();
    painter.fillPath(sheet, QColor(30, 90, 200));
    QPainterPath fold;
    fold.moveTo(34, 6);
    fold.lineTo(48, 20);
    fold.lineTo(34, 20);
    fold.closeSubpath();
    painter.fillPath(fold, QColor(40, 170, 70));
    painter.fillRect(13, 28, 28, 4, QColor(40, 170, 70));
    painter.fillRect(13, 38, 20, 4, QColor(40, 170, 70));
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(QColor(30, 90, 200));
    painter.drawText(QRect(54, 0, 117, 59), Qt::AlignVCenter | Qt::AlignLeft, "Zemko");
    return image;
}

bool Save(const QImage& image, const QString& folder, const QString& name)
{
    const bool saved = image.save(folder + "/" + name, "PNG");
    if (!saved)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    return saved;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <agent/app/res folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool saved = Save(DrawSeparator(), folder, "separator.png") && Save(DrawLogo(), folder, "about-logo.png");
    return saved ? 0 : 1;
}
