// The opening stock and opening partner balances windows as an operator
// fills them: department, goods and partner codes typed into the cells,
// line amounts, totals on the header, save and audit, on both kinds.
#include "OrgFixture.h"
#include "masterdata/ImportDataForm.h"
#include "masterdata/OrgPickers.h"
#include "masterdata/QC_Documents.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QDateEdit>
#include <QFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>
#include <QLineEdit>
#include <QToolButton>

using db::Kind;
using namespace masterdata;

namespace {

// Exercises the opening stock window TFormQC_KCD and the opening balances window TFormQC_WLD
// against a few goods, partners and staff inserted by SetUp. A test usually starts a document with
// tbADDClick, types into the grid through typeCell, reads the completed line from
// service().lines(), and then saves or audits and checks the posted figures by SQL. Messages and
// modal windows are scripted before the call that raises them, and verifyAllConsumed at the end
// catches one that never came. Pickers are reached through the shared core::entryPoints(), which a
// test fills for its own duration with Installed.
class OpeningWindows : public OrgSuite {
protected:
    void SetUp() override
    {
        OrgSuite::SetUp();
        // The skip in the base only leaves the base function; without this return the inserts
        // below would still run.
        if (IsSkipped())
            return;
        DM().Login.OperatorCode = QStringLiteral("0001");
        DM().Login.OperatorDept.clear();
        // The number box test compares whole lists of numbers, so no document of an earlier test
        // may remain.
        for (const char *t : {"QCKCD_MX", "QCKCD_ZB", "QCWLD_MX", "QCWLD_ZB"})
            c().exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // Posting adds to the stock row, and the audit test expects exactly 10 afterwards, so the
        // goods must start without stock.
        c().exec("delete from KC_KCDTB where SPBM in ('W901','W902')");
        c().exec("delete from BM_SP where BM='W901'");
        c().exec("delete from BM_SP where BM='W902'");
        // The purchase price JHJ comes back as the line price DJ: 4 for W901 here and 7 for W902
        // below. The amounts expected in the tests are worked out from these two.
        c().exec("insert into BM_SP(BM,MC,TM,JLDW,JHJ,LB,QY_FLAG) values('W901','期初测试品','6900000000901','个',4,'01','T')");
        c().exec("insert into BM_SP(BM,MC,TM,JLDW,JHJ,LB,QY_FLAG) values('W902','期初二号品','6900000000902','箱',7,'01','T')");
        // The pattern also removes W9002 and W9003, which single tests insert for themselves;
        // otherwise their inserts would meet old rows.
        c().exec("delete from BM_WLDW where BM like 'W900%'");
        c().exec("insert into BM_WLDW(BM,MC,DWLX,LB,QY_FLAG) values('W9001','期初供货商',1,'101','T')");
        c().exec("delete from BM_YG where BM like 'W9Y%'");
        // The person belongs to department 0101, the one the handler checks put on the line before
        // they type this code.
        c().exec("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('W9Y1','张三','0101','T')");
    }
    // Writes through the grid's model with the edit role, as a cell editor does on commit, so
    // lookups and calculations run as they do for an operator. The row is a dataset row and is
    // mapped to its view row first. The result is that of setData; a refused entry can be judged
    // by the cell afterwards.
    bool typeCell(business::TFormDocument &w, int row, const char *field, const QVariant &v)
    {
        QAbstractItemModel *m = w.DBGridEh1->model();
        return m->setData(m->index(w.DBGridEh1->viewRow(row), w.DBGridEh1->columnOfField(field)), v, Qt::EditRole);
    }
};

// Follows one stock document from typed goods to posting and back. The lines' total goes to the
// header, the audit moves the quantity into KC_KCDTB, and taking the audit back removes it again.
TEST_P(OpeningWindows, StockLinesFromTypedGoodsWithTotalsAndPosting)
{
    ScopedScriptedDialogs d;
    TFormQC_KCD w;
    w.tbADDClick();
    ASSERT_TRUE(w.service().isOpen());
    auto *dept = w.findChild<QComboBox *>("DBLookupComboboxEh_BM");
    ASSERT_NE(dept, nullptr);
    const int at = dept->findData("0101");
    ASSERT_GE(at, 0);
    dept->setCurrentIndex(at);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is sent by hand to bring the department into the header.
    emit dept->activated(at);
    EXPECT_EQ(w.service().headerValue("BMBM").toString(), "0101");
    ASSERT_TRUE(typeCell(w, 0, "SPBM", "W901"));
    // The reference is used until the end of the test, so the service has to keep the same dataset
    // object through edits and inserted lines.
    db::Dataset &l = *w.service().lines();
    EXPECT_EQ(l.value(0, "SPMC").toString(), "期初测试品");
    EXPECT_EQ(l.value(0, "JLDW").toString(), "个");
    EXPECT_DOUBLE_EQ(l.value(0, "DJ").toDouble(), 4);
    ASSERT_TRUE(typeCell(w, 0, "SL", 10));
    // The amount follows the quantity: 10 at the price 4 taken from the goods gives 40.
    EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 40);
    // A code that matches nothing is offered for adding; No leaves the cell empty.
    w.insertLine();
    d->expectMessage("无符合条件的商品,您打算现在添加吗?", ui::Button::No);
    // The result is not checked, because what counts is that the unknown code does not stay in the
    // cell.
    typeCell(w, 1, "SPBM", "NOSUCHGOODS");
    EXPECT_TRUE(l.value(1, "SPBM").toString().isEmpty());
    d->expectMessage("审核通过成功！", ui::Button::Ok);
    // Nothing was saved before, so the audit also has to store the document; the SQL below finds
    // its header. The second line, left without goods, adds nothing to the totals 40 and 10.
    ASSERT_TRUE(w.AuditBill(1));
    const QString id = w.service().number();
    EXPECT_DOUBLE_EQ(value("select ZJE from QCKCD_ZB where ID=?", {id}), 40);
    EXPECT_DOUBLE_EQ(value("select ZSL from QCKCD_ZB where ID=?", {id}), 10);
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='0101' and SPBM='W901'"), 10);
    // The cost price is the posted amount over the quantity: 40 / 10 = 4.
    EXPECT_DOUBLE_EQ(value("select CBJJ from KC_KCDTB where BMBM='0101' and SPBM='W901'"), 4);
    d->expectMessage("取消审核成功！", ui::Button::Ok);
    ASSERT_TRUE(w.AuditBill(0));
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='0101' and SPBM='W901'"), 0);
    d->verifyAllConsumed();
}

