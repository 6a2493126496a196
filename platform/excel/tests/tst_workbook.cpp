/*
 * Writes workbooks with writeWorkbook() into a temporary folder and reads them back through other
 * code. readXlsx() shows the stored text, formats and fonts, while rtest::readWorkbook() shows the
 * value types that another program sees. The cells of a Sheet are not held in memory but asked for
 * through its `value` function by row and column, both from 0. In the file the title takes the
 * first row and the column titles the second, so data row r is found at index r + 2.
 */
#include "XlsxReader.h"
#include "platform/excel/Workbook.h"
#include "testing/WorkbookReader.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace excel;

// 100,000 rows stream into a workbook that a reader opens with the merged
// title in its font, the column titles, every row, and each column's format.
TEST(ExcelExport, LargeTableReadsBackWithTitleAndFormats)
{
    const int rows = 100000;
    Sheet s;
    s.title = QStringLiteral("商品销售汇总表");
    s.columns = {{QStringLiteral("商品名称"), ColumnKind::Text}, {QStringLiteral("数量"), ColumnKind::Integer},
                 {QStringLiteral("金额"), ColumnKind::Float}, {QStringLiteral("日期"), ColumnKind::Date},
                 {QStringLiteral("时间"), ColumnKind::DateTime}, {QStringLiteral("编码"), ColumnKind::Text}};
    s.rowCount = rows;
    const QDateTime when(QDate(2026, 3, 8), QTime(9, 30, 15));
    // Makes each cell on demand. It captures `when` by reference, which holds because the workbook
    // is written while this function still runs.
    s.value = [&](int r, int c) -> QVariant {
        switch (c) {
        case 0: return QStringLiteral("苹果%1").arg(r);
        case 1: return r;
        case 2: return r * 0.5;
        case 3: return when.date().addDays(r % 30);
        case 4: return when;
        // Every seventh code is null, starting with row 0; the others begin with zeros, as "001"
        // in row 1.
        default: return r % 7 == 0 ? QVariant() : QVariant(QStringLiteral("00%1").arg(r));
        }
    };
    QTemporaryDir dir;
    // The name is not ASCII, so the path has to survive both the writing and the opening.
    const QString file = dir.filePath(QStringLiteral("导出.xlsx"));
    writeWorkbook(file, s);

    const XlsxSheet x = readXlsx(file);
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    // Two rows more than the data: the title and the column titles.
    ASSERT_EQ(int(x.rows.size()), rows + 2);
    // The title spans all six columns, A to F.
    EXPECT_EQ(x.mergedRanges, QStringList{QStringLiteral("A1:F1")});
    ASSERT_FALSE(x.rows[0].empty());
    EXPECT_EQ(x.rows[0][0].value, s.title);
    // The cell's style leads to a font index, and that to the name and size in the styles part.
    const int titleFont = x.rows[0][0].fontIndex;
    EXPECT_EQ(x.fontNames.value(titleFont), QStringLiteral("黑体"));
    EXPECT_EQ(x.fontSizes.value(titleFont), 18);
    QStringList labels;
    for (const XlsxCell &c : x.rows[1])
        labels << c.value;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("商品名称"), QStringLiteral("数量"), QStringLiteral("金额"),
                                   QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("编码")}));
    // The last row is checked because it shows that the stream ran to its end. Its r is 99999, so
    // it is sheet row 100002 with the amount 49999.5.
    const std::vector<XlsxCell> &last = x.rows.back();
    ASSERT_EQ(last.size(), 6u);
    EXPECT_EQ(last[0].ref, QStringLiteral("A%1").arg(rows + 2));
    EXPECT_EQ(last[0].value, QStringLiteral("苹果%1").arg(rows - 1));
    // Compared as numbers, since the file may spell the same value in more than one way.
    EXPECT_EQ(last[1].value.toDouble(), rows - 1);
    EXPECT_EQ(last[2].value.toDouble(), (rows - 1) * 0.5);
    // readXlsx() gives a code for custom and for these built-in formats alike, so it makes no
    // difference which of the two the writer used.
    const QStringList expectedFormats{QStringLiteral("@"), QStringLiteral("0_ "), QStringLiteral("0.00"),
                                      QStringLiteral("yyyy-mm-dd"), QStringLiteral("yyyy-mm-dd hh:mm:ss"), QStringLiteral("@")};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(last[c].format, expectedFormats[c]) << c;
    // A date is a serial day number: 2026-03-08 + 29 days.
    EXPECT_EQ(last[3].value.toInt(), QDate(1899, 12, 30).daysTo(when.date().addDays((rows - 1) % 30)));
    // Leading zeros of text columns survive; an empty value stays empty.
    EXPECT_EQ(x.rows[3][5].value, QStringLiteral("001"));
    // Data row 0 has a null code, yet its cell must be there for the index to hold.
    EXPECT_TRUE(x.rows[2][5].value.isEmpty());
}

