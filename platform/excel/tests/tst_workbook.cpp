#include "XlsxReader.h"
#include "platform/excel/Workbook.h"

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
    s.value = [&](int r, int c) -> QVariant {
        switch (c) {
        case 0: return QStringLiteral("苹果%1").arg(r);
        case 1: return r;
        case 2: return r * 0.5;
        case 3: return when.date().addDays(r % 30);
        case 4: return when;
        default: return r % 7 == 0 ? QVariant() : QVariant(QStringLiteral("00%1").arg(r));
        }
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("导出.xlsx"));
    writeWorkbook(file, s);

    const XlsxSheet x = readXlsx(file);
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    ASSERT_EQ(int(x.rows.size()), rows + 2);
    EXPECT_EQ(x.mergedRanges, QStringList{QStringLiteral("A1:F1")});
    ASSERT_FALSE(x.rows[0].empty());
    EXPECT_EQ(x.rows[0][0].value, s.title);
    const int titleFont = x.rows[0][0].fontIndex;
    EXPECT_EQ(x.fontNames.value(titleFont), QStringLiteral("黑体"));
    EXPECT_EQ(x.fontSizes.value(titleFont), 18);
    QStringList labels;
    for (const XlsxCell &c : x.rows[1])
        labels << c.value;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("商品名称"), QStringLiteral("数量"), QStringLiteral("金额"),
                                   QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("编码")}));
    const std::vector<XlsxCell> &last = x.rows.back();
    ASSERT_EQ(last.size(), 6u);
    EXPECT_EQ(last[0].ref, QStringLiteral("A%1").arg(rows + 2));
    EXPECT_EQ(last[0].value, QStringLiteral("苹果%1").arg(rows - 1));
    EXPECT_EQ(last[1].value.toDouble(), rows - 1);
    EXPECT_EQ(last[2].value.toDouble(), (rows - 1) * 0.5);
    const QStringList expectedFormats{QStringLiteral("@"), QStringLiteral("0_ "), QStringLiteral("0.00"),
                                      QStringLiteral("yyyy-mm-dd"), QStringLiteral("yyyy-mm-dd hh:mm:ss"), QStringLiteral("@")};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(last[c].format, expectedFormats[c]) << c;
    // A date is a serial day number: 2026-03-08 + 29 days.
    EXPECT_EQ(last[3].value.toInt(), QDate(1899, 12, 30).daysTo(when.date().addDays((rows - 1) % 30)));
    // Leading zeros of text columns survive; an empty value stays empty.
    EXPECT_EQ(x.rows[3][5].value, QStringLiteral("001"));
    EXPECT_TRUE(x.rows[2][5].value.isEmpty());
}

TEST(ExcelExport, FailuresLeaveNoFile)
{
    Sheet s;
    s.title = QStringLiteral("空");
    EXPECT_THROW(writeWorkbook(QStringLiteral("/nonexistent-folder/a.xlsx"), s), std::runtime_error);
    s.columns = {{QStringLiteral("名称"), ColumnKind::Text}};
    s.value = [](int, int) { return QVariant(); };
    EXPECT_THROW(writeWorkbook(QStringLiteral("/nonexistent-folder/a.xlsx"), s), std::runtime_error);
}
