/*
 * Checks the report engine from expressions to finished PDF files. The layout tests build a
 * template, render it over in-memory rows and compare the texts and places of the page items. The
 * PDF tests also write a file and read it back with the poppler tools, and are skipped where those
 * are not installed. Render inputs hold plain pointers to their data sources, so each test keeps
 * the sources as locals that outlive the call.
 */
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "platform/report/TableReport.h"
#include "testing/OnScreen.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

// With the variable unset, the path is taken from the working directory.
QString sourceFile(const QString &relative)
{
    return QDir(qEnvironmentVariable("RAVELO_SOURCE_DIR")).filePath(relative);
}

// pdftotext of one page; empty when the tool is missing.
QString pdfPageText(const QString &pdf, int page)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // Equal -f and -l limit the output to one page, and the final "-" sends it to standard output.
    // Standard error is kept apart so that it can be checked by itself.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                          QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    // The rewritten file must read without complaint.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), QString());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page's text as pdftotext reads it, compared as drawn.
class PdfText {
public:
    explicit PdfText(const QString &text) : m_text(text) {}
    bool contains(const QString &needle) const { return m_text.contains(needle); }
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Reads the number after "Pages:" in what pdfinfo prints; -1 when there is no such line, as when
// the tool did not run.
int pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Three digits with leading zeros keep one name from being part of another. Without them 苹果1 would
// be found inside 苹果10, and the checks that a neighbouring line is absent would fail.
QString goodsName(int i)
{
    return QStringLiteral("苹果%1").arg(i, 3, 10, QLatin1Char('0'));
}

// A single row, as a document header has. The test below looks for its customer and checker in the
// printed text.
MemorySource documentHeader()
{
    return MemorySource({QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("DWMC"), QStringLiteral("BMMC"),
                         QStringLiteral("BZ"), QStringLiteral("JBRMC"), QStringLiteral("ZDR"), QStringLiteral("SHR")},
                        {{QStringLiteral("XSD0001"), QDateTime(QDate(2026, 3, 8), QTime(9, 30)), QStringLiteral("华联超市"),
                          QStringLiteral("门店一部"), QString(), QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")}});
}

MemorySource documentLines(int n)
{
    MemorySource lines({QStringLiteral("SPBM"), QStringLiteral("SPMC"), QStringLiteral("SX01"), QStringLiteral("JLDW"),
                        QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("JE")});
    // Quantities run 2, 3, 4, 5, 1 and repeat, at a price of 2.5, so every five lines add 15 to
    // the quantity and 37.5 to the amount.
    for (int i = 1; i <= n; ++i)
        lines.append({QStringLiteral("SP%1").arg(i, 4, 10, QLatin1Char('0')), goodsName(i), QStringLiteral("红富士"),
                      QStringLiteral("箱"), double(i % 5 + 1), 2.5, 2.5 * (i % 5 + 1)});
    return lines;
}

bool pdfToolsPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

} // namespace

// The shipped document format with a header, 200 lines and totals: the page
// count follows from the band heights, every page repeats the column titles
// and the page footer, and the lines fall on the pages in order.
TEST(ReportPdf, DocumentOfTwoHundredLinesPagesWithChineseText)
{
    if (!pdfToolsPresent())
        GTEST_SKIP() << "pdftotext/pdfinfo (poppler-utils) not installed";
    const Template t = Template::load(sourceFile(QStringLiteral("resources/PrintFormatDJ/单据.rpt")));
    const MemorySource header = documentHeader();
    const MemorySource lines = documentLines(200);
    RenderInput in;
    in.header = &header;
    in.lines = &lines;
    // Answers only the two names that the data does not hold; nullopt leaves any other name to the
    // fields.
    in.variable = [](const QString &name, int) -> std::optional<QString> {
        if (name == QLatin1String("TITLE"))
            return QStringLiteral("演示公司销售出库单");
        if (name == QLatin1String("DXJE"))
            return QStringLiteral("合计：壹仟伍佰元整 ￥1500.00");
        return std::nullopt;
    };
    const Document doc = render(t, in);

    // Usable 277 mm less the 8 mm footer; title 31 + column titles 8 on page 1.
    const int firstPage = int((277 - 8 - 31 - 8) / 7);
    // Lines are 7 mm high: 230 / 7 gives 32 lines on the first page and 261 / 7 gives 37 on the
    // later ones.
    const int laterPage = int((277 - 8 - 8) / 7);
    std::vector<std::pair<int, int>> ranges; // first and last line of each page
    // An empty list marks the first page with its smaller room. The 200 lines fall into 1-32,
    // 33-69, 70-106, 107-143, 144-180 and 181-200. The 20 lines of the sixth page leave enough
    // space for the totals, so they need no page of their own.
    for (int first = 1; first <= 200;) {
        const int last = std::min(200, first + (ranges.empty() ? firstPage : laterPage) - 1);
        ranges.push_back({first, last});
        first = last + 1;
    }
    // Asserted rather than expected, because the loop below indexes the ranges by page.
    ASSERT_EQ(doc.pageCount(), int(ranges.size()));

    QTemporaryDir dir;
    // The directory and the file vanish with dir at the end of the test. The Chinese file name has
    // to pass through writePdf and both tools.
    const QString pdf = dir.filePath(QStringLiteral("单据.pdf"));
    writePdf(doc, pdf);
    ASSERT_EQ(pdfPages(pdf), int(ranges.size()));
    const int pages = int(ranges.size());
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const PdfText text(pdfPageText(pdf, p));
        EXPECT_TRUE(text.contains(QStringLiteral("商品名称"))) << "column titles repeat";
        EXPECT_TRUE(text.contains(QStringLiteral("第%1页 共%2页").arg(p).arg(pages)));
        // Comparing with p == 1 checks two things at once: the title is on the first page and on
        // no other.
        EXPECT_EQ(text.contains(QStringLiteral("演示公司销售出库单")), p == 1);
        EXPECT_EQ(text.contains(QStringLiteral("往来单位：华联超市")), p == 1);
        const auto [first, last] = ranges[p - 1];
        EXPECT_TRUE(text.contains(goodsName(first)));
        EXPECT_TRUE(text.contains(goodsName(last)));
        // The lines next to the range must be missing, which shows that none is printed twice or a
        // page too early.
        if (first > 1) {
            EXPECT_FALSE(text.contains(goodsName(first - 1)));
        }
        if (last < 200) {
            EXPECT_FALSE(text.contains(goodsName(last + 1)));
        }
        // The summary closes the report, so its text may appear on the last page only.
        EXPECT_EQ(text.contains(QStringLiteral("合计：壹仟伍佰元整")), p == pages);
    }
    // Quantities 1..5 repeat: 40 of each over 200 lines.
    const PdfText lastPage(pdfPageText(pdf, pages));
    // 40 * (1 + 2 + 3 + 4 + 5) = 600 pieces, and 600 * 2.5 = 1500.00.
    EXPECT_TRUE(lastPage.contains(QStringLiteral("600"))) << lastPage.text().toStdString();
    EXPECT_TRUE(lastPage.contains(QStringLiteral("1500.00")));
    EXPECT_TRUE(lastPage.contains(QStringLiteral("审核人：王五")));
}

// The text layer names what was drawn: ideographs whose glyphs radicals
// share, digits after Latin letters, letter pairs a font could join, blanks;
// in the page font and in a font that falls back for Chinese.
TEST(ReportPdf, TextLayerReadsBackAsDrawn)
{
    if (!pdfToolsPresent())
        GTEST_SKIP() << "pdftotext/pdfinfo (poppler-utils) not installed";
    const QStringList texts = {QStringLiteral("XSD20261227-0001"), QStringLiteral("纸张A4 日期 门店 第1页 长见角"),
                               QStringLiteral("office fine 2026-12-27"), QStringLiteral("苹果 12.50 ￥36.00")};
    for (const QString &font : {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("宋体")}) {
        SCOPED_TRACE(font.toStdString());
        // The page is put together by hand, without template or layout, so that only the writing
        // of the PDF is tested.
        Document doc;
        doc.pages.emplace_back();
        double y = 10;
        for (const QString &t : texts) {
            PageItem i;
            i.text = t;
            i.fontName = font;
            i.fontSize = 11;
            // Boxes of 8 mm set 10 mm apart do not overlap, which lets pdftotext return each text
            // on a line of its own.
            i.rect = QRectF(10, y, 190, 8);
            doc.pages.back().items.push_back(i);
            y += 10;
        }
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
        writePdf(doc, pdf);
        const QString text = pdfPageText(pdf, 1);
        for (const QString &t : texts)
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << " in " << text.toStdString();
        // Blanks have to come back as blanks, not as tabs.
        EXPECT_FALSE(text.contains(QLatin1Char('\t')));
    }
}

// The print preview asks for more than a 900-pixel screen holds: shown
// through the dialog layer it fits, its buttons on the screen.
TEST(ReportPreview, FitsItsScreenWithEveryButtonOnIt)
{
    // One empty page is enough, since the window's size and buttons are tested and not what it
    // paints.
    Document doc;
    doc.pages.emplace_back();
    PreviewWindow w(doc, QStringLiteral("预览"));
    rtest::expectShownOnScreen(w);
}

namespace {
// A text with its expected expansion, both in UTF-8 and therefore decoded with fromUtf8 before
// use.
struct ExprCase {
    const char *text;
    const char *expected;
};
} // namespace

class ExpressionTest : public ::testing::TestWithParam<ExprCase> {};

TEST_P(ExpressionTest, Expands)
{
    // Header and lines both have an ID field, with different values, so the cases can tell which
    // source answered.
    const MemorySource header({QStringLiteral("ID"), QStringLiteral("ZJE"), QStringLiteral("RQ")},
                              {{QStringLiteral("XSD01"), 12.5, QStringLiteral("2026-03-08 09:30:00")}});
    const MemorySource lines({QStringLiteral("SPMC"), QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("ID")},
                             {{QStringLiteral("苹果"), 2.0, 2.675, QStringLiteral("L1")},
                              {QStringLiteral("梨"), 3.0, 10.0, QStringLiteral("L2")}});
    EvalContext c;
    c.header = &header;
    c.lines = &lines;
    // The current line is the first one, while the scope, whose end is exclusive, spans both.
    // Plain fields therefore read 2.675 for JE, and SUM(JE) gives 2.675 + 10 = 12.675.
    c.row = 0;
    c.scopeBegin = 0;
    c.scopeEnd = 2;
    c.page = 3;
    // A qualified name arrives whole, quotes included. Returning nullopt for SPMC sends the lookup
    // on to the field of that name, and ROWVAR shows that the row number is handed over.
    c.variable = [](const QString &name, int row) -> std::optional<QString> {
        if (name == QLatin1String("TITLE"))
            return QStringLiteral("演示");
        if (name == QLatin1String("BM_WLDW.\"DH\""))
            return QStringLiteral("5551234");
        if (name == QLatin1String("SPMC"))
            return std::nullopt;
        if (name == QLatin1String("ROWVAR"))
            return QString::number(row);
        return std::nullopt;
    };
    Evaluator e;
    EXPECT_EQ(e.expand(QString::fromUtf8(GetParam().text), c), QString::fromUtf8(GetParam().expected));
}

// An unqualified name found in both sources takes the line's value: [ID] gives L1. As a double
// 2.675 lies slightly below its written value, yet it must print as 2.68. A qualified name that
// nobody knows expands to nothing, while a bracket that is unclosed, malformed or calls an unknown
// function stays as typed. A doubled opening bracket prints one bracket. LINE# counts from 1, so
// row 0 gives 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionTest,
    ::testing::Values(ExprCase{"[SPMC] x [SL]", "苹果 x 2"}, ExprCase{"[SQL_MX.\"SPMC\"]", "苹果"},
                      ExprCase{"[SQL_ZB.\"ID\"]/[SQL_MX.\"ID\"]/[ID]", "XSD01/L1/L1"},
                      ExprCase{"[TITLE]单", "演示单"}, ExprCase{"[BM_WLDW.\"DH\"]", "5551234"},
                      ExprCase{"[BM_SP.\"HWBH\"]", ""}, ExprCase{"[ROWVAR]", "0"},
                      ExprCase{"[SUM(JE)]", "12.675"}, ExprCase{"[FORMAT(SUM(JE),'0.00')]", "12.68"},
                      ExprCase{"[FORMAT(JE,'0.00')]", "2.68"}, ExprCase{"[FORMAT(12345.5,'#,##0.00')]", "12,345.50"},
                      ExprCase{"[COUNT()]", "2"}, ExprCase{"[AVG(SL)]", "2.5"}, ExprCase{"[MAX(SL)-MIN(SL)]", "1"},
                      ExprCase{"[SL*(ZJE+1)/2]", "13.5"}, ExprCase{"[-SL]", "-2"},
                      ExprCase{"[FORMAT(RQ,'yyyy-MM-dd')]", "2026-03-08"}, ExprCase{"第[PAGE#]页", "第3页"},
                      ExprCase{"[LINE#]", "1"}, ExprCase{"['a'+SPMC]", "a苹果"},
                      ExprCase{"[ROUND(2.345,2)]", "2.35"}, ExprCase{"name [oops", "name [oops"},
                      ExprCase{"[1 +] kept", "[1 +] kept"}, ExprCase{"商品[[苹果] [[PAGE#]", "商品[苹果] [PAGE#]"},
                      ExprCase{"[SYSTEM('rm')]", "[SYSTEM('rm')]"}));

// Group footers total their own group; fixed lines per page break pages
// before the band would; the page footer totals the lines of its page.
TEST(ReportLayout, GroupTotalsAndFixedLinesPerPage)
{
    Template t;
    // Each band is filled before the next one is added, since ensureBand may move the bands
    // already there.
    Band &gh = t.ensureBand(BandKind::GroupHeader);
    gh.groupBy = QStringLiteral("LB");
    gh.objects.push_back(Object{ObjectKind::Text, {}, 0, 0, 50, 6, QStringLiteral("类别[LB]")});
    t.ensureBand(BandKind::Detail).objects.push_back(Object{ObjectKind::Text, {}, 0, 0, 50, 6, QStringLiteral("[MC]")});
    Band &gf = t.ensureBand(BandKind::GroupFooter);
    gf.groupBy = QStringLiteral("LB");
    gf.objects.push_back(Object{ObjectKind::Text, {}, 0, 0, 50, 6, QStringLiteral("小计[SUM(JE)]")});
    t.ensureBand(BandKind::PageFooter).objects.push_back(Object{ObjectKind::Text, {}, 0, 0, 50, 6, QStringLiteral("本页[SUM(JE)]")});
    t.ensureBand(BandKind::Summary).objects.push_back(Object{ObjectKind::Text, {}, 0, 0, 50, 6, QStringLiteral("总计[SUM(JE)]")});
    // The text form keeps every band and object.
    t = Template::parse(t.toText());

    // The amounts are powers of two, so every sum tells exactly which lines went into it: 3 is a1
    // and a2, 28 is the whole of group B, 12 is b1 and b2.
    MemorySource lines({QStringLiteral("LB"), QStringLiteral("MC"), QStringLiteral("JE")},
                       {{QStringLiteral("A"), QStringLiteral("a1"), 1.0}, {QStringLiteral("A"), QStringLiteral("a2"), 2.0},
                        {QStringLiteral("B"), QStringLiteral("b1"), 4.0}, {QStringLiteral("B"), QStringLiteral("b2"), 8.0},
                        {QStringLiteral("B"), QStringLiteral("b3"), 16.0}});
    RenderInput in;
    in.lines = &lines;
    // Takes the place of the template's 0. By height alone all these bands, 8 mm each, would fit
    // on one page.
    in.rowsPerPage = 2;
    const Document doc = render(t, in);
    ASSERT_EQ(doc.pageCount(), 3);
    // Only detail lines count towards the two per page: the footer of group A and the header of
    // group B still follow on the full page. The page total covers a1 and a2 alone.
    EXPECT_EQ(doc.pages[0].text(), QStringLiteral("类别A\na1\na2\n小计3\n类别B\n本页3"));
    // The group goes on without a second header. Its footer on the next page still totals all
    // three lines, 28, while the page footers split them into 12 and 16.
    EXPECT_EQ(doc.pages[1].text(), QStringLiteral("b1\nb2\n本页12"));
    EXPECT_EQ(doc.pages[2].text(), QStringLiteral("b3\n小计28\n总计31\n本页16"));
}

TEST(ReportLayout, LabelsSideBySideFillRowsThenPages)
{
    Template t;
    t.page.columns = 3; // usable width 190: columns 63.33 apart
    t.ensureBand(BandKind::Detail).height = 100; // two rows on a page of 277
    t.band(BandKind::Detail)->objects.push_back(Object{ObjectKind::Text, {}, 1, 2, 50, 6, QStringLiteral("[MC]")});
    t.ensureBand(BandKind::Summary).objects.push_back(Object{ObjectKind::Text, {}, 0, 0, 50, 6, QStringLiteral("共[COUNT(MC)]张")});
    t = Template::parse(t.toText());
    // The column count is written to the text only when above 1, so this confirms that it survived
    // the round trip.
    ASSERT_EQ(t.page.columns, 3);

    QList<QVariantList> rows;
    // Three columns in two rows make six labels a page, so eight labels leave two for the second
    // page.
    for (int i = 1; i <= 8; ++i)
        rows.push_back({QStringLiteral("L%1").arg(i)});
    MemorySource lines({QStringLiteral("MC")}, rows);
    RenderInput in;
    in.lines = &lines;
    const Document doc = render(t, in);
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(doc.pages[0].text(), QStringLiteral("L1\nL2\nL3\nL4\nL5\nL6"));
    EXPECT_EQ(doc.pages[1].text(), QStringLiteral("L7\nL8\n共8张"));
    // Expected corners in millimetres from the paper's edge. The first label is at margin 10 plus
    // its offset in the band, so 11 and 12; the next column is 190 / 3 further right and the next
    // row 100 further down. Item 2 of the second page is the summary, which starts at the left
    // margin below the full height of the row: 10 + 100 = 110.
    const struct {
        int page, item;
        double x, y;
    } at[] = {{0, 0, 11, 12}, {0, 1, 11 + 190.0 / 3, 12}, {0, 2, 11 + 380.0 / 3, 12}, {0, 3, 11, 112},
              {1, 1, 11 + 190.0 / 3, 12}, {1, 2, 10, 110}}; // the summary below the row left part-filled
    for (const auto &a : at) {
        const QRectF r = doc.pages[std::size_t(a.page)].items.at(std::size_t(a.item)).rect;
        // The column step of 190 / 3 is not exact in binary, hence the small tolerance.
        EXPECT_NEAR(r.x(), a.x, 1e-6) << a.page << "/" << a.item;
        EXPECT_NEAR(r.y(), a.y, 1e-6) << a.page << "/" << a.item;
    }
}

TEST(ReportTemplate, BrokenFilesAreRefusedWithAReason)
{
    // In turn: no JSON at all, a root that is not an object, an unknown band kind, and a paper
    // only 5 mm wide.
    for (const char *text : {"", "[1,2]", "{\"bands\":[{\"kind\":\"Nonsense\"}]}", "{\"page\":{\"width\":5}}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Template::parse(QByteArray(text)), std::runtime_error);
    }
    // The extension counts in any case, and folders or Chinese names before it make no difference.
    EXPECT_TRUE(isReportFile(QStringLiteral("a/销售出库单.RPT")));
    EXPECT_TRUE(isReportFile(QStringLiteral("old.frf")));
    EXPECT_TRUE(isReportFile(QStringLiteral("old.rmf")));
    EXPECT_FALSE(isReportFile(QStringLiteral("小票.qvf")));
}

// A printed table: a two-level title shares its upper cell with the
// neighbours of the same upper title, every title, date and amount fits
// its cell whole, and numbers print with their column's places; a table
// wider than the paper is printed smaller rather than cut.
TEST(ReportTable, TitlesAndValuesPrintWholeWithTheirPlaces)
{
    // First the six basic columns, then twenty, where tableTemplate has to shrink the font and the
    // widths to stay on the paper.
    for (const int extra : {0, 14}) {
        SCOPED_TRACE(extra);
        QStringList fields = {QStringLiteral("SPMC"), QStringLiteral("RQ"), QStringLiteral("XSSL"), QStringLiteral("XSJE"),
                              QStringLiteral("THSL"), QStringLiteral("MC")};
        QStringList labels = {QStringLiteral("商品名称"), QStringLiteral("日期"), QStringLiteral("销售出库|数量"),
                              QStringLiteral("销售出库|金额"), QStringLiteral("销售退货|数量"), QStringLiteral("名次")};
        using K = FieldFormat::Kind;
        // One format per field, in field order. The two Unknown columns are judged by their
        // values: the date is a string and becomes text, the rank is an int and prints without a
        // pattern.
        std::vector<FieldFormat> formats = {{K::Text}, {K::Unknown}, {K::Decimal, 2}, {K::Decimal, 2}, {K::Decimal, 3}, {K::Unknown}};
        QVariantList row = {QStringLiteral("红富士苹果"), QStringLiteral("2026-12-27"), 36, 1234567.5, 2.5, 1};
        for (int i = 0; i < extra; ++i) {
            fields << QStringLiteral("X%1").arg(i);
            // All the extra columns share one upper title, so they must end up under a single
            // cell.
            labels << QStringLiteral("附加金额|第%1列").arg(i);
            formats.push_back({K::Decimal, 2});
            row << 88888.25;
        }
        MemorySource src(fields, {row});
        src.setLabels(labels);
        src.setFormats(formats);
        TableOptions o;
        o.title = QStringLiteral("商品销售汇总");
        // The same source shapes the template and supplies the lines. The -1 leaves the number of
        // rows per page to the template.
        const Document doc = render(tableTemplate(src, o), RenderInput{nullptr, &src, {}, -1});
        ASSERT_EQ(doc.pageCount(), 1);
        QImage device(8, 8, QImage::Format_RGB32);
        device.setDotsPerMeterX(10000);
        QStringList texts;
        for (const PageItem &i : doc.pages[0].items) {
            if (i.kind != ObjectKind::Text || i.text.isEmpty())
                continue;
            texts << i.text;
            // Only table cells have a frame; the caption and the page number are listed but not
            // measured.
            if (!i.frame)
                continue;
            const double mm = QFontMetricsF(itemFont(i), &device).horizontalAdvance(i.text) / 10.0;
            EXPECT_LE(mm, i.rect.width() - 1.6) << i.text.toStdString();
            // The right margin is 10 mm; the missing hundredth allows for rounding when the widths
            // are added up.
            EXPECT_LE(i.rect.right(), doc.width - 9.99) << i.text.toStdString();
        }
        // Whole texts are counted, not parts of them. Two columns share 销售出库 but it prints once,
        // while 数量 stands under both upper titles and prints twice.
        EXPECT_EQ(texts.count(QStringLiteral("销售出库")), 1);
        EXPECT_EQ(texts.count(QStringLiteral("销售退货")), 1);
        EXPECT_EQ(texts.count(QStringLiteral("数量")), 2);
        // The places come from the column and not from the value: 36 prints as 36.00 and 2.5 as
        // 2.500, while the rank stays 1.
        for (const char *value : {"红富士苹果", "2026-12-27", "36.00", "1234567.50", "2.500", "1"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(value))) << value << " in " << texts.join(u'/').toStdString();
        // The narrowed table must still print its amounts in full and join the fourteen upper
        // titles into one.
        if (extra) {
            EXPECT_TRUE(texts.contains(QStringLiteral("88888.25")));
            EXPECT_EQ(texts.count(QStringLiteral("附加金额")), 1);
        }
    }
}