// The folder does not exist, so the file cannot be created. The first sheet has neither columns
// nor a `value` function, the second has both, and each call must throw.
TEST(ExcelExport, FailuresLeaveNoFile)
{
    Sheet s;
    s.title = QStringLiteral("空");
    EXPECT_THROW(writeWorkbook(QStringLiteral("/nonexistent-folder/a.xlsx"), s), std::runtime_error);
    s.columns = {{QStringLiteral("名称"), ColumnKind::Text}};
    s.value = [](int, int) { return QVariant(); };
    EXPECT_THROW(writeWorkbook(QStringLiteral("/nonexistent-folder/a.xlsx"), s), std::runtime_error);
}

// Cells as another program reads them: a number column shows its places,
// whole values included; NULL is a blank cell and an empty text a text;
// dates from 1900 on are dates, earlier ones (which a workbook cannot hold)
// their own text.
TEST(ExcelExport, CellsReadBackByAnotherReader)
{
    if (!rtest::workbookReaderPresent())
        GTEST_SKIP() << "python3-openpyxl not installed";
    // `type` is the Python type name of the value read back, and `places` goes into the column
    // description.
    struct Case {
        ColumnKind kind;
        int places;
        QVariant value;
        const char *type, *text, *format;
    };
    // 100 in a column of two places reads as "int", because the file stores the bare number; the
    // places live only in the format. An empty text and a null differ as "str" and "NoneType". The
    // dates from 1899 come back as strings but keep the column's format.
    const Case cases[] = {
        {ColumnKind::Float, 2, 100, "int", "100", "0.00"},
        {ColumnKind::Float, 2, 99.5, "float", "99.5", "0.00"},
        {ColumnKind::Float, 3, 2.675, "float", "2.675", "0.000"},
        {ColumnKind::Float, 0, 12, "int", "12", "0"},
        {ColumnKind::Integer, 0, 7, "int", "7", "0_ "},
        {ColumnKind::Text, 0, QStringLiteral(""), "str", "", "@"},
        {ColumnKind::Text, 0, QVariant(), "NoneType", "", "@"},
        {ColumnKind::Text, 0, QStringLiteral("0012"), "str", "0012", "@"},
        {ColumnKind::Float, 2, QStringLiteral(""), "str", "", "0.00"},
        {ColumnKind::Date, 0, QDate(1899, 12, 31), "str", "1899-12-31", "yyyy-mm-dd"},
        {ColumnKind::Date, 0, QStringLiteral("1899-12-30"), "str", "1899-12-30", "yyyy-mm-dd"},
        {ColumnKind::Date, 0, QDate(1900, 1, 1), "datetime", "1900-01-01 00:00:00", "yyyy-mm-dd"},
        {ColumnKind::Date, 0, QDate(1900, 3, 1), "datetime", "1900-03-01 00:00:00", "yyyy-mm-dd"},
        {ColumnKind::DateTime, 0, QStringLiteral("2026-12-27 09:30:15"), "datetime", "2026-12-27 09:30:15", "yyyy-mm-dd hh:mm:ss"},
        {ColumnKind::DateTime, 0, QDateTime(QDate(1899, 12, 31), QTime(8, 0)), "str", "1899-12-31 08:00:00", "yyyy-mm-dd hh:mm:ss"},
    };
    const int n = int(std::size(cases));
    Sheet s;
    s.title = QStringLiteral("单元格");
    // Each case gets a column of its own, so one data row carries them all.
    for (int c = 0; c < n; ++c)
        s.columns.push_back({QStringLiteral("列%1").arg(c + 1), cases[c].kind, cases[c].places});
    s.rowCount = 1;
    s.value = [&](int, int c) { return cases[c].value; };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("单元格.xlsx"));
    writeWorkbook(file, s);

    const rtest::WorkbookRead w = rtest::readWorkbook(file);
    ASSERT_TRUE(w.error.isEmpty()) << w.error.toStdString();
    // Title, column titles and the one data row.
    ASSERT_EQ(w.rows.size(), 3u);
    ASSERT_EQ(int(w.rows[2].size()), n);
    for (int c = 0; c < n; ++c) {
        // The number matches the column's title: case 0 is "列1".
        SCOPED_TRACE(c + 1);
        const rtest::WorkbookCell &cell = w.rows[2][size_t(c)];
        EXPECT_EQ(cell.type, QString::fromUtf8(cases[c].type));
        EXPECT_EQ(cell.value, QString::fromUtf8(cases[c].text));
        EXPECT_EQ(cell.format, QString::fromUtf8(cases[c].format));
    }
}
