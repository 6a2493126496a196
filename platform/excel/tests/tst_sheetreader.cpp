// Reading sheets for import: headers, values by type, sheets by name, both
// string storages of .xlsx, the XML forms other writers use, and files that
// are no workbook or whose parts are broken.
#include "platform/excel/SheetReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

// Writes a book of two sheets. With `constantMemory` the library puts strings inline in the sheet,
// without it into the shared table, so one content covers both storages. In that mode a row is
// flushed once a later row begins, so cells must be written in row order.
QString writeBook(const QString &path, bool constantMemory)
{
    // Zeroed first, so that the options not set here keep the library's defaults.
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    // A different sheet comes first, so a read without a name can be told from one that asks for
    // "Sheet1".
    lxw_worksheet *first = workbook_add_worksheet(book, "价格");
    worksheet_write_string(first, 0, 0, "x", nullptr);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    // The blanks around the first header are there to be trimmed: the tests expect "编码".
    const char *headers[] = {" 编码 ", "名称", "定价", "条码"};
    for (int c = 0; c < 4; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c], nullptr);
    worksheet_write_string(sheet, 1, 0, "A01", nullptr);
    worksheet_write_string(sheet, 1, 1, "红苹果", nullptr);
    worksheet_write_number(sheet, 1, 2, 12.5, nullptr);
    // Thirteen digits stored as a number; its text must come back in full and not in exponent
    // form.
    worksheet_write_number(sheet, 1, 3, 6901234567892.0, nullptr);
    worksheet_write_string(sheet, 2, 0, "A02", nullptr);
    // B3 left empty, D3 the empty text; a far column past the headers is cut off.
    worksheet_write_number(sheet, 2, 2, 3, nullptr);
    // A formula whose result is the empty text: the cell has a value, unlike B3, which has no cell
    // at all.
    worksheet_write_formula_str(sheet, 2, 3, "=\"\"", nullptr, "");
    worksheet_write_string(sheet, 2, 9, "ignored", nullptr);
    // Closing writes the file and frees the book, so the sheet pointers must not be used after it.
    workbook_close(book);
    return path;
}

// A workbook of one sheet written part by part, as other programs write them.
QString writeParts(const QString &path, const QByteArray &sheet, const QByteArray &shared)
{
    // The sheet name holds an entity, so an attribute value has to be resolved as well as cell
    // text. The r:id leads to the sheet's path through the relationships part below.
    const QByteArray book = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                            "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"R&amp;D\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const std::pair<const char *, const QByteArray *> parts[] = {
        {"xl/workbook.xml", &book}, {"xl/_rels/workbook.xml.rels", &rels}, {"xl/worksheets/sheet1.xml", &sheet}, {"xl/sharedStrings.xml", &shared}};
    int err = 0;
    // Truncating lets a caller write the same path again and again without parts of the former
    // archive staying in it.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // With a last argument of 0 libzip neither copies nor frees the buffer, and it reads the bytes
    // only in zip_close(). All four byte arrays must therefore live until then, which is why the
    // table holds pointers to them.
    for (const auto &[name, data] : parts)
        zip_file_add(z, name, zip_source_buffer(z, data->constData(), zip_uint64_t(data->size()), 0), ZIP_FL_OVERWRITE);
    zip_close(z);
    return path;
}

// Two strings, with every element prefixed. The second is split into two formatted runs, the last
// ending in a blank that must survive, and is followed by a phonetic run. Index 1 must read as
// "红苹果 ", without the "hong".
const QByteArray kShared = "<?xml version=\"1.0\"?>\n<x:sst xmlns:x=\"urn:main\" uniqueCount=\"2\">"
                           "<x:si><x:t>编码</x:t></x:si>"
                           "<x:si><x:r><x:rPr><x:b/></x:rPr><x:t>红</x:t></x:r><x:r><x:t xml:space=\"preserve\">苹果 </x:t></x:r>"
                           "<x:rPh sb=\"0\" eb=\"1\"><x:t>hong</x:t></x:rPh><x:phoneticPr fontId=\"1\"/></x:si></x:sst>";

} // namespace

