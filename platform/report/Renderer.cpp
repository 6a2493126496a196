/*
 * Lays out a template with its data as pages of positioned items, and paints these items to an
 * image, a PDF or a printer. render runs a Layout, which sets bands one below the other, breaks
 * pages and expands texts; positions stay in millimetres until paintPage scales them to the
 * device. The three outputs share paintPage, so they show the same content. planBarcode decides
 * how a code is encoded, both during layout and when painting. Finished PDF files then go through
 * mendPdfTextLayer, once the painter has closed them.
 */
#include "Renderer.h"

#include "PdfTextLayer.h"

#include <QFileInfo>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <stdexcept>
#include <zint.h>

namespace report {

// Items come in the order in which their bands were put. Barcode texts and picture paths are left
// out.
QString RenderedPage::text() const
{
    QStringList out;
    for (const PageItem &i : items)
        if ((i.kind == ObjectKind::Text) && !i.text.isEmpty())
            out << i.text;
    return out.join(QLatin1Char('\n'));
}

namespace {

// A half-open range of rows: end is one past the last, and {0, 0} is empty.
struct Group {
    int begin, end;
};

// Works for one run only, since run moves the document out. It keeps references to the template
// and the input, which must outlive it.
class Layout {
public:
    Layout(const Template &t, const RenderInput &in) : m_t(t), m_in(in)
    {
        m_doc.landscape = t.page.landscape;
        // The template holds portrait measures, so a landscape page of 210 × 297 becomes 297 wide
        // and 210 high.
        m_doc.width = t.page.landscape ? t.page.height : t.page.width;
        m_doc.height = t.page.landscape ? t.page.width : t.page.height;
        // A negative value in the input means the template decides. Zero sets no limit, and only
        // the height breaks pages.
        m_rowsPerPage = in.rowsPerPage >= 0 ? in.rowsPerPage : t.page.rowsPerPage;
        m_rowCount = in.lines ? in.lines->rowCount() : 0;
    }

    Document run()
    {
        const Band *title = m_t.band(BandKind::ReportTitle);
        const Band *detail = m_t.band(BandKind::Detail);
        const Band *gh = m_t.band(BandKind::GroupHeader);
        const Band *gf = m_t.band(BandKind::GroupFooter);
        const Band *summary = m_t.band(BandKind::Summary);
        startPage(title);
        // The group header's expression wins; the footer's is used only if there is no header
        // band.
        const QString groupBy = gh ? gh->groupBy : gf ? gf->groupBy : QString();
        for (const Group &g : groups(groupBy)) {
            if (gh)
                place(*gh, g.begin, g.begin, g.end);
            for (int r = g.begin; r < g.end; ++r) {
                if (!detail)
                    break;
                // With a limit of 10, the eleventh row opens a new page even if there is room
                // left.
                if (m_rowsPerPage > 0 && m_detailsOnPage >= m_rowsPerPage)
                    newPage();
                place(*detail, r, 0, m_rowCount, true);
            }
            // The footer is evaluated at the group's last row with the whole group as scope. For a
            // report without rows that row is -1.
            if (gf)
                place(*gf, g.end - 1, g.begin, g.end);
        }
        if (summary)
            place(*summary, -1, 0, m_rowCount);
        endDetailRow();
        finishPage();
        // The page total is known only now, so the texts carried a mark until here.
        const QString total = QString::number(m_doc.pageCount());
        for (RenderedPage &p : m_doc.pages)
            for (PageItem &i : p.items)
                i.text.replace(totalPagesMark(), total);
        return std::move(m_doc);
    }

private:
    std::vector<Group> groups(const QString &groupBy)
    {
        std::vector<Group> out;
        if (m_rowCount == 0) {
            // One empty group lets the group header and footer print even without data.
            out.push_back({0, 0});
            return out;
        }
        if (groupBy.trimmed().isEmpty()) {
            out.push_back({0, m_rowCount});
            return out;
        }
        QString last;
        for (int r = 0; r < m_rowCount; ++r) {
            const QString key = displayText(m_eval.evaluate(groupBy, context(r, 0, m_rowCount)));
            // Only neighbouring rows with equal keys join: A A B A gives {0,2}, {2,3} and {3,4},
            // so rows must arrive sorted for one group per key. The test for row 0 is needed
            // because an empty first key equals the initial last, and out has no back yet.
            if (r == 0 || key != last)
                out.push_back({r, r + 1});
            else
                out.back().end = r + 1;
            last = key;
        }
        return out;
    }