// Follows one balance line from the typed partner to the partner's account. The partner decides
// the kind of balance, the kind decides whether there is a settle-by date, and the audit posts the
// amount to BM_WLDW.
TEST_P(OpeningWindows, BalanceLinesFromTypedPartnerAndDepartment)
{
    ScopedScriptedDialogs d;
    TFormQC_WLD w;
    w.tbADDClick();
    ASSERT_TRUE(w.service().isOpen());
    db::Dataset &l = *w.service().lines();
    ASSERT_TRUE(typeCell(w, 0, "DWBM", "W9001"));
    EXPECT_EQ(l.value(0, "DWMC").toString(), "期初供货商");
    // A partner with DWLX 1 is proposed as 应付账款, a kind that carries a date in JSQZ.
    EXPECT_EQ(l.value(0, "KXLX").toString(), "应付账款");
    EXPECT_FALSE(l.value(0, "JSQZ").isNull());
    ASSERT_TRUE(typeCell(w, 0, "KXLX", "预付账款"));
    // Changing to the prepaid kind 预付账款 takes the date away again.
    EXPECT_TRUE(l.value(0, "JSQZ").isNull());
    // The kind is put back because the check after the audit looks for the amount in YINFYE, the
    // payable side.
    ASSERT_TRUE(typeCell(w, 0, "KXLX", "应付账款"));
    ASSERT_TRUE(typeCell(w, 0, "YJS", 800));
    // WJS follows YJS in full, as nothing has been settled on a new line.
    EXPECT_DOUBLE_EQ(l.value(0, "WJS").toDouble(), 800);
    ASSERT_TRUE(typeCell(w, 0, "BMBM", "0101"));
    EXPECT_FALSE(l.value(0, "BMMC").toString().isEmpty());
    // The code is typed but the name is kept. The department was filled just before because the
    // handler lookup needs it.
    ASSERT_TRUE(typeCell(w, 0, "JBRMC", "W9Y1"));
    EXPECT_EQ(l.value(0, "JBRMC").toString(), "张三");
    d->expectMessage("无符合条件的往来单位！", ui::Button::Ok);
    w.insertLine();
    typeCell(w, 1, "DWBM", "NOSUCHPARTNER");
    EXPECT_TRUE(l.value(1, "DWBM").toString().isEmpty());
    d->expectMessage("审核通过成功！", ui::Button::Ok);
    ASSERT_TRUE(w.AuditBill(1));
    EXPECT_DOUBLE_EQ(value("select YINFYE from BM_WLDW where BM='W9001'"), 800);
    // A payable counts against the partner in the net balance, hence -800 beside the 800 in
    // YINFYE.
    EXPECT_DOUBLE_EQ(value("select WLYE from BM_WLDW where BM='W9001'"), -800);
    d->expectMessage("取消审核成功！", ui::Button::Ok);
    ASSERT_TRUE(w.AuditBill(0));
    EXPECT_DOUBLE_EQ(value("select YINFYE from BM_WLDW where BM='W9001'"), 0);
    d->verifyAllConsumed();
}