// One sheet written by hand carries all these forms at once, and the expected table below is
// compared cell by cell in value and in type.
TEST(SheetReader, ReadsTheXmlFormsOfOtherWriters)
{
    // Prefixed names, rich text and phonetic runs, entities and character
    // references, CDATA, comments, line ends, self-closed and unnumbered cells.
    const QByteArray sheet =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- written by hand -->\r\n<x:worksheet xmlns:x=\"urn:main\"><x:sheetData>"
        "<x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c><x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>名称</x:t></x:is></x:c>"
        "<x:c r=\"C1\" t='inlineStr'><x:is><x:t>定价</x:t></x:is></x:c></x:row>"
        "<x:row r=\"2\"><x:c r=\"A2\" t=\"s\"><x:v>1</x:v></x:c>"
        "<x:c r=\"B2\" t=\"inlineStr\"><x:is><x:t>A&amp;B &lt;1&gt; &#x4E2D;&#25991;&quot;&apos;</x:t></x:is></x:c>"
        "<x:c r=\"C2\"><x:v>-12.50</x:v></x:c></x:row>"
        "<x:row r=\"4\" spans=\"1:3\"><x:c r=\"A4\" s=\"1\"/><x:c t=\"str\"><x:v><![CDATA[x<y&z]]></x:v></x:c>"
        "<x:c t=\"b\"><x:v>1</x:v></x:c></x:row>"
        "<x:row r=\"5\"><x:c r=\"A5\" t=\"inlineStr\"><x:is><x:t>一\r\n二\r三</x:t></x:is></x:c>"
        "<x:c r=\"C5\"><x:v>6.9E+12</x:v></x:c></x:row>"
        "</x:sheetData></x:worksheet>\n";
    QTemporaryDir dir;
    const excel::SheetReader reader(writeParts(dir.filePath(QStringLiteral("p.xlsx")), sheet, kShared));
    // The name stands in the workbook part as "R&amp;D".
    EXPECT_EQ(reader.sheetNames(), QStringList{QStringLiteral("R&D")});
    const excel::SheetData data = reader.read();
    EXPECT_EQ(data.headers, (QStringList{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("定价")}));
    ASSERT_EQ(data.rows.size(), 4u);
    // Sheet row 1 gives the headers and row 3 is absent from the XML, yet it counts: rows 2 to 5
    // make four data rows, the second all null. In row 4 the cells without a reference follow A4
    // as columns B and C. -12.50 stays a double, while 6.9E+12 is whole and becomes an integer.
    // Both "\r\n" and a lone "\r" end as "\n".
    const QVariantList expected[] = {
        {QStringLiteral("红苹果 "), QStringLiteral("A&B <1> 中文\"'"), -12.5},
        {QVariant(), QVariant(), QVariant()},
        {QVariant(), QStringLiteral("x<y&z"), true},
        {QStringLiteral("一\n二\n三"), QVariant(), qlonglong(6900000000000)},
    };
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 3; ++col) {
            const QVariant &got = data.rows[std::size_t(r)].at(col);
            EXPECT_EQ(got, expected[r].at(col)) << "row " << r << " column " << col << ": " << got.toString().toStdString();
            // Comparing variants can convert between number types, so an integer read as a double
            // would pass the check above; the type id tells them apart.
            EXPECT_EQ(got.typeId(), expected[r].at(col).typeId()) << "row " << r << " column " << col;
        }
}

