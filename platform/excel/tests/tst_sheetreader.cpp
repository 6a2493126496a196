// Reading sheets for import: headers, values by type, sheets by name, both
// string storages of .xlsx, and files that are no workbook.
#include "platform/excel/SheetReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

QString writeBook(const QString &path, bool constantMemory)
{
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *first = workbook_add_worksheet(book, "价格");
    worksheet_write_string(first, 0, 0, "x", nullptr);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    const char *headers[] = {" 编码 ", "名称", "定价", "条码"};
    for (int c = 0; c < 4; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers[c], nullptr);
    worksheet_write_string(sheet, 1, 0, "A01", nullptr);
    worksheet_write_string(sheet, 1, 1, "红苹果", nullptr);
    worksheet_write_number(sheet, 1, 2, 12.5, nullptr);
    worksheet_write_number(sheet, 1, 3, 6901234567892.0, nullptr);
    worksheet_write_string(sheet, 2, 0, "A02", nullptr);
    // B3 left empty; a far column past the headers is cut off.
    worksheet_write_number(sheet, 2, 2, 3, nullptr);
    worksheet_write_string(sheet, 2, 9, "ignored", nullptr);
    workbook_close(book);
    return path;
}

} // namespace

TEST(SheetReader, ReadsHeadersAndTypedValuesWithEitherStringStorage)
{
    QTemporaryDir dir;
    for (bool constantMemory : {false, true}) {
        SCOPED_TRACE(constantMemory ? "inline strings" : "shared strings");
        const QString file = writeBook(dir.filePath(QStringLiteral("b%1.xlsx").arg(constantMemory)), constantMemory);
        excel::SheetReader reader(file);
        EXPECT_EQ(reader.sheetNames(), (QStringList{QStringLiteral("价格"), QStringLiteral("Sheet1")}));
        const excel::SheetData data = reader.read(QStringLiteral("Sheet1"));
        EXPECT_EQ(data.headers, (QStringList{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("定价"), QStringLiteral("条码")}));
        ASSERT_EQ(data.rows.size(), 2u);
        EXPECT_EQ(data.rows[0].value(1).toString(), QStringLiteral("红苹果"));
        EXPECT_DOUBLE_EQ(data.rows[0].value(2).toDouble(), 12.5);
        EXPECT_EQ(data.rows[0].value(3).toString(), QStringLiteral("6901234567892"));
        EXPECT_TRUE(data.rows[1].value(1).isNull());
        EXPECT_EQ(data.rows[1].value(2).toString(), QStringLiteral("3"));
        EXPECT_EQ(data.rows[1].size(), 4);
        EXPECT_EQ(data.column(QStringLiteral("定价")), 2);
        EXPECT_EQ(data.rowNumber(1), 3);
        EXPECT_EQ(reader.read().headers, QStringList{QStringLiteral("x")});
        EXPECT_THROW(reader.read(QStringLiteral("Sheet9")), excel::ReadError);
    }
}

TEST(SheetReader, FilesThatAreNoWorkbookAreReportedWithAReason)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("a.xls"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook at all");
    f.close();
    for (const QString &file : {text, dir.filePath(QStringLiteral("missing.xlsx"))}) {
        try {
            excel::SheetReader reader(file);
            ADD_FAILURE() << "opened " << file.toStdString();
        } catch (const excel::ReadError &e) {
            EXPECT_FALSE(e.text().isEmpty());
        }
    }
}

TEST(SheetReader, ColumnOfReference)
{
    const std::pair<const char *, int> cases[] = {{"A1", 0}, {"Z9", 25}, {"AA2", 26}, {"ab10", 27}, {"12", -1}};
    for (const auto &[ref, col] : cases)
        EXPECT_EQ(excel::columnOfReference(QString::fromLatin1(ref)), col) << ref;
}