    EvalContext context(int row, int begin, int end) const
    {
        EvalContext c;
        c.header = m_in.header;
        c.lines = m_in.lines;
        c.row = row;
        c.scopeBegin = begin;
        c.scopeEnd = end;
        // The page being filled is already in the list, so the count is its number, starting at 1.
        c.page = m_doc.pageCount();
        c.variable = m_in.variable;
        return c;
    }

    double footerHeight() const
    {
        const Band *f = m_t.band(BandKind::PageFooter);
        return f ? f->height : 0;
    }

    void startPage(const Band *title)
    {
        m_doc.pages.emplace_back();
        m_y = 0;
        m_detailsOnPage = 0;
        // -1 means that no detail row has been put on this page yet.
        m_pageFirstRow = -1;
        m_pageLastRow = -1;
        if (title)
            put(*title, -1, 0, m_rowCount);
        if (const Band *h = m_t.band(BandKind::PageHeader))
            put(*h, -1, 0, m_rowCount);
        // place compares against this height to tell whether the page holds anything below its
        // header.
        m_headerEnd = m_y;
    }

    void finishPage()
    {
        if (const Band *f = m_t.band(BandKind::PageFooter)) {
            // The footer sits at the bottom of the usable area, however far the bands reached. Its
            // scope is the rows on this page: rows 10 to 19 give 10 and 20, a page without details
            // gives 0 and 0.
            m_y = m_t.usableHeight() - f->height;
            const int begin = m_pageFirstRow < 0 ? 0 : m_pageFirstRow;
            const int end = m_pageFirstRow < 0 ? 0 : m_pageLastRow + 1;
            put(*f, -1, begin, end);
        }
    }

    // The footer must come before startPage, which clears the row range it is evaluated over. The
    // title is not repeated.
    void newPage()
    {
        endDetailRow();
        finishPage();
        startPage(nullptr);
    }

    void place(const Band &b, int row, int begin, int end, bool isDetail = false)
    {
        if (!isDetail)
            endDetailRow();
        const double limit = m_t.usableHeight() - footerHeight();
        // A page breaks only at the start of a detail row, so side-by-side labels are not torn
        // apart by height. With a limit of 267, a band of 8 at 260 moves to the next page. A band
        // too tall for any page is put right below the header and runs over, as breaking again
        // would never make it fit. The small tolerance absorbs rounding in the summed heights.
        if (m_column == 0 && m_y + b.height > limit + 1e-6 && m_y > m_headerEnd + 1e-6)
            newPage();
        if (!isDetail || m_t.page.columns <= 1) {
            put(b, row, begin, end);
        } else {
            // Side by side: the row advances once its last column is filled.
            put(b, row, begin, end, m_column * m_t.usableWidth() / m_t.page.columns, false);
            // With 3 columns on a usable width of 180, details start at 0, 60 and 120; the third
            // closes the row and moves m_y down.
            if (++m_column == m_t.page.columns)
                endDetailRow();
            else
                m_rowHeight = std::max(m_rowHeight, b.height);
        }
        // Counted after a possible page break, so the row belongs to the page it was put on.
        if (isDetail) {
            ++m_detailsOnPage;
            if (m_pageFirstRow < 0)
                m_pageFirstRow = row;
            m_pageLastRow = row;
        }
    }

    // Closes a row of side-by-side details that is not full.
    void endDetailRow()
    {
        // Nothing is open at column 0, so callers need not check before calling.
        if (m_column == 0)
            return;
        const Band *detail = m_t.band(BandKind::Detail);
        m_y += std::max(m_rowHeight, detail ? detail->height : 0.0);
        m_column = 0;
        m_rowHeight = 0;
    }

