#include "pdfpages.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QString PdfInfo(const std::string& path)
{
    QProcess info;
    info.start("pdfinfo", {QString::fromStdString(path)});
    info.waitForFinished(30000);
    return QString::fromUtf8(info.readAllStandardOutput());
}

} // namespace

int PdfPageCount(const std::string& path)
{
    const QRegularExpressionMatch match = QRegularExpression("Pages:\\s+(\\d+)").match(PdfInfo(path));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QSizeF PdfPageSize(const std::string& path)
{
    const QRegularExpressionMatch match =
        QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(PdfInfo(path));
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

QImage RenderPdfPage(const std::string& path, int page, int width, int height)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath("page");
    const QString number = QString::number(page);
    QProcess::execute("pdftoppm", {"-f", number, "-l", number, "-singlefile", "-png", "-scale-to-x",
                                   QString::number(width), "-scale-to-y", QString::number(height),
                                   QString::fromStdString(path), prefix});
    return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}