// Only the sheet part is broken in the table's cases, so the constructor has to succeed and the
// error has to come from read(). A constructor that threw would end the test, since it stands
// outside EXPECT_THROW.
TEST(SheetReader, BrokenXmlInAPartIsAReadError)
{
    const QByteArray cell = "<c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c>";
    // The label is printed when a case fails to throw. "&nbsp;" counts as unknown because XML
    // itself predefines only amp, lt, gt, quot and apos.
    const std::pair<const char *, QByteArray> cases[] = {
        {"sheet cut short", "<worksheet><sheetData><row r=\"1\">" + cell + "</row></sheetData>"},
        {"cut inside a tag", "<worksheet><sheetData><row r=\"1\""},
        {"end tag of another element", "<worksheet><sheetData><row r=\"1\">" + cell + "</sheetData></row></worksheet>"},
        {"unknown entity", "<worksheet><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row></worksheet>"},
        {"unquoted attribute", "<worksheet><row r=1>" + cell + "</row></worksheet>"},
        {"comment left open", "<worksheet><!-- note </worksheet>"},
        {"two roots", "<worksheet/><worksheet/>"},
        {"empty part", ""},
    };
    QTemporaryDir dir;
    for (const auto &[what, xml] : cases) {
        // Each round writes over the same file; the reader of the round before is gone by then, as
        // it lives only in the loop body.
        const excel::SheetReader reader(writeParts(dir.filePath(QStringLiteral("b.xlsx")), xml, kShared));
        EXPECT_THROW(reader.read(), excel::ReadError) << what;
    }
    // Broken shared strings stop the workbook from opening.
    EXPECT_THROW(excel::SheetReader(writeParts(dir.filePath(QStringLiteral("s.xlsx")), "<worksheet/>", "<sst><si><t>x</si></sst>")),
                 excel::ReadError);
}

// The same expectations run on both files, so the way strings are stored must not show in the
// result.
TEST(SheetReader, ReadsHeadersAndTypedValuesWithEitherStringStorage)
{
    QTemporaryDir dir;
    for (bool constantMemory : {false, true}) {
        SCOPED_TRACE(constantMemory ? "inline strings" : "shared strings");
        const QString file = writeBook(dir.filePath(QStringLiteral("b%1.xlsx").arg(constantMemory)), constantMemory);
        excel::SheetReader reader(file);
        EXPECT_EQ(reader.sheetNames(), (QStringList{QStringLiteral("价格"), QStringLiteral("Sheet1")}));
        // Asks for the second sheet by name; the nameless read further down must give the first
        // one, whose only header is "x".
        const excel::SheetData data = reader.read(QStringLiteral("Sheet1"));
        EXPECT_EQ(data.headers, (QStringList{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("定价"), QStringLiteral("条码")}));
        ASSERT_EQ(data.rows.size(), 2u);
        EXPECT_EQ(data.rows[0].value(1).toString(), QStringLiteral("红苹果"));
        EXPECT_DOUBLE_EQ(data.rows[0].value(2).toDouble(), 12.5);
        EXPECT_EQ(data.rows[0].value(3).toString(), QStringLiteral("6901234567892"));
        // B3 has no cell and must be a null variant. D3 holds an empty text and must be a variant
        // that is not null, with a string that is empty but not null either. Code that imports the
        // rows can so tell "not given" from "given as empty".
        EXPECT_TRUE(data.rows[1].value(1).isNull());
        EXPECT_FALSE(data.rows[1].value(3).isNull());
        EXPECT_TRUE(data.rows[1].value(3).toString().isEmpty());
        EXPECT_FALSE(data.rows[1].value(3).toString().isNull());
        EXPECT_EQ(data.rows[1].value(2).toString(), QStringLiteral("3"));
        // The row is as wide as the four headers, although the sheet has a cell at column index 9.
        EXPECT_EQ(data.rows[1].size(), 4);
        EXPECT_EQ(data.column(QStringLiteral("定价")), 2);
        // Data row 1 is the third row of the sheet: the count there starts at 1 and the headers
        // take the first row.
        EXPECT_EQ(data.rowNumber(1), 3);
        EXPECT_EQ(reader.read().headers, QStringList{QStringLiteral("x")});
        EXPECT_THROW(reader.read(QStringLiteral("Sheet9")), excel::ReadError);
    }
}