    void put(const Band &b, int row, int begin, int end, double dx = 0, bool advance = true)
    {
        RenderedPage &page = m_doc.pages.back();
        const EvalContext ctx = context(row, begin, end);
        for (const Object &o : b.objects) {
            PageItem i;
            i.kind = o.kind;
            // Page margin, column shift, height reached and the object's own place add up to a
            // position from the paper's edge.
            i.rect = QRectF(m_t.page.left + dx + o.x, m_t.page.top + m_y + o.y, o.w, o.h);
            if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode || o.kind == ObjectKind::Picture)
                i.text = m_eval.expand(o.text, ctx);
            i.fontName = o.fontName.isEmpty() ? m_t.page.fontName : o.fontName;
            i.fontSize = o.fontSize > 0 ? o.fontSize : m_t.page.fontSize;
            i.bold = o.bold;
            i.align = o.align;
            i.frame = o.frame;
            i.wrap = o.wrap;
            i.barcodeType = o.barcodeType;
            // A failed plan leaves text and type as they were, so unprintableBarcodes can report
            // the original code. A successful one gives the same result when paintBarcode plans it
            // again.
            if (o.kind == ObjectKind::Barcode)
                if (const BarcodePlan plan = planBarcode(o.barcodeType, i.text); plan.ok) {
                    // The text under the bars is what they hold, check digit included.
                    i.text = plan.text;
                    i.barcodeType = plan.symbology;
                }
            page.items.push_back(std::move(i));
        }
        if (advance)
            m_y += b.height;
    }

    const Template &m_t;
    const RenderInput &m_in;
    Evaluator m_eval;
    Document m_doc;
    int m_rowsPerPage = 0;
    int m_rowCount = 0;
    double m_y = 0;
    double m_headerEnd = 0;
    int m_detailsOnPage = 0;
    int m_pageFirstRow = -1, m_pageLastRow = -1;
    int m_column = 0;       // next column of side-by-side details
    double m_rowHeight = 0; // of the row of details being filled
};

// The symbol of a planned code, or null (zint's reason in `error`).
zint_symbol *encode(const BarcodePlan &plan, QString *error = nullptr)
{
    zint_symbol *s = ZBarcode_Create();
    if (!s)
        return nullptr;
    s->symbology = plan.symbology;
    s->input_mode = UNICODE_MODE;
    s->show_hrt = 0;
    // The quiet zones become part of the symbol's width, so the blank margins stay inside the
    // item's box when it is scaled.
    s->output_options |= BARCODE_QUIET_ZONES;
    const QByteArray data = plan.text.toUtf8();
    // Results below ZINT_ERROR are at most warnings, and the symbol can be used. The message is
    // copied first because it lives in the symbol being deleted.
    if (ZBarcode_Encode(s, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size())) >= ZINT_ERROR) {
        if (error)
            *error = QString::fromLatin1(s->errtxt);
        ZBarcode_Delete(s);
        return nullptr;
    }
    // The caller owns the symbol and must release it with ZBarcode_Delete.
    return s;
}

// Accepts only ASCII digits, since eanCheck subtracts '0' from each. Empty text is not a number.
bool allDigits(const QString &t)
{
    for (QChar ch : t)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    return !t.isEmpty();
}

// The EAN check digit of the data digits: weights 3, 1, 3 … from the right.
QChar eanCheck(const QString &data)
{
    // For 690123456789 the weighted sum is 128, so the check digit is 2. The outer % 10 turns 10
    // into 0 when the sum already ends in 0.
    int sum = 0;
    for (qsizetype i = data.size() - 1, w = 3; i >= 0; --i, w = 4 - w)
        sum += (data.at(i).unicode() - '0') * w;
    return QChar(u'0' + (10 - sum % 10) % 10);
}

