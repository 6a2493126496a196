// The document search: the kinds offered, the date range to the last second,
// the department, goods, category, partner and state filters, the filters a
// kind turns off, and the footer. The purchase and sales journals: every
// audited line, returns negated, the settlement boxes and the number item.
#include "LedgerFixture.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/db/KeysetPager.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"
#include "queries/CX_FindDJForm.h"
#include "queries/CX_LSZForm.h"
#include "queries/Windows.h"
#include "testing/ScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

using db::Kind;
using ledgertest::insertDoc;
using ledgertest::m;

namespace {

// Checks the SQL and the windows of the document search and the two journals against one small set
// of tickets with known results. SetUp lays the same tickets down before each test, so every
// expected list and total can be worked out from the rows inserted there. Two tests run the
// generated statements directly, through find() or a local run(), and compare the rows as text in
// the order the query returns them. The other two log in through a TFormDM on the same account
// set, drive a form by its slots and read back its grid. The login and server date must be set
// before a form is opened.
class FindAndJournals : public SharedAccountSet<FindAndJournals> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        ledgertest::resetLedgerTables(*c);
        // The two categories are removed first, so the insert does not collide with rows that an
        // earlier test left in the same set.
        c->exec(QStringLiteral("delete from BM_SPLB where BM in ('L1','L2')"));
        c->exec(QStringLiteral("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('L1','日用','*',0,'T'),('L2','文具','*',0,'T')"));
        c->exec(QStringLiteral("update BM_SP set LB='L1' where BM='G1'"));
        c->exec(QStringLiteral("update BM_SP set LB='L2' where BM='G2'"));
        // S1 and S2 bracket the end of the day. An upper bound of midnight on 4 May would lose S1
        // at 23:59:30, and one that included the next midnight would let S2 in. S1 also sits in
        // department 0102, so a search for 01 finds it only through the sub-department.
        insertDoc(*c, {"XSD", "S1", "2026-05-04 23:59:30", m({{"BMBM", "0102"}, {"DWBM", "C1"}, {"DWMC", "客户一"}, {"ZJE", 30}, {"WJS", 30}}),
                       {m({{"SL", 3}, {"PRICE", 10}, {"ZK", 100}, {"DJ", 10}, {"JE", 30}, {"ZKJE", 0}, {"CBJJ", 5}, {"XSCB", 15}, {"XSML", 15}})}});
        insertDoc(*c, {"XSD", "S2", "2026-05-05 00:00:00", m({{"BMBM", "01"}, {"DWBM", "C1"}, {"ZJE", 10}, {"WJS", 0}}),
                       {m({{"SL", 1}, {"DJ", 10}, {"JE", 10}})}});
        // S3 is the one ticket with SH set to F: the search lists it as waiting, and the journals
        // must leave it out.
        insertDoc(*c, {"XSD", "S3", "2026-05-04 10:00:00", m({{"BMBM", "02"}, {"DWBM", "C2"}, {"ZJE", 8}, {"SH", "F"}}),
                       {m({{"SPBM", "G2"}, {"SL", 2}, {"DJ", 4}, {"JE", 8}})}});
        insertDoc(*c, {"XSD", "S4", "2026-05-04 09:00:00", m({{"BMBM", "02"}, {"DWBM", "C2"}, {"ZJE", 4}, {"WJS", 0}}),
                       {m({{"SPBM", "G9"}, {"SL", 1}, {"DJ", 4}, {"JE", 4}})}});
        // The return is stored with positive quantity, amount and cost; the minus signs expected
        // later come from the journal statement, not from the data.
        insertDoc(*c, {"XTD", "T1", "2026-05-04 12:00:00", m({{"BMBM", "01"}, {"DWBM", "C1"}, {"ZJE", 10}, {"WJS", 10}}),
                       {m({{"SL", 1}, {"PRICE", 10}, {"ZK", 100}, {"DJ", 10}, {"JE", 10}, {"ZKJE", 0}, {"CBJJ", 5}, {"XSCB", 5}, {"XSML", 5}})}});
        // The split names G2 in its header, while its line keeps the goods insertDoc gives by
        // default. That difference shows which of the two the goods filter reads.
        insertDoc(*c, {"CLD", "C1", "2026-05-04 08:00:00", m({{"BMBM", "01"}, {"SPBM", "G2"}, {"SL", 1}}), {m({{"SL", 2}})}});
        insertDoc(*c, {"RKD", "R1", "2026-05-04 08:00:00", m({{"BMBM", "01"}, {"DWBM", "V1"}, {"WJS", 5}}), {m({{"SL", 5}, {"DJ", 2}, {"JE", 10}})}});
        insertDoc(*c, {"THD", "H1", "2026-05-04 09:00:00", m({{"BMBM", "01"}, {"DWBM", "V1"}, {"WJS", 0}}), {m({{"SL", 1}, {"DJ", 2}, {"JE", 2}})}});
    }

    // Runs the search and gives each row as "ID:SHMC", so one comparison covers which tickets are
    // found, their audit text and their order. A filter without a start date gets 4 May for both
    // ends, and one without a login runs as admin.
    QStringList find(queries::FindFilter f)
    {
        if (f.from.isNull())
            f.from = f.to = QDate(2026, 5, 4);
        if (f.loginName.isEmpty())
            f.loginName = QStringLiteral("admin");
        const business::SqlCondition q = queries::findSql(*c, f);
        QStringList out;
        db::Rows r = c->query(q.text, q.params);
        while (r.next())
            out << r.text(QStringLiteral("ID")) + QLatin1Char(':') + r.text(QStringLiteral("SHMC"));
        return out;
    }
};