// Covers a file of plain text named like a workbook and a path where nothing exists. Both must
// throw a ReadError that carries a text.
TEST(SheetReader, FilesThatAreNoWorkbookAreReportedWithAReason)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("a.xls"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook at all");
    // Closed before the reader opens it, so the bytes are on disk and not in QFile's buffer.
    f.close();
    for (const QString &file : {text, dir.filePath(QStringLiteral("missing.xlsx"))}) {
        try {
            excel::SheetReader reader(file);
            // Reached only when the constructor accepted the file. An exception of another type
            // passes the handler below and fails the test too.
            ADD_FAILURE() << "opened " << file.toStdString();
        } catch (const excel::ReadError &e) {
            EXPECT_FALSE(e.text().isEmpty());
        }
    }
}

TEST(SheetReader, ColumnOfReference)
{
    // The letters are a number in base 26 with A as 1, less one for a column counted from 0. "AA"
    // gives 1*26 + 1 - 1 = 26 and "ab" gives 1*26 + 2 - 1 = 27, whatever the case. A reference
    // without letters gives -1.
    const std::pair<const char *, int> cases[] = {{"A1", 0}, {"Z9", 25}, {"AA2", 26}, {"ab10", 27}, {"12", -1}};
    for (const auto &[ref, col] : cases)
        EXPECT_EQ(excel::columnOfReference(QString::fromLatin1(ref)), col) << ref;
}

// A number shown as a date by its cell's format is that date; other
// numbers and texts stay as they are.
TEST(SheetReader, DateCellsByTheirNumberFormatBecomeDates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dates.xlsx"));
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(book, "Sheet1");
    worksheet_write_string(ws, 0, 0, "日期", nullptr);
    struct Cell {
        const char *format; // number format code; null: built-in index 14; "": none
        double value;
        QVariant read;
    };
    // The whole part of a serial is the day and the fraction the time: 46361.375 is 2026-12-05
    // plus 0.375 * 24 = 9 hours. The last five formats must not make dates: the letters in "E+00",
    // in quoted "day" and in [Red] are no date fields, while the bracketed [h] is one. Numbers
    // that stay numbers come back as integers when whole, so only 12.5 is a double.
    const Cell cells[] = {
        {"yyyy-mm-dd", 46361, QDateTime(QDate(2026, 12, 5), QTime(0, 0))},
        {nullptr, 46361, QDateTime(QDate(2026, 12, 5), QTime(0, 0))},
        {"m/d/yy h:mm", 46361.375, QDateTime(QDate(2026, 12, 5), QTime(9, 0))},
        {"yyyy\"年\"m\"月\"d\"日\"", 45658, QDateTime(QDate(2025, 1, 1), QTime(0, 0))},
        {"[$-804]yyyy年m月d日;@", 61, QDateTime(QDate(1900, 3, 1), QTime(0, 0))},
        {"[h]:mm:ss", 1.5, QDateTime(QDate(1900, 1, 1), QTime(12, 0))},
        {"0.00", 46361, qlonglong(46361)},
        {"0.00E+00", 12.5, 12.5},
        {"\"day\"0", 7, qlonglong(7)},
        {"[Red]0.00", 3, qlonglong(3)},
        {"", 46361, qlonglong(46361)},
    };
    // Row 0 holds the header.
    int row = 1;
    for (const Cell &c : cells) {
        // Left null for the empty code, so the cell is written without a format of its own.
        lxw_format *f = nullptr;
        if (!c.format) {
            f = workbook_add_format(book);
            format_set_num_format_index(f, 14);
        } else if (*c.format) {
            f = workbook_add_format(book);
            format_set_num_format(f, c.format);
        }
        worksheet_write_number(ws, lxw_row_t(row++), 0, c.value, f);
    }
    // A text that looks like a date, in a cell without a format, must stay a string.
    worksheet_write_string(ws, lxw_row_t(row++), 0, "2026-12-05", nullptr);
    workbook_close(book);
    const excel::SheetData data = excel::SheetReader(path).read();
    // One row more than the table: the text row written last.
    ASSERT_EQ(data.rows.size(), std::size(cells) + 1);
    for (std::size_t i = 0; i < std::size(cells); ++i) {
        const QVariant v = data.rows[i].value(0);
        // The type is checked on its own, so that a date, an integer and a double cannot pass for
        // one another.
        EXPECT_EQ(v.typeId(), cells[i].read.typeId()) << (cells[i].format ? cells[i].format : "14");
        EXPECT_EQ(v, cells[i].read) << (cells[i].format ? cells[i].format : "14");
    }
    EXPECT_EQ(data.rows.back().value(0), QVariant(QStringLiteral("2026-12-05")));
}