void paintBarcode(QPainter &p, const PageItem &i, const QRectF &r)
{
    // The lowest quarter of the box is kept for the text; the bars fill the rest.
    const double textH = r.height() * 0.25;
    const QRectF under(r.left(), r.bottom() - textH, r.width(), textH);
    zint_symbol *s = nullptr;
    const BarcodePlan plan = planBarcode(i.barcodeType, i.text);
    if (plan.ok)
        s = encode(plan);
    if (s && ZBarcode_Buffer_Vector(s, 0) < ZINT_ERROR && s->vector && s->vector->width > 0) {
        // Width and height are scaled separately, so the symbol fills its area whatever its own
        // proportions.
        const double sx = r.width() / s->vector->width;
        const double sy = (r.height() - textH) / s->vector->height;
        for (zint_vector_rect *v = s->vector->rectangles; v; v = v->next)
            p.fillRect(QRectF(r.left() + v->x * sx, r.top() + v->y * sy, v->width * sx, v->height * sy), Qt::black);
    }
    // A code that cannot print keeps its text, so the label shows what it is.
    p.drawText(under, Qt::AlignCenter, i.text);
    if (s)
        ZBarcode_Delete(s);
}

} // namespace

// drawnCharacterNames uses this font as well as paintPage. Both must agree, or the faces examined
// for the text layer would not be those in the PDF.
QFont itemFont(const PageItem &i)
{
    QFont f(i.fontName);
    f.setPointSizeF(i.fontSize);
    f.setBold(i.bold);
    // Latin runs shaped by a CJK font take alternate digits and ligatures
    // that no character maps to, and a PDF's text layer loses them; plain
    // character glyphs draw the same text and copy back as drawn.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

Document render(const Template &t, const RenderInput &in)
{
    return Layout(t, in).run();
}

BarcodePlan planBarcode(int type, const QString &code)
{
    BarcodePlan plan;
    const QString t = code.trimmed();
    const bool ean = type == BARCODE_EANX || type == BARCODE_EANX_CHK;
    if ((ean || type == kBarcodeByCode) && allDigits(t)) {
        // Seven or twelve digits get their check digit, so 1234567 becomes 12345670. Eight or
        // thirteen are taken only if their last digit is right.
        if (t.size() == 7 || t.size() == 12) {
            plan.text = t + eanCheck(t);
            plan.symbology = BARCODE_EANX_CHK;
        } else if ((t.size() == 8 || t.size() == 13) && eanCheck(t.left(t.size() - 1)) == t.back()) {
            plan.text = t;
            plan.symbology = BARCODE_EANX_CHK;
        }
    }
    if (plan.text.isEmpty()) {
        if (t.isEmpty()) {
            plan.error = QStringLiteral("条码为空");
            return plan;
        }
        // An explicit EAN type fails here, while kBarcodeByCode falls back to Code 128 with the
        // trimmed text.
        if (ean) {
            plan.error = QStringLiteral("不是EAN条码");
            return plan;
        }
        plan.text = t;
        plan.symbology = type == kBarcodeByCode ? BARCODE_CODE128 : type;
    }
    // A trial encoding shows whether zint accepts the text; the symbol itself is dropped. On
    // failure plan.error holds the reason and plan.ok is not set.
    if (zint_symbol *s = encode(plan, &plan.error)) {
        ZBarcode_Delete(s);
        plan.ok = true;
    }
    return plan;
}

QStringList unprintableBarcodes(const Document &doc)
{
    QStringList out;
    for (const RenderedPage &p : doc.pages)
        for (const PageItem &i : p.items)
            if (i.kind == ObjectKind::Barcode && !out.contains(i.text) && !planBarcode(i.barcodeType, i.text).ok)
                out << i.text;
    return out;
}

void paintPage(QPainter &p, const Document &doc, int page)
{
    const QPaintDevice *dev = p.device();
    // An inch has 25.4 mm, so a 300 dpi device gets about 11.8 units per millimetre. The axes are
    // kept apart because their resolutions may differ.
    const double ppmX = dev->logicalDpiX() / 25.4;
    const double ppmY = dev->logicalDpiY() / 25.4;
    auto toDev = [&](const QRectF &mm) {
        return QRectF(mm.left() * ppmX, mm.top() * ppmY, mm.width() * ppmX, mm.height() * ppmY);
    };
    p.save();
    QPen pen(Qt::black);
    pen.setWidthF(0.2 * ppmX);
    p.setPen(pen);
    for (const PageItem &i : doc.pages.at(page).items) {
        const QRectF r = toDev(i.rect);
        p.setFont(itemFont(i));
        switch (i.kind) {
        case ObjectKind::Text: {
            if (i.frame)
                p.drawRect(r);
            int flags = Qt::AlignVCenter | (i.wrap ? Qt::TextWordWrap : Qt::TextSingleLine);
            flags |= i.align == Align::Center ? Qt::AlignHCenter : i.align == Align::Right ? Qt::AlignRight : Qt::AlignLeft;
            const double pad = i.frame ? 0.8 * ppmX : 0;
            // The inner save and restore limit the clipping to this text; the frame was drawn
            // before it and keeps its full line width.
            p.save();
            p.setClipRect(r);
            p.drawText(r.adjusted(pad, 0, -pad, 0), flags, i.text);
            p.restore();
            break;
        }
        case ObjectKind::Line:
            // A line runs along the longer side of its box.
            if (r.width() >= r.height())
                p.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()));
            else
                p.drawLine(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
            break;
        case ObjectKind::Rect:
            p.drawRect(r);
            break;
        case ObjectKind::Picture: {
            const QImage img(i.text);
            // A picture that cannot be loaded leaves its place empty and does not stop the page.
            if (!img.isNull())
                p.drawImage(r, img);
            break;
        }
        case ObjectKind::Barcode:
            paintBarcode(p, i, r);
            break;
        }
    }
    p.restore();
}

