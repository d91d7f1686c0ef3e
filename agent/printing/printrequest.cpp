#include "printrequest.h"

#include <QPageLayout>
#include <QPrintEngine>
#include <QPrinter>
#include <QStringList>
#include <algorithm>

namespace {

// The print dialog keeps the job options it sets (page set, page ranges, banners, ...)
// as name/value pairs under this property of the printer's engine.
const QPrintEngine::PrintEnginePropertyKey kDialogOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The paper comes from the page layout alone, so an older paper option of the dialog
// cannot contradict it.
bool NamesPaper(const QString& name)
{
    return name == QLatin1String("media") || name == QLatin1String("PageSize") || name == QLatin1String("PageRegion");
}

void AddDialogOptions(const QPrinter& printer, CPrintRequest& request)
{
    const QStringList pairs = printer.printEngine()->property(kDialogOptions).toStringList();
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        if (!NamesPaper(pairs[i]))
            request.Set(pairs[i].toStdString(), pairs[i + 1].toStdString());
}

std::string Sides(const QPrinter& printer)
{
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        return "one-sided";
    case QPrinter::DuplexAuto:
        return landscape ? "two-sided-short-edge" : "two-sided-long-edge";
    case QPrinter::DuplexLongSide:
        return "two-sided-long-edge";
    case QPrinter::DuplexShortSide:
        return "two-sided-short-edge";
    }
    return "one-sided";
}

void AddChosenOptions(const QPrinter& printer, CPrintRequest& request)
{
    request.Set("media", printer.pageLayout().pageSize().key().toStdString());
    request.Set("sides", Sides(printer));
    const int copies = std::max(1, printer.copyCount());
    request.Set("copies", std::to_string(copies));
    if (copies > 1)
        request.Set("multiple-document-handling", printer.collateCopies() ? "separate-documents-collated-copies"
                                                                          : "separate-documents-uncollated-copies");
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
        request.Set("page-ranges", std::to_string(printer.fromPage()) + "-" +
                                       std::to_string(std::max(printer.fromPage(), printer.toPage())));
}

} // namespace

CPrintRequest CPrintRequest::FromDialog(const QPrinter& printer)
{
    CPrintRequest request;
    const QString name = printer.printerName();
    const int slash = name.indexOf(QLatin1Char('/'));
    request.queue = name.left(slash).toStdString();
    if (slash >= 0)
        request.instance = name.mid(slash + 1).toStdString();
    request.title = printer.docName().isEmpty() ? "zemko" : printer.docName().toStdString();
    AddDialogOptions(printer, request);
    AddChosenOptions(printer, request);
    return request;
}

void CPrintRequest::Set(const std::string& name, const std::string& value)
{
    const auto found =
        std::find_if(options.begin(), options.end(), [&](const Option& option) { return option.first == name; });
    if (found != options.end())
        found->second = value;
    else
        options.emplace_back(name, value);
}

std::string CPrintRequest::Destination() const
{
    return instance.empty() ? queue : queue + "/" + instance;
}
