// The goods window on both kinds: the entry handlers of typed values, the
// row copy, the attribute tabs, the save check, and the list over 100,000
// goods paged and searched with literal patterns.
#include "GoodsFixture.h"
#include "core/WindowRegistry.h"
#include "masterdata/ChoiceSPForm.h"
#include "masterdata/GoodsForm.h"
#include "masterdata/GoodsList.h"
#include "masterdata/ImportDataForm.h"
#include "masterdata/SmallPickers.h"
#include "platform/db/Dataset.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <xlsxwriter.h>

using namespace masterdata;

namespace {

// The set-up gives the code tables known rows and adds two goods, so that the number of matches of
// a typed text is known beforehand. Most tests then build the window, which loads its list at
// once, and change cells through type() or the edits of the window. A question or message has to
// be scripted before the step that raises it.
class GoodsWindowTest : public GoodsFixture {
protected:
    void SetUp() override
    {
        GoodsFixture::SetUp();
        if (IsSkipped())
            return;
        installSmallPickers();
        for (const char *t : {"BM_SX01", "BM_JLDW", "BM_ZPCX"})
            c().exec(QStringLiteral("delete from ") + QLatin1String(t));
        // Only codes beginning with T are cleared here, unlike the tables above, which are
        // emptied. The supplier inserted below therefore uses T01.
        c().exec("delete from BM_WLDW where BM like 'T%'");
        c().exec("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('01','食品','*',1,'T')");
        // The rows are chosen for the lookups: "LS" fits one colour, "红" fits two and "绿色" fits
        // none, which are the three ways a typed attribute can go.
        for (const auto &[bm, mc, jp] : {std::tuple{"01", "红色", "HS"}, std::tuple{"02", "红黑", "HH"}, std::tuple{"03", "蓝色", "LS"}})
            c().exec("insert into BM_SX01(BM,MC,JP,QY_FLAG) values(?,?,?,'T')", {bm, mc, jp});
        c().exec("insert into BM_JLDW(BM,MC,JP,QY_FLAG) values('01','个','G','T')");
        c().exec("insert into BM_JLDW(BM,MC,JP,QY_FLAG) values('02','箱','X','T')");
        c().exec("insert into BM_ZPCX(BM,MC,JP) values('001','买一送一','MYSY')");
        c().exec("insert into BM_WLDW(BM,MC,JP,DWLX,QY_FLAG) values('T01','华联供应','HLGY',1,'T')");
        addGoods("010001", "苹果", "01", "6901234567892");
        addGoods("010002", "香蕉", "01");
        // There is no where clause, so both goods get the same prices and a switched-off discount
        // flag. Typing a discount is then refused, while a new list price still reaches LSJ
        // through the discount of 100.
        c().exec("update BM_SP set DZ_FLAG='F',PRICE=10,ZK_LS=100,LSJ=10");
    }
    // Writes through the model with the edit role, as a cell editor does, so the window's entry
    // handlers run. The row is a dataset row, not a view row. True means that the typed value went
    // in as it was; false means that it was refused or that the handler stored another value in
    // its place.
    bool type(TFormZL_SP &w, int row, const char *field, const QVariant &v)
    {
        ui::DataGrid *g = w.list().grid();
        return g->datasetModel()->setData(g->datasetModel()->index(row, g->columnOfField(field)), v, Qt::EditRole);
    }
    QString value(TFormZL_SP &w, int row, const char *field) { return w.list().goods().value(row, field).toString(); }
};

TEST_P(GoodsWindowTest, TypedValuesGoThroughTheirLookups)
{
    ScopedScriptedDialogs d;
    TFormZL_SP w;
    ASSERT_EQ(w.list().goods().rowCount(), 2);
    // One match stores its name; none keeps the typed text; several open the picker.
    EXPECT_FALSE(type(w, 0, "SX01", "LS"));
    // The call above returned false although the cell changed: the handler replaced the typed
    // initials with the name it found. The return value alone does not tell a refusal from a
    // replacement, so the cell is read as well.
    EXPECT_EQ(value(w, 0, "SX01"), "蓝色");
    EXPECT_TRUE(type(w, 1, "SX01", "绿色"));
    EXPECT_EQ(value(w, 1, "SX01"), "绿色");
    // Two colours contain the typed text, so the picker opens with that text already in its search
    // box. Row 1 of the two matches is 红黑.
    d->expectModal("TFormChoiceCode", [](QDialog &m) {
        auto &p = static_cast<TFormChoiceCode &>(m);
        EXPECT_EQ(p.searchBox()->text(), "红");
        p.setCurrentRow(1);
        p.choose();
        return m.result();
    });
    EXPECT_FALSE(type(w, 0, "SX01", "红"));
    EXPECT_EQ(value(w, 0, "SX01"), "红黑");
    // A unit is never stored as typed: without a match the picker opens.
    EXPECT_FALSE(type(w, 0, "JLDW", "X"));
    EXPECT_EQ(value(w, 0, "JLDW"), "箱");
    d->expectModal("TFormChoiceCode", [](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_FALSE(type(w, 0, "JLDW", "斤"));
    EXPECT_EQ(value(w, 0, "JLDW"), "箱");
    // A taken code, a barcode of another goods item, a discount without the flag.
    d->expectMessage("该编码已存在!", ui::Button::Ok);
    EXPECT_FALSE(type(w, 1, "BM", "010001"));
    // Unlike the taken code, a barcode in use is a question and not a plain refusal. The answer No
    // is what keeps the cell empty here.
    d->expectMessage("该条码已被[苹果(010001)]使用，您确信输入正确吗?", ui::Button::No);
    EXPECT_FALSE(type(w, 1, "TM", "6901234567892"));
    EXPECT_EQ(value(w, 1, "TM"), "");
    d->expectMessage("该商品不允许打折！", ui::Button::Ok);
    EXPECT_FALSE(type(w, 1, "ZK_LS", "90"));
    EXPECT_DOUBLE_EQ(w.list().goods().value(1, "ZK_LS").toDouble(), 100);
    // The list price moves the retail price through its discount.
    EXPECT_TRUE(type(w, 1, "PRICE", 12));
    EXPECT_DOUBLE_EQ(w.list().goods().value(1, "LSJ").toDouble(), 12);
    // The edits were not saved, so closing asks first. The answer has to be queued before close()
    // is called.
    d->expectMessage("数据还没有保存，您确信要退出吗？", ui::Button::Yes);
    w.close();
}

TEST_P(GoodsWindowTest, CopiedRowKeepsTheNewCodeAndTheTabsLookUp)
{
    ScopedScriptedDialogs d;
    TFormZL_SP w;
    GoodsList &list = w.list();
    // Select the leaf category to insert.
    QTreeWidgetItem *root = list.tree()->topLevelItem(0);
    ASSERT_GT(root->childCount(), 0);
    // A new row needs a particular lowest-level category, so the tree has to leave its root item
    // before insertRow can succeed.
    list.tree()->setCurrentItem(root->child(0));
    list.setCurrentRow(0);
    w.copyRow();
    ASSERT_TRUE(list.insertRow());
    // insertRow makes the new row the current one, and pasteRow and the attribute edits below work
    // on the current row. The paste takes over the values of 010001 except its code.
    const int row = list.currentRow();
    const QString code = value(w, row, "BM");
    EXPECT_EQ(code, "010003");
    w.pasteRow();
    EXPECT_EQ(value(w, row, "BM"), code);
    EXPECT_EQ(value(w, row, "MC"), "苹果");
    // The scheme by its initials, with its name beside it; an unknown supplier clears both.
    w.attributeEdit("ZPCX")->setText("MYSY");
    // setText does not emit editingFinished, which comes from the user leaving the edit, so the
    // signal is sent by hand to start the lookup. The dataset gets the code 001 and the label
    // beside the edit shows the name.
    emit w.attributeEdit("ZPCX")->editingFinished();
    EXPECT_EQ(value(w, row, "ZPCX"), "001");
    EXPECT_EQ(w.schemeName()->text(), "买一送一");
    w.attributeEdit("GHSBM")->setText("HLGY");
    emit w.attributeEdit("GHSBM")->editingFinished();
    EXPECT_EQ(value(w, row, "GHSMC"), "华联供应");
    d->expectMessage("无符合条件的供货商！", ui::Button::Ok);
    w.attributeEdit("GHSBM")->setText("没有");
    emit w.attributeEdit("GHSBM")->editingFinished();
    EXPECT_EQ(value(w, row, "GHSBM"), "");
    // The pasted barcode is in use by the copied goods item: it stays, as typed text would not.
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    EXPECT_EQ(c().scalar("select ZPCX from BM_SP where BM='010003'").toString(), "001");
}

// The first goods item of an empty category after another category's list:
// the category's first code, nothing of the rows seen before.
TEST_P(GoodsWindowTest, FirstGoodsOfAnEmptyCategoryAfterAnotherList)
{
    c().exec("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('02','饮料','*',1,'T')");
    // Both goods of the first category get a unit and a colour, so that anything carried over from
    // the earlier list would show up in the new rows' cells.
    c().exec("update BM_SP set JLDW='个',SX01='红色'");
    ScopedScriptedDialogs d;
    TFormZL_SP w;
    GoodsList &list = w.list();
    QTreeWidgetItem *root = list.tree()->topLevelItem(0);
    ASSERT_GE(root->childCount(), 2);
    list.tree()->setCurrentItem(root->child(0));
    ASSERT_EQ(list.goods().rowCount(), 2);
    // A row of the first category is made current before the switch. This gives the list a row to
    // remember, which the empty second category must then not use.
    list.setCurrentRow(1);
    list.tree()->setCurrentItem(root->child(1));
    ASSERT_EQ(list.goods().rowCount(), 0);
    // The second row is inserted while the first is still unsaved, so the next code has to take
    // the rows of the dataset into account and not just the table, or 020001 would come up twice.
    for (const char *code : {"020001", "020002"}) {
        ASSERT_TRUE(list.insertRow());
        const int row = list.currentRow();
        EXPECT_EQ(value(w, row, "BM"), code);
        EXPECT_EQ(value(w, row, "LB"), "02");
        EXPECT_EQ(value(w, row, "JLDW"), "");
        EXPECT_EQ(value(w, row, "SX01"), "");
    }
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    // Here the underscore is meant as a wildcard for one character, so the pattern counts both
    // 020001 and 020002.
    EXPECT_EQ(c().scalar("select count(*) from BM_SP where LB='02' and BM like '02000_'").toInt(), 2);
}

TEST_P(GoodsWindowTest, SaveStopsAtTheFirstRowWithoutCode)
{
    ScopedScriptedDialogs d;
    TFormZL_SP w;
    // The values are set in the dataset itself and not through type(), which would run the handler
    // for typed codes. Both the code and the category are empty, and the code is the one reported.
    w.list().goods().setValue(1, "BM", "");
    w.list().goods().setValue(1, "LB", "");
    d->expectMessage("当前行的[商品编码]还没有填呢！", ui::Button::Ok);
    EXPECT_FALSE(w.save());
    EXPECT_EQ(w.list().currentRow(), 1);
    // Takes back the emptied fields, so that no unsaved changes are left when the window is
    // destroyed.
    w.list().goods().cancelChanges();
}

// Under ForcePaging the goods window takes PageSize1 and the goods pickers
// PageSize2; a stored size smaller than the forced one stays.
TEST_P(GoodsWindowTest, ForcedPageSizesOfTheGoodsWindowAndPickers)
{
    if (!DM().DefaultIni)
        GTEST_SKIP();
    installGoodsPickers();
    // A stored 0 means no paging and so gives way to the forced size. Otherwise the smaller size
    // wins: 50 becomes 7 and 9, 3 stays for both, and 8 is cut to 7 in the window but stays 8 in
    // the pickers, whose limit is 9.
    struct Case {
        int stored;
        bool force;
        int window, picker;
    } cases[] = {{0, false, 0, 0}, {0, true, 7, 9}, {50, true, 7, 9}, {3, true, 3, 3}, {8, true, 7, 8}};
    // The first entry is for the goods window and the second for the pickers. All entries differ,
    // so a size taken from the wrong place would be noticed.
    DM().Options.PageSizes = {7, 9, 11, 13, 15, 17, 19, 21, 23};
    for (const Case &k : cases) {
        DM().Options.ForcePaging = k.force;
        // The stored sizes have to be written before the dialogs are built, because each page size
        // is read right after its dialog opens.
        for (const char *section : {"FormZL_SP", "FormChoiceSP", "FormChoiceSP_KC"})
            DM().DefaultIni->writeInteger(section, "PageSize", k.stored);
        ScopedScriptedDialogs d;
        {
            TFormZL_SP w;
            EXPECT_EQ(w.list().pageSize(), k.window) << k.stored << k.force;
        }
        // The start value -1 is no expected size, so a picker that did not open fails the
        // comparison. The scripts write to these variables while the entry points run, and the
        // Rejected result makes the outcome of the calls unimportant.
        int shown = -1, stockShown = -1;
        d->expectModal("FormChoiceSP", [&](QDialog &w) {
            shown = static_cast<TFormChoiceSP &>(w).list().pageSize();
            return int(QDialog::Rejected);
        });
        QStringList parameters{"", "1"};
        core::entryPoints().chooseGoods(parameters);
        d->expectModal("FormChoiceSP_KC", [&](QDialog &w) {
            stockShown = static_cast<TFormChoiceSP_KC &>(w).list().pageSize();
            return int(QDialog::Rejected);
        });
        QStringList stock{"01", "LSJ", "", "1"};
        core::entryPoints().chooseStockGoods(stock);
        EXPECT_EQ(shown, k.picker) << k.stored << k.force;
        EXPECT_EQ(stockShown, k.picker) << k.stored << k.force;
    }
    // The options and the ini file outlive this test, so forced paging is switched off and the
    // stored sizes go back to 0 for the tests that follow.
    DM().Options.ForcePaging = false;
    for (const char *section : {"FormZL_SP", "FormChoiceSP", "FormChoiceSP_KC"})
        DM().DefaultIni->writeInteger(section, "PageSize", 0);
}

// A unit is one Chinese character or two letters: GBK bytes, not characters.
TEST_P(GoodsWindowTest, UnitKeepsTwoBytes)
{
    // A Chinese character takes two bytes in GBK and a letter one: 箱子 has four bytes, k个 and pcs
    // have three. Counting characters would wrongly let the first two of these through.
    const struct {
        const char *text;
        bool fits;
    } cases[] = {{"个", true}, {"kg", true}, {"", true}, {"箱子", false}, {"k个", false}, {"pcs", false}};
    for (const auto &k : cases) {
        QString text = QString::fromUtf8(k.text);
        int pos = 0;
        EXPECT_EQ(ui::GbkBytesValidator(2, nullptr).validate(text, pos) == QValidator::Acceptable, k.fits) << k.text;
    }
    c().exec("insert into BM_JLDW(BM,MC,JP,QY_FLAG) values('03','公斤','GJ','T')");
    ScopedScriptedDialogs d;
    TFormZL_SP w;
    // Typed past the limit, or a longer name found or picked: warned, the unit stays.
    d->expectMessage("[单位]的值[公斤]超过2个字节！", ui::Button::Ok);
    EXPECT_FALSE(type(w, 0, "JLDW", "公斤"));
    d->expectMessage("[单位]的值[公斤]超过2个字节！", ui::Button::Ok);
    // The typed initials have two bytes and would fit, but the name they lead to has four. The
    // limit therefore has to be checked on the value about to be stored, not only on the typed
    // text.
    EXPECT_FALSE(type(w, 0, "JLDW", "GJ"));
    EXPECT_EQ(value(w, 0, "JLDW"), "");
    EXPECT_FALSE(type(w, 0, "JLDW", "X"));
    EXPECT_EQ(value(w, 0, "JLDW"), "箱");
    // The unit cell's editor refuses a third byte.
    ui::DataGrid *g = w.list().grid();
    const QModelIndex cell = g->model()->index(0, g->columnOfField("JLDW"));
    // The grid creates its editor as a child of the viewport when edit() is called, so the cell
    // has to be opened before the line edit can be found.
    g->setCurrentIndex(cell);
    g->edit(cell);
    auto *editor = g->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->validator(), nullptr);
    QString text = QStringLiteral("箱子");
    int pos = 0;
    // The result must be Invalid and not Intermediate: a QLineEdit drops a keystroke on Invalid,
    // but would accept the text on Intermediate.
    EXPECT_EQ(editor->validator()->validate(text, pos), QValidator::Invalid);
    d->expectMessage("数据还没有保存，您确信要退出吗？", ui::Button::Yes);
    w.close();
}

// The ellipsis of the attribute and unit cells: the code-table picker
// without a filter, under the attribute's caption or "计量单位".
TEST_P(GoodsWindowTest, CellEllipsisPicksFromTheCodeTable)
{
    c().exec("insert into BM_JLDW(BM,MC,JP,QY_FLAG) values('03','公斤','GJ','T')");
    ScopedScriptedDialogs d;
    TFormZL_SP w;
    ui::DataGrid *g = w.list().grid();
    const auto editorOf = [&](const char *field) {
        // Closed editors are deleted later through a posted event. Delivering those events first
        // removes the editor of the previous case, which findChild could otherwise return in place
        // of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QModelIndex cell = g->model()->index(1, g->columnOfField(field));
        g->setCurrentIndex(cell);
        g->edit(cell);
        return g->viewport()->findChild<QLineEdit *>();
    };
    // The cases build on each other and must keep their order. Cancelling in the second leaves the
    // 蓝色 of the first, and the refused 公斤 of the fourth leaves the 箱 of the third.
    const struct {
        const char *field;
        const char *title;
        int row;      // picked row, -1 cancels
        const char *stored;
        const char *warning;
    } cases[] = {{"SX01", "<<属性1>>选择", 2, "蓝色", nullptr},
                 {"SX01", "<<属性1>>选择", -1, "蓝色", nullptr},
                 {"JLDW", "<<计量单位>>选择", 1, "箱", nullptr},
                 {"JLDW", "<<计量单位>>选择", 2, "箱", "[单位]的值[公斤]超过2个字节！"}};
    for (const auto &k : cases) {
        QLineEdit *editor = editorOf(k.field);
        ASSERT_NE(editor, nullptr) << k.field;
        ASSERT_EQ(editor->actions().size(), 1) << k.field;
        d->expectModal("TFormChoiceCode", [&k](QDialog &m) {
            auto &p = static_cast<TFormChoiceCode &>(m);
            EXPECT_EQ(p.windowTitle(), QString::fromUtf8(k.title));
            EXPECT_EQ(p.searchBox()->text(), "");
            if (k.row < 0)
                return int(QDialog::Rejected);
            p.setCurrentRow(k.row);
            p.choose();
            return p.result();
        });
        // The warning is queued after the picker because it appears once the picker has returned
        // the name that is too long.
        if (k.warning)
            d->expectMessage(QString::fromUtf8(k.warning), ui::Button::Ok);
        editor->actions().first()->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(value(w, 1, k.field), QString::fromUtf8(k.stored)) << k.field << k.row;
    }
    // Other cells have no ellipsis.
    QLineEdit *editor = editorOf("MC");
    ASSERT_NE(editor, nullptr);
    // The cells with a picker had exactly one action on their editor, the ellipsis, so no action
    // at all means no ellipsis.
    EXPECT_TRUE(editor->actions().isEmpty());
    d->expectMessage("数据还没有保存，您确信要退出吗？", ui::Button::Yes);
    w.close();
}

// As a new user would: a sheet of 1,000 goods with one bad row is reported
// by its row and appends nothing; once mended, all 1,000 arrive in the
// selected category with their initials, are saved and found.
TEST_P(GoodsWindowTest, ThousandGoodsFromASheetWithABadRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("goods.xlsx");
    // Heads are in sheet row 0 and goods in rows 1 to 1000, counted from 0. The bad price at i =
    // 500 is thus in row 501 as a spreadsheet counts, which is the number the message must give.
    const auto write = [&](bool bad) {
        lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
        const char *heads[] = {"编码", "名称", "单位", "定价", "零售价"};
        for (int col = 0; col < 5; ++col)
            worksheet_write_string(sheet, 0, lxw_col_t(col), heads[col], nullptr);
        for (int i = 1; i <= 1000; ++i) {
            worksheet_write_string(sheet, lxw_row_t(i), 0, QStringLiteral("IMP%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8().constData(), nullptr);
            worksheet_write_string(sheet, lxw_row_t(i), 1, QStringLiteral("导入商品%1号").arg(i).toUtf8().constData(), nullptr);
            worksheet_write_string(sheet, lxw_row_t(i), 2, i % 2 ? "个" : "kg", nullptr);
            worksheet_write_number(sheet, lxw_row_t(i), 3, 10, nullptr);
            if (bad && i == 500)
                worksheet_write_string(sheet, lxw_row_t(i), 4, "abc", nullptr);
            else
                worksheet_write_number(sheet, lxw_row_t(i), 4, 9, nullptr);
        }
        // libxlsxwriter writes the file when the workbook is closed, so it cannot be opened for
        // the import before this call, which also frees the book and its sheet.
        workbook_close(book);
    };
    ScopedScriptedDialogs d;
    TFormZL_SP w;
    GoodsList &list = w.list();
    list.tree()->setCurrentItem(list.tree()->topLevelItem(0)->child(0));
    const int before = list.goods().rowCount();
    const auto import = [&](const char *answer) {
        // The two message scripts are queued inside the modal script, just before runImport raises
        // them: first the question, then the result. The answer text is captured by value, the
        // rest by reference, which holds because the dialog runs within this lambda's call.
        d->expectModal("FormImportData", [&, answer](QDialog &m) {
            auto &dialog = static_cast<TFormImportData &>(m);
            EXPECT_TRUE(dialog.openSource(path));
            for (const auto &[item, header] : {std::pair{0, "编码"}, {2, "名称"}, {7, "单位"}, {8, "定价"}, {14, "零售价"}})
                dialog.setHeader(item, QString::fromUtf8(header));
            d->expectMessage("您确信要导入数据吗?", ui::Button::Yes);
            d->expectMessage(QString::fromUtf8(answer), ui::Button::Ok);
            dialog.runImport();
            return int(QDialog::Rejected);
        });
        w.importFromExcel();
    };
    write(true);
    import("导入失败！原因：第501行[零售价|单价]的值[abc]不是数字");
    // The 499 good rows ahead of the bad one must not have been appended either: an import arrives
    // whole or not at all.
    EXPECT_EQ(list.goods().rowCount(), before);
    write(false);
    import("导入成功！");
    ASSERT_EQ(list.goods().rowCount(), before + 1000);
    const int last = list.goods().rowCount() - 1;
    // The last sheet row is i = 1000, an even number and so with unit kg. Its initials keep the
    // digits of the name, and the price of 9 against a list price of 10 gives the discount of 90,
    // so imported values follow the price linkage too.
    EXPECT_EQ(value(w, last, "LB"), "01");
    EXPECT_EQ(value(w, last, "JP"), "DRSP1000H");
    EXPECT_EQ(value(w, last, "JLDW"), "kg");
    EXPECT_DOUBLE_EQ(list.goods().value(last, "ZK_LS").toDouble(), 90);
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    EXPECT_EQ(c().scalar("select count(*) from BM_SP where BM like 'IMP%' and LB='01' and QY_FLAG='T'").toInt(), 1000);
    // The initials are found although typed in small letters. Changing the text reloads the list
    // by itself, and only number 777 contains the whole text.
    list.searchText()->setText("drsp777h");
    ASSERT_EQ(list.goods().rowCount(), 1);
    EXPECT_EQ(value(w, 0, "BM"), "IMP0777");
}

// The wheel over a sheet column box scrolls the mapping and leaves it.
TEST_P(GoodsWindowTest, WheelOverTheMappingChangesNoColumn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("wheel.xlsx");
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    worksheet_write_string(sheet, 0, 0, "编码", nullptr);
    worksheet_write_string(sheet, 0, 1, "名称", nullptr);
    workbook_close(book);
    db::Dataset goods(c(), "BM_SP", {"BM"});
    // The condition matches no row but still gives the dataset its columns, which the import needs
    // for appending.
    goods.load("select * from BM_SP where 1=0");
    TFormImportData dialog("ZL_SP", goodsGridFields(), goods, [&] { return goods.appendRow(); });
    ASSERT_TRUE(dialog.openSource(path));
    auto *box = dialog.findChild<QComboBox *>("SheetColumn1");
    ASSERT_NE(box, nullptr);
    // An angle of -120 is one notch downwards. A plain combo box would move to its next entry on
    // that, and the two heads of the sheet give it entries to move to, so an unchanged box shows
    // that the event was not used for selecting.
    QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(box, &wheel);
    EXPECT_EQ(box->currentText(), "");
    EXPECT_EQ(dialog.items()[0].header, "");
    EXPECT_FALSE(dialog.items()[0].selected);
}

// 100,000 goods: pages by code and searches that match typed % and _ literally.
TEST_P(GoodsWindowTest, HundredThousandGoodsPageAndSearch)
{
    c().exec("delete from BM_SP");
    // Each kind has its own way to produce the numbers: a recursive query on SQLite,
    // generate_series on the other. Both pad i to six digits after 01, so 500 becomes 01000500 and
    // code order equals number order.
    const QString rows = GetParam() == db::Kind::SQLite
                             ? QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<100000) "
                                              "insert into BM_SP(BM,TM,MC,JP,LB,QY_FLAG,DZ_FLAG,PRICE,ZK_LS,LSJ) "
                                              "select '01'||substr('000000'||i,-6),'69'||substr('00000000000'||i,-11),"
                                              "'商品'||i,'SP'||i,'01','T','T',10,90,9 from n")
                             : QStringLiteral("insert into BM_SP(BM,TM,MC,JP,LB,QY_FLAG,DZ_FLAG,PRICE,ZK_LS,LSJ) "
                                              "select '01'||lpad(i::text,6,'0'),'69'||lpad(i::text,11,'0'),"
                                              "'商品'||i,'SP'||i,'01','T','T',10,90,9 from generate_series(1,100000) i");
    c().exec(rows);
    c().exec("update BM_SP set MC='50%折扣_A' where BM='01000500'");
    ScopedScriptedDialogs d;
    TFormZL_SP w;
    GoodsList &list = w.list();
    // At 50 a page there are 2000 pages. Page 1000 starts at number 999 * 50 + 1 = 49951, and row
    // 49 of the last page is number 100000.
    list.setPageSize(50);
    list.load(1);
    EXPECT_EQ(list.recordCount(), 100000);
    EXPECT_EQ(list.pageCount(), 2000);
    list.load(2000);
    EXPECT_EQ(list.goods().value(49, "BM").toString(), "01100000");
    list.load(1000);
    EXPECT_EQ(list.goods().value(0, "BM").toString(), "01049951");
    struct Case {
        const char *field, *text;
        int records;
        const char *first;
    };
    // The counts follow from the numbers: 0100050 begins the ten codes 01000500 to 01000509, and
    // 商品9999 fits 9999 and 99990 to 99999, eleven in all. Read as a wildcard, "50%" would find
    // every name containing 50 and not just the renamed goods item.
    const Case cases[] = {{"编码", "0100050", 10, "01000500"}, {"名称", "商品9999", 11, "01009999"},
                          {"简拼", "sp1234", 11, "01001234"},  {"条码", "6900000077777", 1, "01077777"},
                          {"名称", "50%", 1, "01000500"},      {"名称", "%折扣_", 1, "01000500"},
                          {"名称", "_A", 1, "01000500"},       {"全部", "6900000012345", 1, "01012345"}};
    for (const Case &k : cases) {
        list.searchField()->setCurrentText(k.field);
        list.searchText()->setText(k.text);
        // The page is loaded explicitly once both the field and the text are set, so the checks
        // below see page 1 of that combination.
        list.load(1);
        EXPECT_EQ(list.recordCount(), k.records) << k.field << k.text;
        ASSERT_GT(list.goods().rowCount(), 0) << k.text;
        EXPECT_EQ(list.goods().value(0, "BM").toString(), k.first) << k.text;
    }
    // An edit on a searched page follows the price linkage and saves alone.
    list.goods().setValue(0, "PRICE", 20);
    EXPECT_DOUBLE_EQ(list.goods().value(0, "LSJ").toDouble(), 18);
    d->expectMessage("保存成功！", ui::Button::Ok);
    ASSERT_TRUE(w.save());
    EXPECT_DOUBLE_EQ(c().scalar("select LSJ from BM_SP where BM='01012345'").toDouble(), 18);
    // Takes the 100,000 goods out again, so that they do not stay behind in the table after this
    // test.
    c().exec("delete from BM_SP");
}

GOODS_KINDS(GoodsWindowTest);

} // namespace