// Installs an entry point for one test and empties it afterwards.
template <class Point, class F>
struct Installed {
    // Held by reference, so the entry point must outlive this object. The tests declare the guard
    // after the variables its function captures and before the window, so the window goes first
    // and the captured variables last.
    Point &point;
    Installed(Point &p, F f) : point(p) { point.install(std::move(f)); }
    // Leaves the point empty and does not bring back a function that was installed earlier.
    ~Installed() { point.install(nullptr); }
};

// The number boxes list the stored numbers when the window opens; the
// partner balances open the last of theirs; a number joins its list once.
TEST_P(OpeningWindows, NumberBoxesListTheDocumentsAndOpenTheLast)
{
    // Dates run against the numbers so that the orders can be told apart. The stock list comes as
    // K1, K2, which is not by rising date. The balances come as W2 (January 2), W1 (January 3), so
    // the last and opened one is W1.
    c().exec("insert into QCKCD_ZB(ID,RQ,BMBM,ZDR,SH) values('K2','2024-01-01 00:00:00','0101','x','F')");
    c().exec("insert into QCKCD_ZB(ID,RQ,BMBM,ZDR,SH) values('K1','2024-01-05 00:00:00','0101','x','F')");
    c().exec("insert into QCWLD_ZB(ID,RQ,ZDR,SH) values('W1','2024-01-03 00:00:00','x','F')");
    c().exec("insert into QCWLD_ZB(ID,RQ,ZDR,SH) values('W2','2024-01-02 00:00:00','x','F')");
    // A null box yields an empty list, so a missing box fails the comparison and does not crash
    // the test.
    const auto items = [](QComboBox *box) {
        QStringList out;
        for (int i = 0; box && i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };
    ScopedScriptedDialogs d;
    TFormQC_KCD stock;
    ASSERT_EQ(stock.findChild<QComboBox *>("ComboBox1"), stock.ComboBox1);
    EXPECT_EQ(items(stock.ComboBox1), (QStringList{"K1", "K2"}));
    // The number field is the box's own line edit, so text typed there and a number chosen from
    // the list share one widget.
    EXPECT_EQ(stock.ComboBox1->lineEdit(), stock.Edit_ID);
    EXPECT_FALSE(stock.service().isOpen()) << "the stock document opens nothing by itself";
    TFormQC_WLD balances;
    EXPECT_EQ(items(balances.ComboBox1), (QStringList{"W2", "W1"}));
    ASSERT_TRUE(balances.service().isOpen());
    EXPECT_EQ(balances.service().number(), "W1");
    EXPECT_EQ(balances.Edit_ID->text(), "W1");

    // Chosen from the list, a number is opened.
    stock.ComboBox1->setCurrentIndex(1);
    emit stock.ComboBox1->activated(1);
    ASSERT_TRUE(stock.service().isOpen());
    EXPECT_EQ(stock.service().number(), "K2");

    // A new document saved twice is listed once, after its first save.
    stock.tbADDClick();
    const QString number = stock.service().number();
    // The number is given when the document is added but joins the list only once it is saved.
    EXPECT_EQ(stock.ComboBox1->findText(number), -1);
    stock.service().header().setValue(0, "BMBM", "0101");
    ASSERT_TRUE(typeCell(stock, 0, "SPBM", "W901"));
    // The second round saves a document that is already stored, which must not add its number
    // again.
    for (int i = 0; i < 2; ++i) {
        d->expectMessage("保存成功！", ui::Button::Ok);
        ASSERT_TRUE(stock.SaveBill(false));
    }
    EXPECT_EQ(items(stock.ComboBox1).count(number), 1);
    EXPECT_EQ(stock.Edit_ID->text(), number);
    d->verifyAllConsumed();
}

// Three ways to bring goods into a stock document: the picker, a scanned barcode, and numbers
// entered in the barcode box for the latest line. The rows build on one another, so the order of
// the steps matters.
TEST_P(OpeningWindows, StockPickerBarcodeBoxAndAddingUp)
{
    ScopedScriptedDialogs d;
    int asked = 0;
    // Counting the calls lets the end of the test show that the picker is not even opened on an
    // audited document.
    Installed picker(core::entryPoints().chooseGoods, [&](QStringList &codes) {
        ++asked;
        codes = QStringList{QStringLiteral("W901"), QStringLiteral("W902")};
        return core::Outcome::Ok;
    });
    TFormQC_KCD w;
    EXPECT_TRUE(w.tbPrint->isHidden());
    w.tbADDClick();
    ASSERT_TRUE(w.service().isOpen());
    db::Dataset &l = *w.service().lines();
    // Hot key 402: the picker's codes fill the empty line and one more.
    EXPECT_TRUE(w.handleHotKey(402));
    EXPECT_EQ(asked, 1);
    // A new document already has one empty line; the first code fills it and the second adds a
    // line, giving 2 and not 3.
    ASSERT_EQ(l.rowCount(), 2);
    EXPECT_EQ(l.value(0, "SPBM").toString(), "W901");
    EXPECT_EQ(l.value(1, "SPBM").toString(), "W902");
    EXPECT_EQ(l.value(1, "JLDW").toString(), "箱");
    // The barcode box: a barcode appends a line unless adding up is on.
    auto *box = w.findChild<QLineEdit *>("Edit_TM");
    auto *addUp = w.findChild<QCheckBox *>("CheckBoxAddUp");
    ASSERT_TRUE(box && addUp);
    const auto scan = [&](const char *text) {
        box->setText(QString::fromLatin1(text));
        // The handler reads the text of the box, so the text is set before the call.
        w.barcodeEntered();
    };
    scan("6900000000901");
    // W901 already stands in row 0, yet a third line appears because adding up is off.
    ASSERT_EQ(l.rowCount(), 3);
    EXPECT_EQ(l.value(2, "SPBM").toString(), "W901");
    struct Case {
        const char *text;
        const char *field;
        double expected;
    } cases[] = {{"+5", "SL", 5}, {"2.5", "DJ", 2.5}};
    for (const Case &k : cases) {
        scan(k.text);
        EXPECT_EQ(l.rowCount(), 3) << k.text;
        EXPECT_DOUBLE_EQ(l.value(2, k.field).toDouble(), k.expected) << k.text;
    }
    EXPECT_DOUBLE_EQ(l.value(2, "JE").toDouble(), 12.5);
    addUp->setChecked(true);
    scan("6900000000902");
    ASSERT_EQ(l.rowCount(), 3);
    // W902 stands in row 1 with quantity 1 from the picker; the scan raises it to 1 + 1 = 2, and
    // the amount to 2 * 7 = 14.
    EXPECT_DOUBLE_EQ(l.value(1, "SL").toDouble(), 2);
    EXPECT_DOUBLE_EQ(l.value(1, "JE").toDouble(), 14);
    EXPECT_EQ(w.remembered("AddUp"), "T");
    // Audited: neither the picker nor the box adds anything.
    w.service().header().setValue(0, "BMBM", "0101");
    d->expectMessage("审核通过成功！", ui::Button::Ok);
    ASSERT_TRUE(w.AuditBill(1));
    w.handleHotKey(402);
    scan("6900000000901");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(l.rowCount(), 3);
    EXPECT_FALSE(w.findChild<QToolButton *>("tbImport")->isEnabled());
    d->verifyAllConsumed();
}

// Imports a small workbook with one known and one unknown code. The goods table completes the
// known line, while the unknown one keeps what the sheet says.
TEST_P(OpeningWindows, ImportedStockLinesAreCompletedFromTheGoods)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qc.xlsx"));
    {
        lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
        const char *rows[][3] = {{"编码", "数量", "名称"}, {"W902", "3", ""}, {"NOSUCH", "2", "外来品"}};
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(col), rows[r][col], nullptr);
        // The workbook is written to disk only here, and the call also frees the book and its
        // sheets, so neither pointer may be used afterwards.
        workbook_close(book);
    }
    ScopedScriptedDialogs d;
    TFormQC_KCD w;
    w.tbADDClick();
    db::Dataset &l = *w.service().lines();
    // The function runs while the import window is modal inside the click below, so the locals it
    // captures by reference are still alive.
    d->expectModal("FormImportData", [&](QDialog &dialog) {
        auto &import = static_cast<TFormImportData &>(dialog);
        EXPECT_TRUE(import.openSource(path));
        import.setHeader(0, "编码"); // SPBM
        import.setHeader(2, "名称"); // SPMC
        import.setHeader(8, "数量"); // SL
        import.runImport();
        return int(QDialog::Accepted);
    });
    d->expectMessage("您确信要导入数据吗?", ui::Button::Yes);
    d->expectMessage("导入成功！", ui::Button::Ok);
    w.findChild<QToolButton *>("tbImport")->click();
    // Imported lines follow the empty first line of the new document, so the sheet's two rows land
    // in rows 1 and 2.
    ASSERT_EQ(l.rowCount(), 3);
    // The name was blank in the sheet and comes from BM_SP.
    EXPECT_EQ(l.value(1, "SPMC").toString(), "期初二号品");
    EXPECT_EQ(l.value(1, "SPTM").toString(), "6900000000902");
    EXPECT_EQ(l.value(1, "JLDW").toString(), "箱");
    EXPECT_DOUBLE_EQ(l.value(1, "SL").toDouble(), 3);
    // A code that is not in the goods stays as imported.
    EXPECT_EQ(l.value(2, "SPMC").toString(), "外来品");
    EXPECT_TRUE(l.value(2, "JLDW").toString().isEmpty());
    d->verifyAllConsumed();
}

