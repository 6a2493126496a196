// Excel import into the goods rows on both kinds: the stored mapping, a bad
// row reported by its sheet row with nothing appended, and good rows taking
// the selected category and their initials.
#include "GoodsFixture.h"
#include "masterdata/GoodsRules.h"
#include "masterdata/ImportData.h"
#include "platform/db/Dataset.h"

#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

using namespace masterdata;

namespace {

QString writeSheet(const QString &path, const std::vector<std::vector<QString>> &rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t col = 0; col < rows[r].size(); ++col)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(col), rows[r][col].toUtf8().constData(), nullptr);
    workbook_close(book);
    return path;
}

class ImportTest : public GoodsFixture {};

TEST_P(ImportTest, MappingSeedsFromTheGridAndSavesOnlyOnRequest)
{
    const std::vector<GridField> fields{{QStringLiteral("BM"), QStringLiteral("商品编码")}, {QStringLiteral("MC"), QStringLiteral("商品名称")}};
    auto items = loadMapping(c(), QStringLiteral("ZL_SP"), fields);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].xh, 2);
    EXPECT_FALSE(items[0].selected);
    EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from GG_IMPORT")).toInt(), 0);
    items[1].header = QStringLiteral("名称");
    items[1].selected = true;
    saveMapping(c(), QStringLiteral("ZL_SP"), items);
    saveMapping(c(), QStringLiteral("ZL_SP"), items); // again: replaced, not doubled
    const auto stored = loadMapping(c(), QStringLiteral("ZL_SP"), {});
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].header, QStringLiteral("名称"));
    EXPECT_TRUE(stored[1].selected);
}

TEST_P(ImportTest, BadRowIsReportedAndNothingIsAppended)
{
    QTemporaryDir dir;
    std::vector<std::vector<QString>> rows{{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("定价")}};
    for (int i = 1; i <= 5; ++i)
        rows.push_back({QStringLiteral("01%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("测试商品%1").arg(i), QStringLiteral("%1.5").arg(i)});
    rows[4][2] = QStringLiteral("十元");
    excel::SheetData sheet = excel::SheetReader(writeSheet(dir.filePath(QStringLiteral("g.xlsx")), rows)).read();
    const std::vector<ImportItem> items{{1, QStringLiteral("BM"), QStringLiteral("商品编码"), QStringLiteral("编码"), true},
                                        {2, QStringLiteral("MC"), QStringLiteral("商品名称"), QStringLiteral("名称"), true},
                                        {3, QStringLiteral("PRICE"), QStringLiteral("定价"), QStringLiteral("定价"), true}};
    db::Dataset goods(c(), QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    goods.load(QStringLiteral("select * from BM_SP where 1=0"));
    GoodsRules rules(c(), goods, {});
    rules.setImportMode(true);
    const auto append = [&] {
        const int row = goods.appendRow();
        rules.fillNewRow(row, QStringLiteral("01"));
        return row;
    };
    try {
        importRows(c(), sheet, items, goods, append);
        ADD_FAILURE() << "the bad row was taken";
    } catch (const ImportFailure &e) {
        EXPECT_EQ(e.text(), QStringLiteral("导入失败！原因：第5行[定价]的值[十元]不是数字"));
    }
    EXPECT_EQ(goods.rowCount(), 0);
    // A header renamed in the workbook.
    auto renamed = items;
    renamed[1].header = QStringLiteral("品名");
    EXPECT_THROW(importRows(c(), sheet, renamed, goods, append), ImportFailure);
    EXPECT_EQ(goods.rowCount(), 0);

    sheet.rows[3][2] = QStringLiteral("10");
    EXPECT_EQ(importRows(c(), sheet, items, goods, append), 5);
    ASSERT_EQ(goods.rowCount(), 5);
    EXPECT_EQ(goods.value(0, QStringLiteral("LB")).toString(), QStringLiteral("01"));
    EXPECT_EQ(goods.value(0, QStringLiteral("JP")).toString(), QStringLiteral("CSSP1"));
    EXPECT_DOUBLE_EQ(goods.value(3, QStringLiteral("PRICE")).toDouble(), 10);
    rules.setImportMode(false);
    rules.save();
    EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from BM_SP where LB='01' and QY_FLAG='T'")).toInt(), 5);
}

GOODS_KINDS(ImportTest);

} // namespace