void writePdf(const Document &doc, const QString &fileName)
{
    QPdfWriter w(fileName);
    w.setResolution(300);
    w.setPageSize(QPageSize(QSizeF(doc.width, doc.height), QPageSize::Millimeter));
    // The item positions already include the page margins, so the writer must not add its own.
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    w.setCreator(QStringLiteral("Ravelo"));
    QPainter p;
    if (!p.begin(&w))
        throw std::runtime_error(QStringLiteral("不能写入文件%1").arg(fileName).toStdString());
    for (int i = 0; i < doc.pageCount(); ++i) {
        // The writer starts with a page open, so a new one is needed only between pages.
        if (i > 0)
            w.newPage();
        paintPage(p, doc, i);
    }
    if (!p.end())
        throw std::runtime_error(QStringLiteral("不能写入文件%1").arg(fileName).toStdString());
    // The file is complete only after p.end(), so the text layer cannot be mended earlier.
    mendPdfTextLayer(doc, fileName);
}

void printDocument(const Document &doc, QPrinter &printer, int copies)
{
    printer.setPageSize(QPageSize(QSizeF(doc.width, doc.height), QPageSize::Millimeter));
    // Width and height are already swapped for landscape; setting that orientation here would turn
    // the page a second time.
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setCopyCount(std::max(1, copies));
    // Page numbers in the printer start at 1, and 0 means no range was chosen. Pages 2 to 4 give
    // from 1 and to 4, so indexes 1, 2 and 3 print.
    const int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int to = printer.toPage() > 0 ? std::min(printer.toPage(), doc.pageCount()) : doc.pageCount();
    QPainter p;
    if (!p.begin(&printer))
        throw std::runtime_error(QStringLiteral("没有正确安装打印机驱动程序！").toStdString());
    for (int i = from; i < to; ++i) {
        if (i > from)
            printer.newPage();
        paintPage(p, doc, i);
    }
    p.end();
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        mendPdfTextLayer(doc, printer.outputFileName());
}

QImage pageImage(const Document &doc, int page, double dpi)
{
    const double ppm = dpi / 25.4;
    // Adding 0.5 rounds to the nearest pixel: 210 × 297 mm at 96 dpi gives 794 × 1123.
    QImage img(QSize(int(doc.width * ppm + 0.5), int(doc.height * ppm + 0.5)), QImage::Format_RGB32);
    // paintPage takes its scale from the image's resolution, so this must be set before painting
    // starts.
    img.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    img.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    // A new QImage has undefined pixels, so the paper has to be filled first.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintPage(p, doc, page);
    return img;
}

} // namespace report
