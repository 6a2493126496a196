// Excel import into the goods rows on both kinds: the stored mapping, a bad
// row reported by its sheet row with nothing appended, and good rows taking
// the selected category and their initials.
#include "GoodsFixture.h"
#include "masterdata/GoodsRules.h"
#include "masterdata/ImportData.h"
#include "masterdata/ImportDataForm.h"
#include "core/WindowRegistry.h"
#include "platform/ui/DataGrid.h"
#include "platform/db/Dataset.h"

#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <xlsxwriter.h>

using namespace masterdata;

namespace {

// Writes every value as a text cell, with rows[0] landing on sheet row 1 as the header. Hands the
// path back so that the call can sit directly inside the SheetReader constructor.
QString writeSheet(const QString &path, const std::vector<std::vector<QString>> &rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t col = 0; col < rows[r].size(); ++col)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(col), rows[r][col].toUtf8().constData(), nullptr);
    // The workbook reaches the disk only on close, which also frees the book and its sheet, so
    // neither pointer may be used after this.
    workbook_close(book);
    return path;
}

class ImportTest : public GoodsFixture {};

TEST_P(ImportTest, MappingSeedsFromTheGridAndSavesOnlyOnRequest)
{
    const std::vector<GridField> fields{{QStringLiteral("BM"), QStringLiteral("商品编码")}, {QStringLiteral("MC"), QStringLiteral("商品名称")}};
    // Nothing is stored for ZL_SP yet, so the items are built from the passed fields, unselected
    // and numbered from 1: the second one has xh 2.
    auto items = loadMapping(c(), QStringLiteral("ZL_SP"), fields);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].xh, 2);
    EXPECT_FALSE(items[0].selected);
    // Loading a mapping must not write the seeded items back; rows appear in GG_IMPORT only
    // through saveMapping.
    EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from GG_IMPORT")).toInt(), 0);
    items[1].header = QStringLiteral("名称");
    items[1].selected = true;
    saveMapping(c(), QStringLiteral("ZL_SP"), items);
    saveMapping(c(), QStringLiteral("ZL_SP"), items); // again: replaced, not doubled
    // The field list is empty here, so both items can only come from the stored rows and not from
    // seeding.
    const auto stored = loadMapping(c(), QStringLiteral("ZL_SP"), {});
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].header, QStringLiteral("名称"));
    EXPECT_TRUE(stored[1].selected);
}

