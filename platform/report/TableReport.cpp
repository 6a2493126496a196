#include "TableReport.h"

#include "Expression.h"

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
    return mm.isValid() && mm.width() > 20 ? mm : QSizeF(210, 297);
}

namespace {

int textWidth(const QString &s)
{
    int w = 0;
    for (QChar c : s)
        w += c.unicode() < 0x2E80 ? 1 : 2;
    return w;
}

bool numericColumn(const DataSource &src, int field)
{
    for (int r = 0; r < std::min(src.rowCount(), 50); ++r) {
        const QVariant v = src.value(r, field);
        if (v.isNull())
            continue;
        const int t = v.typeId();
        return t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Float;
    }
    return false;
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

    // Column widths follow the widest of the title and the first rows.
    const QStringList fields = source.fieldNames();
    std::vector<double> weights;
    for (int f = 0; f < fields.size(); ++f) {
        int w = textWidth(source.label(f));
        for (int r = 0; r < std::min(source.rowCount(), 200); ++r)
            w = std::max(w, textWidth(displayText(source.value(r, f))));
        weights.push_back(std::clamp(w, 4, 40));
    }
    double total = 0;
    for (double w : weights)
        total += w;
    // Bands are filled apart and added last: adding a band moves the others.
    Band header;
    header.kind = BandKind::PageHeader;
    header.height = 7;
    Band detail;
    detail.height = 6;
    double x = 0;
    for (int f = 0; f < fields.size(); ++f) {
        const double w = total > 0 ? width * weights[f] / total : width;
        Object h;
        h.x = x;
        h.w = w;
        h.h = 7;
        h.text = literalText(source.label(f).replace(QLatin1Char('|'), QLatin1Char(' ')));
        h.bold = true;
        h.frame = true;
        h.align = Align::Center;
        header.objects.push_back(h);
        Object d;
        d.x = x;
        d.w = w;
        d.h = 6;
        d.frame = true;
        d.text = QStringLiteral("[SQL_MX.\"%1\"]").arg(QString(fields.at(f)).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
        d.align = numericColumn(source, f) ? Align::Right : Align::Left;
        detail.objects.push_back(d);
        x += w;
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
    pageNo.text = o.pageFooter.isEmpty() ? QStringLiteral("第[PAGE#]页")
                                         : literalText(o.pageFooter) + QStringLiteral("    第[PAGE#]页");
    footer.objects.push_back(pageNo);
    return t;
}

} // namespace report
