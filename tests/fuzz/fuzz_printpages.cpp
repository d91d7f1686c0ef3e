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
#include "workfolder.h"
#include "printpageimage.h"
#include "zemkologger.h"
#include "zemkoprinter.h"

namespace {

// One scratch folder per process, its page removed at exit; a plain array outlives
// every destructor.
char g_folderName[] = "/tmp/zemkofuzz.XXXXXX";

std::string PageFile()
{
    return std::string(g_folderName) + "/page";
}

// Pages are read through their folder, as the printer reads them.
const CWorkFolder& PageFolder()
{
    static const CWorkFolder folder = [] {
        if (!mkdtemp(g_folderName))
            abort();
        atexit([] {
            unlink(PageFile().c_str());
            rmdir(g_folderName);
        });
        return CWorkFolder::Open(g_folderName);
    }();
    return folder;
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
    ZemkoLogger::SetLogLevel(LogOff);
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CWorkFolder& folder = PageFolder();
    const std::string path = PageFile();
    WriteFile(path, data, size);
    const QImage page = CPrintPageImage::Load(folder, path);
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