TEST_P(FindAndJournals, SearchFiltersByTheirColumns)
{
    using F = queries::FindFilter;
    // The table is set before the case's own changes, so a case may replace it, as the two split
    // cases do.
    auto f = [](std::function<void(F &)> set) {
        F x;
        x.table = QStringLiteral("XSD_ZB");
        set(x);
        return x;
    };
    // Expected tickets are in time order: S4 at 09:00, S3 at 10:00, S1 at 23:59:30. The dialog's
    // condition ZJE>5 drops S4 with 4 and keeps S3 with 8 and S1 with 30, which also shows that
    // its parameter is bound in the right place among the others.
    const struct {
        const char *what;
        F filter;
        QStringList ids;
    } cases[] = {
        {"the whole last day, not the next", f([](F &) {}), {"S4:已审核", "S3:待审核", "S1:已审核"}},
        {"a department with its sub-departments", f([](F &x) { x.dept = QStringLiteral("01"); }), {"S1:已审核"}},
        {"goods on the lines", f([](F &x) { x.goods = QStringLiteral("G2"); }), {"S3:待审核"}},
        {"category on the lines", f([](F &x) { x.category = QStringLiteral("L1"); }), {"S1:已审核"}},
        {"partner", f([](F &x) { x.partner = QStringLiteral("C2"); }), {"S4:已审核", "S3:待审核"}},
        {"audited", f([](F &x) { x.state = 1; }), {"S4:已审核", "S1:已审核"}},
        {"waiting", f([](F &x) { x.state = 2; }), {"S3:待审核"}},
        {"no visible department", f([](F &x) { x.loginName = QStringLiteral("zhang"); }), {}},
        {"visible departments", f([](F &x) {
             // Department rights are handed over as quoted SQL text. With '02' zhang sees S3 and
             // S4; with no rights, in the case before, he sees nothing, while admin needs none.
             x.loginName = QStringLiteral("zhang");
             x.deptRights = QStringLiteral("'02'");
         }),
         {"S4:已审核", "S3:待审核"}},
        {"a condition of the dialog", f([](F &x) { x.extra = {QStringLiteral(" and ZJE>?"), {5}}; }), {"S3:待审核", "S1:已审核"}},
        {"a split compares its own goods", f([](F &x) {
             x.table = QStringLiteral("CLD_ZB");
             x.goods = QStringLiteral("G2");
         }),
         {"C1:已审核"}},
        {"not the split's parts", f([](F &x) {
             x.table = QStringLiteral("CLD_ZB");
             x.goods = QStringLiteral("G1");
         }),
         {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(find(k.filter), k.ids);
    }
    EXPECT_EQ(queries::findTables().size(), 25);
    // Every kind's statement runs on its table, with every column of its layout.
    for (const QString &table : queries::findTables()) {
        SCOPED_TRACE(table.toStdString());
        queries::FindFilter all;
        all.table = table;
        all.from = all.to = QDate(2026, 5, 4);
        all.loginName = QStringLiteral("admin");
        // A kind without goods gets an empty goods code and the category %, the others get real
        // values, so their goods and category conditions are part of the statement that runs. Only
        // the column names are checked, so a kind with no tickets here is still covered.
        all.goods = queries::findWithoutGoods(table) ? QString() : QStringLiteral("G1");
        all.category = queries::findWithoutGoods(table) ? QStringLiteral("%") : QStringLiteral("L1");
        all.partner = QStringLiteral("C1");
        const business::SqlCondition q = queries::findSql(*c, all);
        db::Rows r = c->query(q.text, q.params);
        for (const queries::FindColumn &col : queries::findLayout(table))
            EXPECT_GE(r.indexOf(col.field), 0) << col.field.toStdString();
    }
    EXPECT_TRUE(queries::findWithoutGoods(QStringLiteral("SKD_ZB")));
    EXPECT_FALSE(queries::findWithoutGoods(QStringLiteral("CLD_ZB")));
}

TEST_P(FindAndJournals, SearchWindowSwitchesFiltersByKindAndOpensWhatItLists)
{
    rtest::TempHome home;
    TFormDM dm(home.path());
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("admin");
    dm.Login.ServerDate = QDate(2026, 5, 4);
    // The registry is emptied before and after, so the ticket window registered here does not
    // reach other tests. Its showNumber writes to the local shownNumbers by reference and must not
    // be called once this test has returned.
    core::clearRegistry();
    queries::registerWindows();
    // A stand-in sales ticket window records what it is asked to show.
    QStringList shownNumbers;
    core::WindowEntry ticket;
    ticket.code = QStringLiteral("XS_XSD");
    ticket.menuRight = QStringLiteral("XS_XSD");
    ticket.factory = [](QWidget *parent) { return new QWidget(parent); };
    ticket.showNumber = [&](QWidget &, const QString &n) { shownNumbers << n; };
    core::registerWindow(ticket);
    const core::OpenResult opened = core::openWindow(QStringLiteral("CX_FindDJ"));
    auto *w = qobject_cast<queries::TFormCX_FindDJ *>(opened.window);
    ASSERT_TRUE(w);
    QStringList tables;
    for (int r = 0; r < w->kinds().rowCount(); ++r)
        tables << w->kinds().value(r, QStringLiteral("TableName")).toString();
    EXPECT_TRUE(tables.contains(QStringLiteral("XSD_ZB")));
    // The kinds are chosen in a row on one window, so each choice must also undo what the one
    // before it changed: the second department box shown for DBD_ZB has to be gone again for
    // XSD_ZB. isVisibleTo(w) asks whether the box would show with its window, so the answer does
    // not depend on the window being on screen.
    w->chooseKind(QStringLiteral("SKD_ZB"));
    EXPECT_FALSE(w->Edit_SPBM->isEnabled());
    EXPECT_FALSE(w->DBLookupComboboxEh_LB->isEnabled());
    EXPECT_TRUE(w->Edit_WLDW->isEnabled());
    w->chooseKind(QStringLiteral("DBD_ZB"));
    EXPECT_TRUE(w->DBLookupComboboxEh_BM2->isVisibleTo(w));
    EXPECT_FALSE(w->Edit_WLDW->isEnabled()) << "a transfer names no partner";
    w->chooseKind(QStringLiteral("XSD_ZB"));
    EXPECT_FALSE(w->DBLookupComboboxEh_BM2->isVisibleTo(w));
    // G1 leaves S1 alone: S3 and S4 carry other goods, and S2 falls on the day after the server
    // date.
    w->Edit_SPBM->setText(QStringLiteral("G1"));
    w->tbHZClick();
    ASSERT_EQ(w->result().rowCount(), 1);
    const int id = w->DBGridEh2->columnOfField(QStringLiteral("ID"));
    const int zje = w->DBGridEh2->columnOfField(QStringLiteral("ZJE"));
    w->DBGridEh2->refreshFooters();
    EXPECT_EQ(w->DBGridEh2->footerText(zje), QStringLiteral("30.00"));
    EXPECT_FALSE(w->DBGridEh2->footerText(id).isEmpty());
    // The double-click slot takes no argument, so the row is made current first. The ticket number
    // then has to reach the window registered as XS_XSD, the one for the kind XSD_ZB.
    w->DBGridEh2->setCurrentIndex(w->DBGridEh2->model()->index(0, id));
    w->DBGridEh2DblClick();
    EXPECT_EQ(shownNumbers, QStringList{QStringLiteral("S1")});
    w->close();
    core::clearRegistry();
}

TEST_P(FindAndJournals, JournalsListEveryAuditedLineWithReturnsNegated)
{
    auto run = [this](bool sales, std::function<void(queries::JournalFilter &)> set = {}) {
        queries::JournalFilter f;
        f.sales = sales;
        f.from = f.to = QDate(2026, 5, 4);
        f.loginName = QStringLiteral("admin");
        if (set)
            set(f);
        const business::SqlCondition q = queries::journalSql(*c, f);
        QStringList out;
        db::Rows r = c->query(q.text, q.params);
        while (r.next())
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(r.text(QStringLiteral("DJID")))
                       .arg(r.value(QStringLiteral("SL")).toDouble())
                       .arg(r.value(QStringLiteral("DJ")).toDouble())
                       .arg(r.value(QStringLiteral("JE")).toDouble())
                       .arg(sales ? r.value(QStringLiteral("XSCB")).toDouble() : 0)
                       .arg(r.text(QStringLiteral("SPLB")));
        return out;
    };
    // S4's goods are gone from the master: listed without a category.
    EXPECT_EQ(run(true), (QStringList{"S4 1 4 4 0 ", "T1 -1 10 -10 -5 日用", "S1 3 10 30 15 日用"}));
    // Only quantity and amount change sign on a return: H1 lists -1 at 2 for -2, and the price
    // stays positive.
    EXPECT_EQ(run(false), (QStringList{"R1 5 2 10 0 日用", "H1 -1 2 -2 0 日用"}));
    // WJS decides the box: T1 with 10 and S1 with 30 are open, S4 with 0 is settled. With both
    // flags set the conditions are combined, and no ticket can meet both, so the list is empty.
    EXPECT_EQ(run(true, [](queries::JournalFilter &f) { f.open = true; }), (QStringList{"T1 -1 10 -10 -5 日用", "S1 3 10 30 15 日用"}));
    EXPECT_EQ(run(true, [](queries::JournalFilter &f) { f.settled = true; }), (QStringList{"S4 1 4 4 0 "}));
    EXPECT_EQ(run(false, [](queries::JournalFilter &f) { f.open = f.settled = true; }), QStringList{});
    EXPECT_EQ(run(true, [](queries::JournalFilter &f) { f.dept = QStringLiteral("01"); }),
              (QStringList{"T1 -1 10 -10 -5 日用", "S1 3 10 30 15 日用"}));
    EXPECT_EQ(run(true, [](queries::JournalFilter &f) { f.partner = QStringLiteral("C2"); }), (QStringList{"S4 1 4 4 0 "}));
    EXPECT_EQ(run(true, [](queries::JournalFilter &f) {
                  f.extra = {QStringLiteral(" and ") + queries::journalCondition(QStringLiteral("DJID like ?")), {QStringLiteral("T%")}};
              }),
              (QStringList{"T1 -1 10 -10 -5 日用"}));
    // DJID is a name of the result, so a condition on it has to be turned into the header's Z.ID.
    // Only the whole word may be replaced: a plain text replacement would make XZ.ID out of XDJID.
    EXPECT_EQ(queries::journalCondition(QStringLiteral("DJID like ? and XDJID=?")), QStringLiteral("Z.ID like ? and XDJID=?"));
}

TEST_P(FindAndJournals, SalesJournalWindowSumsNetAndKeepsOneSettlementBox)
{
    rtest::TempHome home;
    TFormDM dm(home.path());
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("admin");
    dm.Login.ServerDate = QDate(2026, 5, 4);
    queries::TFormCX_LSZ w(true);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("商品销售流水帐"));
    // On the sales journal, ticking the second box clears the first. Unticking it again leaves
    // both off, so the query that follows lists settled and open tickets alike.
    w.CheckBox1->setChecked(true);
    w.CheckBox2->setChecked(true);
    EXPECT_FALSE(w.CheckBox1->isChecked());
    w.CheckBox2->setChecked(false);
    w.tbHZClick();
    ASSERT_EQ(w.result().rowCount(), 3);
    w.DBGridEh1->refreshFooters();
    // The return counts against the sales: 4 - 10 + 30 = 24 in amount and 1 - 1 + 3 = 3 in
    // quantity.
    EXPECT_EQ(w.DBGridEh1->footerText(w.DBGridEh1->columnOfField(QStringLiteral("JE"))), QStringLiteral("24.00"));
    EXPECT_EQ(w.DBGridEh1->footerText(w.DBGridEh1->columnOfField(QStringLiteral("SL"))), QStringLiteral("3.00"));
    QAbstractItemModel *model = w.DBGridEh1->model();
    EXPECT_EQ(model->data(model->index(w.DBGridEh1->viewRow(2), w.DBGridEh1->columnOfField(QStringLiteral("RQ")))).toString(),
              QStringLiteral("2026-05-04 23:59:30"));
    queries::TFormCX_LSZ p(false);
    p.CheckBox1->setChecked(true);
    p.CheckBox2->setChecked(true);
    EXPECT_TRUE(p.CheckBox1->isChecked()) << "the purchase journal's boxes are independent";

    // A long journal loads its first page; the footer is the database's over every line,
    // and scrolling to the end fetches the rest in order.
    std::vector<QVariantMap> many(620, m({{"SL", 1}, {"DJ", 2}, {"JE", 2}}));
    db::runInTransaction(*c, [&] { insertDoc(*c, {"XSD", "S5", "2026-05-04 11:00:00", m({{"BMBM", "01"}, {"DWBM", "C1"}}), many}); });
    w.tbHZClick();
    // Only one page is loaded at this point, so the totals below cannot be sums of the loaded
    // rows: 3 + 620 = 623 lines, 24 + 620 × 2 = 1264 in amount and 3 + 620 = 623 in quantity.
    EXPECT_EQ(w.result().rowCount(), w.pager().pageSize());
    w.DBGridEh1->refreshFooters();
    EXPECT_EQ(w.DBGridEh1->footerText(w.DBGridEh1->columnOfField(QStringLiteral("DJID"))), QStringLiteral("合计(记录:623)"));
    EXPECT_EQ(w.DBGridEh1->footerText(w.DBGridEh1->columnOfField(QStringLiteral("JE"))), QStringLiteral("1264.00"));
    EXPECT_EQ(w.DBGridEh1->footerText(w.DBGridEh1->columnOfField(QStringLiteral("SL"))), QStringLiteral("623.00"));
    QAbstractItemModel *grid = w.DBGridEh1->model();
    while (grid->canFetchMore({}))
        grid->fetchMore({});
    ASSERT_EQ(w.result().rowCount(), 623);
    // A ticket number is added whenever it differs from the row before, so a ticket torn apart by
    // paging would appear twice in the list. Within a ticket XH must rise strictly, which catches
    // a line fetched twice at a page edge; the count of 623 catches one that was skipped.
    QStringList order;
    int lastXH = 0;
    bool inOrder = true;
    for (int r = 0; r < w.result().rowCount(); ++r) {
        const QString id = w.result().value(r, QStringLiteral("DJID")).toString();
        if (order.isEmpty() || order.last() != id) {
            order << id;
            lastXH = 0;
        }
        const int xh = w.result().value(r, QStringLiteral("XH")).toInt();
        inOrder = inOrder && xh > lastXH;
        lastXH = xh;
    }
    EXPECT_EQ(order, (QStringList{"S4", "S5", "T1", "S1"}));
    EXPECT_TRUE(inOrder) << "each ticket's lines once, in line order";
}

// The expected lists are the same for both databases, so the statements must give the same order
// and values on each.
INSTANTIATE_TEST_SUITE_P(Kinds, FindAndJournals, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
