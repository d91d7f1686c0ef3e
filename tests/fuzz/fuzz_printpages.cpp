// Rendered page files as the service may send them, loaded and laid out on sheets as the
// printer does, into a PDF kept in memory.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "pagelayout.h"
#include "printpageimage.h"
#include "zemkologger.h"
#include "zemkoprinter.h"

namespace {

// One scratch file per process, removed at exit; a plain array outlives every destructor.
const char* PageFile()
{
    static char name[] = "/tmp/zemkofuzz-page.XXXXXX";
    static const bool created = [] {
        const int fd = mkstemp(name);
        if (fd < 0)
            abort();
        close(fd);
        atexit([] { unlink(name); });
        return true;
    }();
    (void)created;
    return name;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ZemkoLogger::SetLogLevel(0);
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = PageFile();
    WriteFile(path, data, size);
    const QImage page = CPrintPageImage::Load(path);
    if (page.isNull())
        return 0;
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(72);
    QPainter painter(&writer);
    QImage separator(40, 1, QImage::Format_RGB32);
    separator.fill(Qt::red);
    CPageLayout layout(painter, writer, separator);
    layout.AddPage(page);
    layout.AddPage(page);
    return 0;
}