TEST_P(ImportTest, BadRowIsReportedAndNothingIsAppended)
{
    QTemporaryDir dir;
    std::vector<std::vector<QString>> rows{{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("定价")}};
    // The codes are padded to four digits after the 01, giving 010001 to 010005, and the prices
    // run from 1.5 to 5.5 as text.
    for (int i = 1; i <= 5; ++i)
        rows.push_back({QStringLiteral("01%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("测试商品%1").arg(i), QStringLiteral("%1.5").arg(i)});
    // Index 4 is the fourth goods row because index 0 is the header. Counted from 1 with the
    // header included, it is sheet row 5, the number the message has to name.
    rows[4][2] = QStringLiteral("十元");
    excel::SheetData sheet = excel::SheetReader(writeSheet(dir.filePath(QStringLiteral("g.xlsx")), rows)).read();
    // Each item gives its number, the target field, the grid caption, the header looked up in the
    // workbook and whether it is selected.
    const std::vector<ImportItem> items{{1, QStringLiteral("BM"), QStringLiteral("商品编码"), QStringLiteral("编码"), true},
                                        {2, QStringLiteral("MC"), QStringLiteral("商品名称"), QStringLiteral("名称"), true},
                                        {3, QStringLiteral("PRICE"), QStringLiteral("定价"), QStringLiteral("定价"), true}};
    db::Dataset goods(c(), QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    // The condition is never true, so the dataset knows its columns but starts empty, and every
    // row counted later was appended by the import.
    goods.load(QStringLiteral("select * from BM_SP where 1=0"));
    GoodsRules rules(c(), goods, {});
    rules.setImportMode(true);
    // importRows gets its new rows through this callback and writes into the index it returns. The
    // category is filled in here, since no column of the sheet supplies it.
    const auto append = [&] {
        const int row = goods.appendRow();
        rules.fillNewRow(row, QStringLiteral("01"));
        return row;
    };
    try {
        // Three good rows stand before the bad one, so the count of zero after the failure also
        // shows that none of them stays behind.
        importRows(c(), sheet, items, goods, append);
        ADD_FAILURE() << "the bad row was taken";
    } catch (const ImportFailure &e) {
        EXPECT_EQ(e.text(), QStringLiteral("导入失败！原因：第5行[定价]的值[十元]不是数字"));
    }
    EXPECT_EQ(goods.rowCount(), 0);
    // A header renamed in the workbook.
    auto renamed = items;
    // The header is changed on a copy, so items still fits the workbook for the successful import
    // further down.
    renamed[1].header = QStringLiteral("品名");
    EXPECT_THROW(importRows(c(), sheet, renamed, goods, append), ImportFailure);
    EXPECT_EQ(goods.rowCount(), 0);

    // sheet.rows leaves out the header, so index 3 is the same cell that was rows[4][2] above.
    // Mending it in memory avoids writing and reading the workbook again.
    sheet.rows[3][2] = QStringLiteral("10");
    EXPECT_EQ(importRows(c(), sheet, items, goods, append), 5);
    ASSERT_EQ(goods.rowCount(), 5);
    EXPECT_EQ(goods.value(0, QStringLiteral("LB")).toString(), QStringLiteral("01"));
    // JP is not mapped either: 测试商品1 gives C, S, S, P for its four characters, and the digit is
    // kept.
    EXPECT_EQ(goods.value(0, QStringLiteral("JP")).toString(), QStringLiteral("CSSP1"));
    EXPECT_DOUBLE_EQ(goods.value(3, QStringLiteral("PRICE")).toDouble(), 10);
    // Import mode covers the appending only and is switched off before the rows are saved.
    rules.setImportMode(false);
    rules.save();
    // Counting in the table rather than in the dataset proves that save wrote all five rows.
    // QY_FLAG is not in the mapping, so its T does not come from the sheet.
    EXPECT_EQ(c().scalar(QStringLiteral("select count(*) from BM_SP where LB='01' and QY_FLAG='T'")).toInt(), 5);
}

TEST_P(ImportTest, EntryPointImportsIntoAGridOfAnotherLibrary)
{
    QTemporaryDir dir;
    const QString file = writeSheet(dir.filePath(QStringLiteral("m.xlsx")),
                                    {{QStringLiteral("编号"), QStringLiteral("姓名")}, {QStringLiteral("M1"), QStringLiteral("张三")}});
    // Has to run before importData is called through core::entryPoints() below.
    installImportData();
    db::Dataset members(c(), QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    members.load(QStringLiteral("select * from BM_WLDW where 1=0"));
    ui::DataGrid grid;
    std::vector<ui::DataGridColumn> columns(3);
    for (auto [i, field, title] : {std::tuple{0, "BM", "会员|编号"}, std::tuple{1, "MC", "会员|姓名"}, std::tuple{2, "JP", "简拼"}}) {
        columns[std::size_t(i)].column.field = QString::fromLatin1(field);
        columns[std::size_t(i)].column.title = QString::fromUtf8(title);
    }
    // JP is hidden, so the form is expected to offer two items although the grid has three
    // columns.
    columns[2].visible = false;
    grid.setDataset(members, columns);
    // The dialog handlers and message answers are queued on this object and must be in place
    // before the importData call that opens the dialogs.
    ScopedScriptedDialogs d;
    // The shown columns seed the mapping; closing without importing appends nothing.
    d->expectModal("FormImportData", [](QDialog &w) {
        const auto &items = static_cast<TFormImportData &>(w).items();
        EXPECT_EQ(items.size(), 2u);
        EXPECT_EQ(items.at(1).field, QStringLiteral("MC"));
        EXPECT_EQ(items.at(1).caption, QStringLiteral("会员|姓名"));
        // The handler's return value ends the modal form: 0 makes the entry point report
        // Cancelled, and the 1 returned by the second handler makes it report Ok.
        return 0;
    });
    EXPECT_EQ(core::entryPoints().importData(nullptr, QStringLiteral("WLDW"), grid), core::Outcome::Cancelled);
    d->expectModal("FormImportData", [&file](QDialog &w) {
        auto &import = static_cast<TFormImportData &>(w);
        // The tick column selects an item, also after the grid was filled again.
        auto *ticks = w.findChild<QTableWidget *>(QStringLiteral("DBGrid1"));
        // Column 3 holds the ticks. Switching one on and off again shows that the form's items
        // follow the check box both ways.
        for (bool on : {true, false}) {
            ticks->item(1, 3)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            EXPECT_EQ(import.items().at(1).selected, on);
        }
        EXPECT_TRUE(import.openSource(file));
        // The cell is fetched again instead of being kept from before, because openSource fills
        // the grid anew. Item 1 is not ticked by hand after this, yet its name is expected in the
        // dataset at the end.
        ticks->item(0, 3)->setCheckState(Qt::Checked);
        EXPECT_TRUE(import.items().at(0).selected);
        import.setHeader(0, QStringLiteral("编号"));
        import.setHeader(1, QStringLiteral("姓名"));
        import.runImport();
        return 1;
    });
    // The question comes before the rows are imported and the success message after it, so the two
    // are queued in that order.
    d->expectMessage(QStringLiteral("您确信要导入数据吗?"), ui::Button::Yes);
    d->expectMessage(QStringLiteral("导入成功！"), ui::Button::Ok);
    EXPECT_EQ(core::entryPoints().importData(nullptr, QStringLiteral("WLDW"), grid), core::Outcome::Ok);
    // A count of exactly one also confirms that the cancelled call before it left no row in the
    // same dataset.
    ASSERT_EQ(members.rowCount(), 1);
    EXPECT_EQ(members.value(0, QStringLiteral("MC")).toString(), QStringLiteral("张三"));
}

// The goods master keeps a unit of two GBK bytes: a longer one is a bad row.
TEST_P(ImportTest, UnitPastItsBytesIsABadRow)
{
    QTemporaryDir dir;
    // In GBK 个 takes two bytes, kg takes two and 公斤 takes four. 公斤 is only two characters and 个 is
    // three bytes in UTF-8, so counting characters or UTF-8 bytes would give a different result.
    const std::vector<std::vector<QString>> rows{{QStringLiteral("编码"), QStringLiteral("单位")},
                                                 {QStringLiteral("010001"), QStringLiteral("个")},
                                                 {QStringLiteral("010002"), QStringLiteral("kg")},
                                                 {QStringLiteral("010003"), QStringLiteral("公斤")}};
    const excel::SheetData sheet = excel::SheetReader(writeSheet(dir.filePath(QStringLiteral("u.xlsx")), rows)).read();
    const std::vector<ImportItem> items{{1, QStringLiteral("BM"), QStringLiteral("商品编码"), QStringLiteral("编码"), true},
                                        {2, QStringLiteral("JLDW"), QStringLiteral("单位"), QStringLiteral("单位"), true}};
    db::Dataset goods(c(), QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    goods.load(QStringLiteral("select * from BM_SP where 1=0"));
    // No GoodsRules here: the bare row is enough, as only the mapped values are checked.
    const auto append = [&] { return goods.appendRow(); };
    try {
        // The last argument maps a field to the most bytes its value may take. The third goods row
        // breaks it and is reported as sheet row 4.
        importRows(c(), sheet, items, goods, append, {{QStringLiteral("JLDW"), 2}});
        ADD_FAILURE() << "the long unit was taken";
    } catch (const ImportFailure &e) {
        EXPECT_EQ(e.text(), QStringLiteral("导入失败！原因：第4行[单位]的值[公斤]超过2个字节"));
    }
    EXPECT_EQ(goods.rowCount(), 0);
    // The column itself is wider: without the limit the row is taken.
    EXPECT_EQ(importRows(c(), sheet, items, goods, append), 3);
    EXPECT_EQ(goods.value(2, QStringLiteral("JLDW")).toString(), QStringLiteral("公斤"));
}

TEST_P(ImportTest, NumberCellsTakeTheirValueOrAreReportedOutOfRange)
{
    // 定价 is numeric(16,4): twelve whole digits at the most.
    struct Case {
        QVariant cell; // a number cell, or a text cell
        // Compared only when message is null; the refused cases put 0 here.
        double stored;
        const char *message; // the failure, when the row is refused
    };
    // 999999999999 has twelve whole digits and fits, while 1000000000000 has thirteen and is
    // refused, the sign making no difference. A number cell is reported with all its digits, a
    // text cell as it was typed, so 1e13 stays 1e13. Blanks around a numeric text are ignored.
    const Case cases[] = {
        {12, 12, nullptr},
        {-3, -3, nullptr},
        {12.5, 12.5, nullptr},
        {999999999999.0, 999999999999.0, nullptr},
        {1000000000000.0, 0, "导入失败！原因：第2行[定价]的值[1000000000000]超出允许范围"},
        {-2e12, 0, "导入失败！原因：第2行[定价]的值[-2000000000000]超出允许范围"},
        {QStringLiteral(" 7.25 "), 7.25, nullptr},
        {QStringLiteral("1e13"), 0, "导入失败！原因：第2行[定价]的值[1e13]超出允许范围"},
    };
    QTemporaryDir dir;
    const std::vector<ImportItem> items{{1, QStringLiteral("BM"), QStringLiteral("商品编码"), QStringLiteral("编码"), true},
                                        {2, QStringLiteral("PRICE"), QStringLiteral("定价"), QStringLiteral("定价"), true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.cell.toString().toStdString());
        const QString path = dir.filePath(QStringLiteral("n.xlsx"));
        lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet *ws = workbook_add_worksheet(book, "Sheet1");
        worksheet_write_string(ws, 0, 0, "编码", nullptr);
        worksheet_write_string(ws, 0, 1, "定价", nullptr);
        worksheet_write_string(ws, 1, 0, "010001", nullptr);
        // Only the QString cases become text cells; the int and double ones are both written as
        // number cells.
        if (k.cell.typeId() == QMetaType::QString)
            worksheet_write_string(ws, 1, 1, k.cell.toString().toUtf8().constData(), nullptr);
        else
            worksheet_write_number(ws, 1, 1, k.cell.toDouble(), nullptr);
        workbook_close(book);
        const excel::SheetData sheet = excel::SheetReader(path).read();
        // A new dataset for each case keeps the expected counts at one row when taken and none
        // when refused.
        db::Dataset goods(c(), QStringLiteral("BM_SP"), {QStringLiteral("BM")});
        goods.load(QStringLiteral("select * from BM_SP where 1=0"));
        try {
            importRows(c(), sheet, items, goods, [&] { return goods.appendRow(); });
            // Reached only when nothing was thrown, so a case that carries a message fails here.
            EXPECT_EQ(k.message, nullptr) << "the row was taken";
            ASSERT_EQ(goods.rowCount(), 1);
            EXPECT_DOUBLE_EQ(goods.value(0, QStringLiteral("PRICE")).toDouble(), k.stored);
        } catch (const ImportFailure &e) {
            // A refusal of a case that should pass prints its text and ends the whole test, not
            // just this pass of the loop.
            ASSERT_NE(k.message, nullptr) << e.text().toStdString();
            EXPECT_EQ(e.text(), QString::fromUtf8(k.message));
            EXPECT_EQ(goods.rowCount(), 0);
        }
    }
}

// A date column takes a date cell (by its number format) or a date text and
// is stored as a date on both kinds; a bare number or another text is
// refused by its row and column, an empty cell stays empty.
TEST_P(ImportTest, DateCellsAndDateTextsBecomeDates)
{
    struct Case {
        const char *format; // of a number cell; null: a text cell holding `text`
        // Excel's day number, with the time of day as the fraction: 46361 is 2026-12-05, and
        // 46361.5 is noon on that day.
        double serial;
        const char *text;
        QDateTime stored;      // invalid: null
        const char *message;   // the refusal
    };
    // The same 46361 is a date or a bare number depending on its format alone: the empty format
    // and 0.00 do not make it a date. 2026-13-01 has the shape of a date but no such month, so it
    // is refused like any other text.
    const Case cases[] = {
        {"yyyy-mm-dd", 46361, nullptr, QDateTime(QDate(2026, 12, 5), QTime(0, 0)), nullptr},
        {"m/d/yy", 46361, nullptr, QDateTime(QDate(2026, 12, 5), QTime(0, 0)), nullptr},
        {"yyyy\"年\"m\"月\"d\"日\"", 46361, nullptr, QDateTime(QDate(2026, 12, 5), QTime(0, 0)), nullptr},
        {"yyyy-mm-dd hh:mm", 46361.5, nullptr, QDateTime(QDate(2026, 12, 5), QTime(12, 0)), nullptr},
        {nullptr, 0, "2026/12/5", QDateTime(QDate(2026, 12, 5), QTime(0, 0)), nullptr},
        {nullptr, 0, "2026-12-05 08:30:00", QDateTime(QDate(2026, 12, 5), QTime(8, 30)), nullptr},
        {nullptr, 0, "", QDateTime(), nullptr},
        {"", 46361, nullptr, QDateTime(), "导入失败！原因：第2行[登记日期]的值[46361]不是日期"},
        {"0.00", 46361, nullptr, QDateTime(), "导入失败！原因：第2行[登记日期]的值[46361]不是日期"},
        {nullptr, 0, "下周一", QDateTime(), "导入失败！原因：第2行[登记日期]的值[下周一]不是日期"},
        {nullptr, 0, "2026-13-01", QDateTime(), "导入失败！原因：第2行[登记日期]的值[2026-13-01]不是日期"},
    };
    QTemporaryDir dir;
    // The caption 登记日期 differs from the workbook header 日期 on purpose of the check: the column is
    // found by the header, while the message names the caption.
    const std::vector<ImportItem> items{{1, QStringLiteral("BM"), QStringLiteral("编码"), QStringLiteral("编码"), true},
                                        {2, QStringLiteral("MC"), QStringLiteral("名称"), QStringLiteral("名称"), true},
                                        {3, QStringLiteral("DJRQ"), QStringLiteral("登记日期"), QStringLiteral("日期"), true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.format ? k.format : k.text);
        // Every accepted case writes the same code RQ1 to the table, so the row of the case before
        // has to go first.
        c().exec("delete from BM_WLDW where BM='RQ1'");
        const QString path = dir.filePath(QStringLiteral("d.xlsx"));
        lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet *ws = workbook_add_worksheet(book, "Sheet1");
        worksheet_write_string(ws, 0, 0, "编码", nullptr);
        worksheet_write_string(ws, 0, 1, "名称", nullptr);
        worksheet_write_string(ws, 0, 2, "日期", nullptr);
        worksheet_write_string(ws, 1, 0, "RQ1", nullptr);
        worksheet_write_string(ws, 1, 1, "日期客户", nullptr);
        if (k.format) {
            lxw_format *f = nullptr;
            // An empty format leaves f null, which writes the number with the default format,
            // unlike a null format, which means a text cell.
            if (*k.format) {
                f = workbook_add_format(book);
                format_set_num_format(f, k.format);
            }
            worksheet_write_number(ws, 1, 2, k.serial, f);
        } else if (*k.text) {
            // An empty text writes no cell at all, so this case tests a row whose date cell is
            // missing.
            worksheet_write_string(ws, 1, 2, k.text, nullptr);
        }
        workbook_close(book);
        const excel::SheetData sheet = excel::SheetReader(path).read();
        db::Dataset partners(c(), QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
        partners.load(QStringLiteral("select * from BM_WLDW where 1=0"));
        try {
            importRows(c(), sheet, items, partners, [&] { return partners.appendRow(); });
            ASSERT_EQ(k.message, nullptr) << "the row was taken";
            ASSERT_EQ(partners.rowCount(), 1);
            partners.write();
            // Read back from the table after write, so the check covers what the database holds
            // and not just the value in the dataset.
            const QVariant stored = c().scalar("select DJRQ from BM_WLDW where BM='RQ1'");
            if (k.stored.isValid())
                EXPECT_EQ(db::toDateTime(stored), k.stored);
            else
                EXPECT_TRUE(stored.isNull()) << stored.toString().toStdString();
        } catch (const ImportFailure &e) {
            ASSERT_NE(k.message, nullptr) << e.text().toStdString();
            EXPECT_EQ(e.text(), QString::fromUtf8(k.message));
            EXPECT_EQ(partners.rowCount(), 0);
        }
    }
    // The loop deletes only before a case, so this keeps the RQ1 row from outliving the test.
    c().exec("delete from BM_WLDW where BM='RQ1'");
}

// TEST_P only defines the tests; this line supplies the kinds they are run with.
GOODS_KINDS(ImportTest);

} // namespace