TEST_P(OpeningWindows, BalancePartnerFromPickerAndHotKey)
{
    ScopedScriptedDialogs d;
    // Captured by reference, so the assignment further down changes what the picker returns next.
    QString answer = QStringLiteral("W9001");
    Installed picker(core::entryPoints().choosePartner, [&](const QString &) {
        core::Picked p;
        p.outcome = core::Outcome::Ok;
        p.code = answer;
        return p;
    });
    TFormQC_WLD w;
    EXPECT_TRUE(w.tbPrint->isHidden());
    w.tbADDClick();
    db::Dataset &l = *w.service().lines();
    EXPECT_TRUE(w.handleHotKey(401));
    EXPECT_EQ(l.value(0, "DWMC").toString(), "期初供货商");
    EXPECT_EQ(l.value(0, "KXLX").toString(), "应付账款");
    // A chosen code that is gone leaves the line as it was, without a message.
    w.insertLine();
    answer = QStringLiteral("NOSUCH");
    w.findChild<QToolButton *>("tbChoosePartner")->click();
    EXPECT_TRUE(l.value(1, "DWBM").toString().isEmpty());
    d->verifyAllConsumed();
}

// One line is edited again and again, and each block starts from what the one before left: first
// the partner, then the department, then the handler, then the date.
TEST_P(OpeningWindows, BalanceCellsLookUpPickAndListMatchesUnderTheRights)
{
    // Both new partners have initials that begin with QCKH, so the same typed text finds two.
    // W9002 names W9Y1 in LLR, which later appears as the handler 张三.
    c().exec("insert into BM_WLDW(BM,MC,JP,DWLX,LB,LLR,QY_FLAG) values('W9002','期初客户','QCKH',4,'401','W9Y1','T')");
    c().exec("insert into BM_WLDW(BM,MC,JP,DWLX,LB,QY_FLAG) values('W9003','期初会员','QCKHHY',3,'301','F')");
    // Runs before the guards below, so that the test's own department and staff pickers are the
    // ones that stay installed.
    installOrgPickers();
    QString deptAnswer, staffAnswer, staffFilter;
    Installed depts(core::entryPoints().chooseDepartment, [&] {
        core::Picked p;
        p.outcome = deptAnswer.isEmpty() ? core::Outcome::Cancelled : core::Outcome::Ok;
        p.code = deptAnswer;
        p.name = QStringLiteral("门市部");
        return p;
    });
    Installed staff(core::entryPoints().chooseStaff, [&](const QString &, const QString &filter, const QString &dept) {
        // Records the filter and department it was asked with; an empty record means the picker
        // was not called.
        staffFilter = filter + '|' + dept;
        core::Picked p;
        p.outcome = staffAnswer.isEmpty() ? core::Outcome::Cancelled : core::Outcome::Ok;
        p.name = staffAnswer;
        return p;
    });
    ScopedScriptedDialogs d;
    TFormQC_WLD w;
    w.tbADDClick();
    db::Dataset &l = *w.service().lines();
    ui::CellEditors *cells = w.cellEditors();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->choices("KXLX"),
              (QStringList{"应收账款", "应付账款", "预收账款", "预付账款", "会员充值", "会员积分", "累计消费"}));
    // Typed texts: the code, or pinyin initials ignoring case; several matches go to the list,
    // which shows a member only to an operator allowed to see members.
    struct Case {
        const char *rights;   // other rights of the operator
        const char *typed;
        const char *listed;   // rows the match list shows, empty: no list
        const char *chosen;   // row taken in the list, empty: Esc
        const char *partner;  // the line's partner afterwards
        const char *kind;
        const char *handler;
    } cases[] = {
        {"'SEE_GHS','HY_SEE'", "W9001", "", "", "W9001", "应付账款", ""},
        {"'SEE_GHS','HY_SEE'", "qckh", "W9002,W9003", "W9003", "W9003", "应收账款", ""},
        {"'SEE_GHS','HY_SEE'", "QCKH", "W9002,W9003", "", "W9003", "应收账款", ""},
        {"'SEE_GHS'", "qckh", "W9002", "W9002", "W9002", "应收账款", "张三"},
    };
    // The cases share row 0 and depend on their order: Esc in the third case is expected to keep
    // W9003, which the second case chose.
    for (const Case &k : cases) {
        DM().Login.LoginName = QStringLiteral("clerk");
        DM().Rights.OtherRights = QString::fromLatin1(k.rights);
        // A list is scripted only where one should open. The last case still gets one, although
        // the right leaves just W9002 visible.
        if (*k.listed)
            d->expectModal("TFormShowWLDW", [&](QDialog &dialog) {
                auto &list = static_cast<PickerDialog &>(dialog);
                QStringList shown;
                int pick = -1;
                // Rows the operator may not see are hidden in the grid but still in the dataset,
                // so hidden ones are passed over; pick remains a dataset row.
                for (int r = 0; r < list.rows().rowCount(); ++r)
                    if (!list.grid()->isRowHidden(list.grid()->viewRow(r))) {
                        shown << list.rows().value(r, "BM").toString();
                        if (list.rows().value(r, "BM").toString() == k.chosen)
                            pick = r;
                    }
                EXPECT_EQ(shown.join(','), k.listed) << k.typed;
                if (pick >= 0)
                    list.choose(pick);
                else
                    list.reject();
                return dialog.result();
            });
        typeCell(w, 0, "DWBM", k.typed);
        EXPECT_EQ(l.value(0, "DWBM").toString(), k.partner) << k.typed << k.rights;
        EXPECT_EQ(l.value(0, "KXLX").toString(), k.kind) << k.typed;
        EXPECT_EQ(l.value(0, "JBRMC").toString(), k.handler) << k.typed;
    }
    EXPECT_EQ(l.value(0, "DWMC").toString(), "期初客户");
    EXPECT_FALSE(l.value(0, "JSQZ").isNull());
    // Nothing found: the message, and the line without a partner.
    d->expectMessage("无符合条件的往来单位！", "提示：", ui::Button::Ok);
    typeCell(w, 0, "DWBM", "NOSUCH");
    // An unknown code empties the partner, unlike Esc in the list, which leaves the line alone.
    EXPECT_TRUE(l.value(0, "DWBM").isNull());
    EXPECT_TRUE(l.value(0, "DWMC").isNull());
    ASSERT_TRUE(typeCell(w, 0, "DWBM", "W9002"));
    // The handler needs the department first.
    d->expectMessage("请先填写[部门]！", ui::Button::Ok);
    // The press counts as handled even though it ends in the message; the empty staffFilter shows
    // that the staff picker was not reached.
    EXPECT_TRUE(cells->press("JBRMC", 0));
    EXPECT_TRUE(staffFilter.isEmpty());
    // Departments: a typed code, the picker for an unknown one (given up: the line keeps its own), the button.
    ASSERT_TRUE(typeCell(w, 0, "BMBM", "0101"));
    EXPECT_EQ(l.value(0, "BMMC").toString(), c().scalar("select MC from BM_BM where BM='0101'").toString());
    // deptAnswer is still empty, so the picker reports a cancel and 0101 stays.
    typeCell(w, 0, "BMBM", "NOSUCH");
    EXPECT_EQ(l.value(0, "BMBM").toString(), "0101");
    // Emptied first, so that the 0101 checked below can come only from the picker.
    l.setValue(0, "BMBM", QVariant());
    deptAnswer = QStringLiteral("0101");
    EXPECT_TRUE(cells->press("BMBM", 0));
    EXPECT_EQ(l.value(0, "BMBM").toString(), "0101");
    EXPECT_EQ(l.value(0, "BMMC").toString(), "门市部");
    // Handlers: the department's staff code, else the staff picker filtered by the text.
    struct Handler {
        const char *typed;
        const char *answer;
        const char *expected;
        const char *asked;
    } handlers[] = {{"W9Y1", "", "张三", ""}, {"li", "李四", "李四", "li|0101"}, {"wang", "", "李四", "wang|0101"}};
    // A staff code of the department is resolved without asking. Other text goes to the picker
    // together with the department, as in li|0101, and a cancel keeps the handler of the case
    // before.
    for (const Handler &k : handlers) {
        staffAnswer = QString::fromUtf8(k.answer);
        staffFilter.clear();
        typeCell(w, 0, "JBRMC", k.typed);
        EXPECT_EQ(l.value(0, "JBRMC").toString(), QString::fromUtf8(k.expected)) << k.typed;
        EXPECT_EQ(staffFilter, k.asked) << k.typed;
    }
    staffAnswer = QStringLiteral("王五");
    EXPECT_TRUE(cells->press("JBRMC", 0));
    EXPECT_EQ(staffFilter, "|0101");
    EXPECT_EQ(l.value(0, "JBRMC").toString(), "王五");
    // The settle-by date is edited as a date.
    const QModelIndex due = w.DBGridEh1->model()->index(0, w.DBGridEh1->columnOfField("JSQZ"));
    // The three delegate steps a view performs, create, load and commit, are called by hand. The
    // pointer owns the editor and is destroyed before the window, which takes it out of the
    // viewport's children in time.
    std::unique_ptr<QWidget> editor(cells->createEditor(w.DBGridEh1->viewport(), QStyleOptionViewItem(), due));
    auto *date = qobject_cast<QDateEdit *>(editor.get());
    ASSERT_NE(date, nullptr);
    cells->setEditorData(date, due);
    date->setDate(QDate(2026, 3, 31));
    cells->setModelData(date, w.DBGridEh1->model(), due);
    EXPECT_EQ(db::toDateTime(l.value(0, "JSQZ")).date(), QDate(2026, 3, 31));
    DM().Login.LoginName = QStringLiteral("admin");
    d->verifyAllConsumed();
}

