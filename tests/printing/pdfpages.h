#pragma once

#include <QImage>
#include <string>

// Reads a printed PDF back with the poppler tools.
int PdfPageCount(const std::string& path);
// Page size in points, from pdfinfo.
QSizeF PdfPageSize(const std::string& path);
// Renders one page (1-based) to exactly width x height pixels.
QImage RenderPdfPage(const std::string& path, int page, int width, int height);
