// Lays a template out over its data into pages, then paints those pages on
// any QPainter device: the preview, a printer (QPrinter, CUPS) or a PDF file.
// Paging: the report title opens the first page, the page header and footer
// repeat on every page, group bands surround each run of equal group values,
// the summary closes the report; a band that does not fit starts a new page.
#pragma once

#include "Expression.h"
#include "Template.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;
class QPrinter;

namespace report {

struct PageItem {
    ObjectKind kind = ObjectKind::Text;
    QRectF rect; // millimetres from the paper's top left corner
    QString text;
    QString fontName;
    double fontSize = 10;
    bool bold = false;
    Align align = Align::Left;
    bool frame = false;
    bool wrap = false;
    int barcodeType = 20;
};

struct RenderedPage {
    std::vector<PageItem> items;
    // The page's texts in placing order, one per line (for tests and search).
    QString text() const;
};

struct Document {
    double width = 210, height = 297; // paper in millimetres, orientation applied
    bool landscape = false;
    std::vector<RenderedPage> pages;
    int pageCount() const { return int(pages.size()); }
};

struct RenderInput {
    const DataSource *header = nullptr; // one row, or none
    const DataSource *lines = nullptr;  // the detail rows, or none
    VariableFn variable;
    int rowsPerPage = -1; // overrides the template's when >= 0
};

Document render(const Template &t, const RenderInput &in);

// A barcode object's symbology 0: chosen by the code itself.
constexpr int kBarcodeByCode = 0;
// What a barcode object prints for a code. By the code (0): seven or twelve
// digits, or eight or thirteen with their check digit, print as EAN-8 or
// EAN-13; any other text as Code 128. An EAN symbology (13, 14) takes only
// such digits. `text` is what the bars hold and the text under them (an EAN
// with its check digit); not ok when the code cannot print in it.
struct BarcodePlan {
    bool ok = false;
    int symbology = 0; // the zint symbology the bars are drawn in
    QString text;
    QString error;
};
BarcodePlan planBarcode(int type, const QString &code);
// The codes of a document's barcodes that cannot print, each once, in order.
QStringList unprintableBarcodes(const Document &doc);

// The font an item is drawn with.
QFont itemFont(const PageItem &i);
// Paints one page scaled to the device (its resolution decides the size).
void paintPage(QPainter &p, const Document &doc, int page);
// Writes every page to a PDF file; throws std::runtime_error on failure.
void writePdf(const Document &doc, const QString &fileName);
// Prints pages first..last (1-based, 0 = to the end) with the given copies.
void printDocument(const Document &doc, QPrinter &printer, int copies = 1);
QImage pageImage(const Document &doc, int page, double dpi);

} // namespace report