// Goes through a real inline editor with a key press, where typeCell would write straight to the
// model. The row chosen in the list has to end up in the cell in place of the typed initials.
TEST_P(OpeningWindows, PartnerTypedIntoTheCellEditorTakesTheListsChoice)
{
    c().exec("insert into BM_WLDW(BM,MC,JP,DWLX,LB,QY_FLAG) values('W9002','期初客户','QCKH',4,'401','T')");
    c().exec("insert into BM_WLDW(BM,MC,JP,DWLX,LB,QY_FLAG) values('W9003','期初二号客户','QCKHEH',4,'401','T')");
    installOrgPickers();
    ScopedScriptedDialogs d;
    TFormQC_WLD w;
    // The grid must be visible for focus and the inline editor to work as they do for an operator.
    w.show();
    w.tbADDClick();
    db::Dataset &l = *w.service().lines();
    const QModelIndex at = w.DBGridEh1->model()->index(0, w.DBGridEh1->columnOfField("DWBM"));
    w.DBGridEh1->setFocus();
    w.DBGridEh1->setCurrentIndex(at);
    w.DBGridEh1->edit(at);
    // The view creates the cell editor as a child of its viewport, which is where it can be found.
    auto *edit = w.DBGridEh1->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->setText("qckh");
    // Scripted before Enter is sent, since committing the text opens the list.
    d->expectModal("TFormShowWLDW", [](QDialog &dialog) {
        auto &list = static_cast<PickerDialog &>(dialog);
        EXPECT_EQ(dialog.focusWidget(), list.grid()); // the arrow keys move the rows
        for (int r = 0; r < list.rows().rowCount(); ++r)
            if (list.rows().value(r, "BM").toString() == "W9003")
                list.choose(r);
        return dialog.result();
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    // Qt's delegate can queue the commit on Enter, so pending events are run before the line is
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(l.value(0, "DWBM").toString(), "W9003");
    EXPECT_EQ(l.value(0, "DWMC").toString(), "期初二号客户");
    d->verifyAllConsumed();
}

// Runs each test of the suite once per database kind, with kindName supplying the suffix in the
// test names.
INSTANTIATE_TEST_SUITE_P(Kinds, OpeningWindows, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
