/*
 * Builds a printable table template from a data source, without drawing anything itself.
 * tableTemplate measures titles and values in millimetres, widens columns that share an upper
 * title, fits the total to the usable width and only then places the cells. Measuring and the
 * detail expressions take their number pattern from the same function, so a column is sized for
 * what it will print. Band references do not survive the adding of another band, which sets the
 * order of the steps.
 */
#include "TableReport.h"

#include "Expression.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <algorithm>

namespace report {

Align alignFromCode(int code)
{
    return code == 0 ? Align::Left : code == 1 ? Align::Center : Align::Right;
}

QSizeF paperSize(int paperCode)
{
    const QPageSize::PageSizeId id = QPageSize::id(paperCode);
    const QSizeF mm = QPageSize(id == QPageSize::Custom ? QPageSize::A4 : id).size(QPageSize::Millimeter);
    // The default margins take 20 mm of the width, so a paper no wider than that would leave
    // nothing to print on.
    return mm.isValid() && mm.width() > 20 ? mm : QSizeF(210, 297);
}

namespace {

using Kind = FieldFormat::Kind;

// Text widths in millimetres at a font size, measured on a device of 10
// dots a millimetre.
class Measure {
public:
    // The image exists only for its resolution: 10000 dots a metre is 254 dpi, so a 9 point font
    // is 9 / 72 * 254 = 31.75 dots, or 3.175 mm, high.
    Measure(const QString &family, double size, bool bold)
    {
        m_font = QFont(family);
        m_font.setPointSizeF(size);
        m_font.setBold(bold);
        m_font.setStyleStrategy(QFont::PreferNoShaping);
        m_image = QImage(8, 8, QImage::Format_RGB32);
        m_image.setDotsPerMeterX(10000);
        m_image.setDotsPerMeterY(10000);
    }
    double width(const QString &text) const { return QFontMetricsF(m_font, &m_image).horizontalAdvance(text) / 10.0; }

private:
    QFont m_font;
    QImage m_image;
};

bool isNumber(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Float;
}

// The column's format: what the source knows, else its first values.
FieldFormat columnFormat(const DataSource &src, int field)
{
    // The first non-null value among at most 50 rows decides for the whole column. Numbers found
    // this way get -1 places: they align right but print as they are. A column with nothing but
    // nulls counts as text.
    const FieldFormat f = src.fieldFormat(field);
    if (f.kind != Kind::Unknown)
        return f;
    for (int r = 0; r < std::min(src.rowCount(), 50); ++r) {
        const QVariant v = src.value(r, field);
        if (v.isNull())
            continue;
        return isNumber(v) ? FieldFormat{Kind::Integer, -1} : FieldFormat{Kind::Text};
    }
    return {Kind::Text};
}

// Decimal with 2 places gives "0.00", with none "0". An empty pattern means that the value prints
// without number formatting.
QString numberPattern(const FieldFormat &f)
{
    if (f.kind == Kind::Decimal)
        return f.places > 0 ? QStringLiteral("0.") + QString(f.places, QLatin1Char('0')) : QStringLiteral("0");
    if (f.kind == Kind::Integer && f.places == 0)
        return QStringLiteral("0");
    return {};
}

// A value as its cell prints it.
QString cellText(const QVariant &v, const FieldFormat &f)
{
    // Used for measuring only. The detail band prints through an expression built from the same
    // pattern, so a change here needs its match there. A value that does not convert to a number
    // keeps its plain text even in a decimal column.
    if (v.isNull())
        return {};
    const QString pattern = numberPattern(f);
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!pattern.isEmpty() && ok)
        return formatNumber(d, pattern);
    return displayText(v);
}

// Doubled quotes keep a quote inside a field name from ending it: a"b becomes SQL_MX."a""b".
QString quotedField(const QString &name)
{
    return QStringLiteral("SQL_MX.\"%1\"").arg(QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
}

} // namespace

Template tableTemplate(const DataSource &source, const TableOptions &o)
{
    Template t;
    const QSizeF paper = paperSize(o.paperCode);
    t.page.width = paper.width();
    t.page.height = paper.height();
    t.page.landscape = o.landscape;
    t.page.fontSize = 9;
    const double width = t.usableWidth();

    // This reference holds only until the next band is added, so the title band is finished here.
    Band &title = t.ensureBand(BandKind::ReportTitle);
    title.height = 12;
    Object caption;
    caption.text = literalText(o.title);
    caption.w = width;
    caption.h = 10;
    caption.fontSize = 16;
    caption.bold = true;
    caption.align = o.titleAlign;
    title.objects.push_back(caption);
    // The text goes into the title band, so it prints on the first page only; the PageHeader band
    // carries the column titles. Its lower edge at 11 + 6 = 17 mm is why the band grows to 18.
    if (!o.pageHeader.isEmpty()) {
        Object h;
        h.text = literalText(o.pageHeader);
        h.y = 11;
        h.w = width;
        h.h = 6;
        h.align = o.headerAlign;
        title.objects.push_back(h);
        title.height = 18;
    }

    // Each column is as wide as its title and its printed values (the first
    // thousand rows and the last ones, where the totals stand); a two-level
    // title ("销售出库|数量") shares its upper cell with the neighbours
    // of the same upper title. A table wider than the page is printed in a
    // smaller font; a narrower one is spread over the page.
    const QStringList fields = source.fieldNames();
    const int n = int(fields.size());
    const double pad = 2.4;
    const Measure body(t.page.fontName, t.page.fontSize, false);
    const Measure bold(t.page.fontName, t.page.fontSize, true);
    std::vector<FieldFormat> formats(n);
    std::vector<QString> upper(n), lower(n);
    std::vector<double> widths(n, 0);
    bool twoLevels = false;
    const int rows = source.rowCount();
    for (int f = 0; f < n; ++f) {
        formats[f] = columnFormat(source, f);
        const QString label = source.label(f);
        const qsizetype bar = label.indexOf(QLatin1Char('|'));
        // Only the first bar splits: "A|B|C" gives "A" over "B|C".
        upper[f] = bar >= 0 ? label.left(bar) : QString();
        lower[f] = bar >= 0 ? label.mid(bar + 1) : label;
        twoLevels = twoLevels || bar >= 0;
        double w = bold.width(lower[f]);
        for (int r = 0; r < rows; ++r) {
            // With 5000 rows this measures rows 0 to 999 and 4950 to 4999. The limit of 1050 makes
            // sure that the jump goes forward.
            if (r == 1000 && rows > 1050)
                r = rows - 50;
            w = std::max(w, body.width(cellText(source.value(r, f), formats[f])));
        }
        widths[f] = std::max(w + pad, 8.0);
    }
    // Neighbouring columns under one upper title; both ends are inclusive.
    struct Run {
        int first, last;
    };
    std::vector<Run> runs;
    for (int f = 0; f < n; ++f) {
        if (upper[f].isEmpty())
            continue;
        // Only adjacent columns join, so an equal title further along gets a cell of its own.
        if (!runs.empty() && runs.back().last == f - 1 && upper[runs.back().first] == upper[f])
            runs.back().last = f;
        else
            runs.push_back({f, f});
    }
    for (const Run &r : runs) {
        double sum = 0;
        for (int f = r.first; f <= r.last; ++f)
            sum += widths[f];
        // An upper title that needs 30 mm over two columns of 10 adds 5 to each.
        const double need = bold.width(upper[r.first]) + pad;
        if (need > sum)
            for (int f = r.first; f <= r.last; ++f)
                widths[f] += (need - sum) / (r.last - r.first + 1);
    }
    double total = 0;
    for (double w : widths)
        total += w;
    double fontSize = t.page.fontSize;
    if (total > width) {
        // A table of 380 mm on 190 usable drops from 9 to 4.5 points. Cells leave their own size
        // at 0, so setting the page's size shrinks them all, while the caption keeps its 16.
        fontSize = std::max(4.0, t.page.fontSize * width / total);
        t.page.fontSize = fontSize;
    }
    // A source without fields has a total of 0 and must not be divided by.
    const double scale = total > 0 ? width / total : 1;
    for (double &w : widths)
        w *= scale;

    // A point is 0.3528 mm and a line takes 1.6 times the font height: 9 points give 5.08 mm.
    const double line = std::max(4.0, fontSize * 0.3528 * 1.6);
    const double headerHeight = twoLevels ? 2 * line : line + 1;
    // Bands are filled apart and added last: adding a band moves the others.
    Band header;
    header.kind = BandKind::PageHeader;
    header.height = headerHeight;
    Band detail;
    detail.height = line;
    // One entry more than there are columns, so that the last column also has a right edge to
    // read.
    std::vector<double> xs(n + 1, 0);
    for (int f = 0; f < n; ++f)
        xs[f + 1] = xs[f] + widths[f];
    for (const Run &r : runs) {
        Object top;
        top.x = xs[r.first];
        top.w = xs[r.last + 1] - xs[r.first];
        top.h = line;
        top.text = literalText(upper[r.first]);
        top.bold = true;
        top.frame = true;
        top.align = Align::Center;
        header.objects.push_back(top);
    }
    for (int f = 0; f < n; ++f) {
        Object h;
        h.x = xs[f];
        h.w = widths[f];
        // A column without an upper title fills the full header height; the others sit on the
        // lower line.
        h.y = upper[f].isEmpty() ? 0 : headerHeight - line;
        h.h = upper[f].isEmpty() ? headerHeight : line;
        h.text = literalText(lower[f]);
        h.bold = true;
        h.frame = true;
        h.align = Align::Center;
        header.objects.push_back(h);
        Object d;
        d.x = xs[f];
        d.w = widths[f];
        d.h = line;
        d.frame = true;
        const QString pattern = numberPattern(formats[f]);
        d.text = pattern.isEmpty()
            ? QStringLiteral("[%1]").arg(quotedField(fields.at(f)))
            : QStringLiteral("[FORMAT(%1, '%2')]").arg(quotedField(fields.at(f)), pattern);
        // Integers of unknown places have no pattern but still align right.
        d.align = formats[f].kind == Kind::Decimal || formats[f].kind == Kind::Integer ? Align::Right : Align::Left;
        detail.objects.push_back(d);
    }
    t.ensureBand(BandKind::PageHeader) = header;
    t.ensureBand(BandKind::Detail) = detail;
    Band &footer = t.ensureBand(BandKind::PageFooter);
    footer.height = 8;
    Object pageNo;
    pageNo.y = 1;
    pageNo.w = width;
    pageNo.h = 6;
    pageNo.align = Align::Center;
    // The page number stays outside literalText, since it has to be evaluated on each page.
    pageNo.text = o.pageFooter.isEmpty() ? QStringLiteral("第[PAGE#]页")
                                         : literalText(o.pageFooter) + QStringLiteral("    第[PAGE#]页");
    footer.objects.push_back(pageNo);
    return t;
}

} // namespace report