// Checks the helper functions directly, without a workbook, on the edges of their input.
TEST(SheetReader, DateFormatsSerialsAndDateTexts)
{
    // With an empty code only the id can decide; the entries with id 164 are decided by their
    // code. "\\d0" has an escaped d, which is literal text, and [Red] holds a d that is a colour
    // name, so neither is a date. "[ss]" counts seconds and is one.
    const struct {
        int id;
        const char *code;
        bool date;
    } formats[] = {{14, "", true},       {22, "", true},          {31, "", true},       {1, "", false},
                   {164, "General", false}, {164, "0.00%", false}, {164, "dd/mm", true}, {164, "\\d0", false},
                   {164, "[ss]", true},  {164, "0;[Red]-0", false}, {164, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", false}};
    for (const auto &f : formats)
        EXPECT_EQ(excel::isDateFormat(f.id, QString::fromUtf8(f.code)), f.date) << f.id << " " << f.code;
    EXPECT_EQ(excel::dateOfSerial(1), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    // Serial 59 is 28 February and 61 is 1 March, because the 1900 system gives 60 to a 29
    // February that did not exist. Days on either side of it therefore need a different base.
    EXPECT_EQ(excel::dateOfSerial(59), QDateTime(QDate(1900, 2, 28), QTime(0, 0)));
    EXPECT_EQ(excel::dateOfSerial(61), QDateTime(QDate(1900, 3, 1), QTime(0, 0)));
    // Less than a thousandth of a second short of midnight: it must round up into the next day,
    // not end as 23:59:59 of the day before.
    EXPECT_EQ(excel::dateOfSerial(46361.99999999), QDateTime(QDate(2026, 12, 6), QTime(0, 0)));
    // The second argument selects the 1904 system, where day 0 is 1904-01-01. Its serials are 1462
    // lower for the same day: 44899 + 1462 = 46361, which is 2026-12-05, and .25 is 6 o'clock.
    EXPECT_EQ(excel::dateOfSerial(0, true), QDateTime(QDate(1904, 1, 1), QTime(0, 0)));
    EXPECT_EQ(excel::dateOfSerial(44899.25, true), QDateTime(QDate(2026, 12, 5), QTime(6, 0)));
    // An invalid QDateTime stands for "no date". 30 February has the right form but is no day, and
    // a bare number must not be taken for a serial.
    const struct {
        const char *text;
        QDateTime date;
    } texts[] = {{"2026-12-05", QDateTime(QDate(2026, 12, 5), QTime(0, 0))},
                 {" 2026/1/5 ", QDateTime(QDate(2026, 1, 5), QTime(0, 0))},
                 {"2026.1.5 9:07", QDateTime(QDate(2026, 1, 5), QTime(9, 7))},
                 {"2026年12月5日", QDateTime(QDate(2026, 12, 5), QTime(0, 0))},
                 {"2026-12-05 09:07:30", QDateTime(QDate(2026, 12, 5), QTime(9, 7, 30))},
                 {"2026-02-30", QDateTime()},
                 {"46361", QDateTime()},
                 {"明天", QDateTime()}};
    for (const auto &t : texts)
        EXPECT_EQ(excel::dateOfText(QString::fromUtf8(t.text)), t.date) << t.text;
}
