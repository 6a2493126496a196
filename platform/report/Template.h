// Report templates: one text file per format (JSON), holding the page, its
// bands and the objects placed on them. Sizes are millimetres. Templates hold
// no code: texts embed expressions in brackets ("[SQL_ZB.\"ID\"]", "[SUM(JE)]"),
// evaluated by the closed language of Expression.h.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace report {

// Printed in this order; report title and summary once, page header and
// footer on every page, group bands around the lines of one group value.
enum class BandKind { ReportTitle, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

enum class ObjectKind { Text, Line, Rect, Picture, Barcode };

enum class Align { Left, Center, Right };

struct Object {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    double x = 0, y = 0, w = 30, h = 6; // relative to the band
    QString text;                       // text with [expressions]; barcode data; picture file
    QString fontName;                   // empty: the page's font
    double fontSize = 0;                // 0: the page's size
    bool bold = false;
    Align align = Align::Left;
    bool frame = false;                 // thin border around a text
    bool wrap = false;
    int barcodeType = 20;               // zint symbology (20: Code 128)
};

struct Band {
    BandKind kind = BandKind::Detail;
    double height = 8;
    QString groupBy; // group bands: the expression whose change starts a group
    std::vector<Object> objects;
};

struct Page {
    double width = 210, height = 297;
    double left = 10, top = 10, right = 10, bottom = 10;
    bool landscape = false;
    QString fontName = QStringLiteral("Noto Sans CJK SC");
    double fontSize = 10;
    int rowsPerPage = 0; // lines per page of fixed-line formats; 0 fills the page
    // Detail bands side by side (labels): the usable width split into this
    // many columns, filled left to right, then down.
    int columns = 1;
};

struct Template {
    Page page;
    std::vector<Band> bands;

    // Throws std::runtime_error with a readable text on a broken file.
    static Template parse(const QByteArray &text);
    static Template load(const QString &fileName);
    QByteArray toText() const;
    void save(const QString &fileName) const;

    Band *band(BandKind kind);
    const Band *band(BandKind kind) const;
    Band &ensureBand(BandKind kind);
    // Usable page size after margins, landscape applied.
    double usableWidth() const;
    double usableHeight() const;
};

QString bandKindName(BandKind k);
QString bandCaption(BandKind k);

// A format file that this engine reads (the two engines' extensions map here);
// anything else is a receipt-printer format.
bool isReportFile(const QString &fileName);
// The extension of our template files, with the dot.
inline QString templateExtension() { return QStringLiteral(".rpt"); }

} // namespace report
