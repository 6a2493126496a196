// The stock windows' rules on both kinds: the stock list's states,
// departments and categories, its sums and variety count, the removal of
// empty rows within the operator's departments, the stock-row editor's
// guarded save, and the stock-level and return-deadline alarms.
#include "PurchaseFixture.h"
#include "stock/StockReports.h"

using namespace stock;

namespace {

// Runs the stock report functions against a real database: a test writes a few KC_KCDTB rows,
// fills a scope with filters and the operator's rights, loads a dataset and compares it with the
// expected result. stockRows writes the data, viewer passes on the session's operator, and listed
// turns a dataset into short strings. The tests share the fixture's connection, so each replaces
// the stock rows before it reads. Row order counts, because the string lists are compared element
// by element.
class StockReports : public PurchaseFixture<StockReports> {
protected:
    StockViewer viewer() const { return {session.login.LoginName, session.rights.DeptRights}; }
    // Rows come out in dataset order as "BMBM/BM", or with extra as "BMBM/BM=value", for example
    // "01/P2=-1".
    QStringList listed(const db::Dataset &d, const char *extra = nullptr)
    {
        QStringList out;
        for (int r = 0; r < d.rowCount(); ++r) {
            QString s = d.value(r, "BMBM").toString() + QLatin1Char('/') + d.value(r, "BM").toString();
            if (extra)
                s += QLatin1Char('=') + d.value(r, extra).toString();
            out << s;
        }
        return out;
    }
    // The table is emptied first, so a test's counts and sums rest on these rows alone. The tuples
    // go into the statement as they stand and are read as Latin-1, so keep them ASCII.
    void stockRows(const char *values)
    {
        c->exec(QStringLiteral("delete from KC_KCDTB"));
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ,THTS,THQZ) values") + QString::fromLatin1(values));
    }
};

TEST_P(StockReports, StockListStatesDepartmentsAndCategories)
{
    // One row for each kind of state: 01/P1 has quantity and value, 01/P2 a value alone, 0102/P1
    // is negative, 02/P2 has a quantity alone and 01/P3 has neither.
    stockRows("('01','P1',5,40,8,null,null),('01','P2',0,10,0,null,null),('0102','P1',-2,-16,8,null,null),"
              "('02','P2',3,0,0,null,null),('01','P3',0,0,0,null,null)");
    struct Case {
        const char *name;
        int state;
        const char *dept, *category, *rights;
        bool enabledOnly;
        QStringList want;
    };
    const char *all = "'01','0102','02'";
    // P3 is disabled and outside category 01, so either filter drops it; P2 is in 0101 and is
    // therefore found under 01 too. State 1 leaves out zero, not negatives, so 0102/P1 with -2
    // stays.
    const Case cases[] = {
        {"all", 0, "%", "%", all, false, {"01/P1", "01/P2", "01/P3", "0102/P1", "02/P2"}},
        {"enabled only", 0, "%", "%", all, true, {"01/P1", "01/P2", "0102/P1", "02/P2"}},
        {"quantity not zero", 1, "%", "%", all, false, {"01/P1", "0102/P1", "02/P2"}},
        {"quantity zero", 2, "%", "%", all, false, {"01/P2", "01/P3"}},
        {"quantity negative", 3, "%", "%", all, false, {"0102/P1"}},
        {"no quantity, a value", 4, "%", "%", all, false, {"01/P2"}},
        {"a quantity, no value", 5, "%", "%", all, false, {"02/P2"}},
        {"department and those below it", 0, "01", "%", all, false, {"01/P1", "01/P2", "01/P3", "0102/P1"}},
        {"all within the operator's departments", 0, "%", "%", "'02'", false, {"02/P2"}},
        {"a department the operator may not see", 0, "01", "%", "'02'", false, {}},
        {"no departments", 0, "%", "%", "", false, {}},
        {"category and those below it", 0, "%", "01", all, false, {"01/P1", "01/P2", "0102/P1", "02/P2"}},
        {"category 0101", 0, "%", "0101", all, false, {"01/P2", "02/P2"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        StockListScope s;
        s.state = k.state;
        s.dept = QString::fromLatin1(k.dept);
        s.category = QString::fromLatin1(k.category);
        s.enabledOnly = k.enabledOnly;
        s.viewer = {QStringLiteral("zhang"), QString::fromLatin1(k.rights)};
        // A new dataset for each case, so no rows carry over from the one before.
        db::Dataset d(*c, QStringLiteral("KC_KCDTB"), {QStringLiteral("BMBM"), QStringLiteral("SPBM")});
        LoadStockList(*c, s, d);
        EXPECT_EQ(listed(d), k.want);
        // Cases that expect nothing have no row 0 to read a department name from.
        if (!k.want.isEmpty()) {
            EXPECT_FALSE(d.value(0, "BMMC").toString().isEmpty());
        }
    }
    EXPECT_EQ(stockListTitle(QStringLiteral("总店")), QStringLiteral("总店库存商品明细表"));
    // A name's position is its state number: entry 1 hides zero quantities, as state 1 does above.
    EXPECT_EQ(stockStateNames().at(1), QStringLiteral("不显示数量为零商品"));
}

TEST_P(StockReports, SumsRoundEachRowAndTheVarietyCountIgnoresTheBoxes)
{
    // LSJ 9.5 x 0.335 = 3.1825 on each row: 3.18 + 3.18, not 6.365 rounded.
    c->exec(QStringLiteral("update BM_SP set LSJ=9.5,HYJ=8.5,PFJ=9,PRICE=10 where BM in ('P1','P2')"));
    // enabledOnly drops 01/P3 and leaves three rows to sum; the one with quantity -1 is taken off
    // the totals.
    stockRows("('01','P1',0.335,2.68,8,null,null),('0102','P1',0.335,2.68,8,null,null),('02','P2',-1,-8,8,null,null),"
              "('01','P3',4,16,4,null,null)");
    StockListScope s;
    s.state = 0;
    s.viewer = viewer();
    s.enabledOnly = true;
    db::Dataset d(*c, QStringLiteral("KC_KCDTB"), {QStringLiteral("BMBM"), QStringLiteral("SPBM")});
    LoadStockList(*c, s, d);
    ASSERT_EQ(d.rowCount(), 3);
    const StockListSums t = SumStockList(d, 2);
    // 0.335 + 0.335 - 1. The quantity is added unrounded; 0.34 for each of the two rows would give
    // -0.32.
    EXPECT_DOUBLE_EQ(t.KCSL, -0.33);
    EXPECT_DOUBLE_EQ(t.KCJE, -2.64);
    // 3.18 + 3.18 - 9.5.
    EXPECT_DOUBLE_EQ(t.LSJ, -3.14);
    EXPECT_DOUBLE_EQ(t.PRICE, -3.3);
    // 8.5 x 0.335 = 2.8475 becomes 2.85 on two rows, less 8.5.
    EXPECT_DOUBLE_EQ(t.HYJ, -2.8);
    // 9 x 0.335 = 3.015 has to round up: 3.02 + 3.02 - 9 = -2.96, where 3.01 would give -2.98.
    EXPECT_DOUBLE_EQ(t.PFJ, -2.96);
    // Positive goods of the department and category, disabled or not, whatever the state shown.
    for (int state = 0; state < 6; ++state) {
        s.state = state;
        // P1 is in stock in both 01 and 0102 but counts once; P2 at -1 does not count.
        EXPECT_EQ(VarietyCount(*c, s), 2) << state; // P1 and the disabled P3
    }
    s.dept = QStringLiteral("02");
    EXPECT_EQ(VarietyCount(*c, s), 0);
    // Widened again before the category is narrowed, or the count would stay 0.
    s.dept = QStringLiteral("%");
    s.category = QStringLiteral("01");
    EXPECT_EQ(VarietyCount(*c, s), 1);
    EXPECT_EQ(varietyText(12), QStringLiteral("共[12]个品种"));
}

TEST_P(StockReports, EmptyRowsGoOnlyInTheOperatorsDepartments)
{
    // A row is empty when quantity and value are both zero, as in 01/P1 and 02/P1. 01/P2 still
    // carries a value of 5 and 0102/P2 a quantity of 1, so both must survive.
    stockRows("('01','P1',0,0,8,null,null),('01','P2',0,5,0,null,null),('02','P1',0,0,8,null,null),"
              "('0102','P2',1,0,0,null,null)");
    EXPECT_EQ(RemoveEmptyStockRows(*c, {QStringLiteral("zhang"), QStringLiteral("'01','0102'")}), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from KC_KCDTB")), 3);
    // 02/P1 is still there to be removed, so the 0 shows that empty rights mean no department
    // rather than every department.
    EXPECT_EQ(RemoveEmptyStockRows(*c, {QStringLiteral("zhang"), QString()}), 0);
    // For the login admin the same empty rights set no limit, and 02/P1 goes.
    EXPECT_EQ(RemoveEmptyStockRows(*c, {QStringLiteral("admin"), QString()}), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from KC_KCDTB")), 2);
}

TEST_P(StockReports, RowEditorSavesOnlyWhatItOpened)
{
    stockRows("('01','P1',3,24,8,null,null)");
    // What was read here is kept as the base that the save compares with the stored row.
    const auto opened = ReadStockRow(*c, QStringLiteral("01"), QStringLiteral("P1"));
    ASSERT_TRUE(opened);
    EXPECT_DOUBLE_EQ(opened->CBJJ, 8);
    StockRowValues edited{5, 40, 8};
    // A receipt posted meanwhile: the editor's values would undo it.
    c->exec(QStringLiteral("update KC_KCDTB set KCSL=4,KCJE=32 where BMBM='01' and SPBM='P1'"));
    // The stored 4 and 32 no longer match the opened 3 and 24, so the save returns false and the
    // quantity stays 4, not 5.
    EXPECT_FALSE(SaveStockRow(*c, QStringLiteral("01"), QStringLiteral("P1"), *opened, edited));
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("01"), QStringLiteral("P1"))[0], 4);
    // A fresh base is needed; with the old one the save would be refused again.
    const auto again = ReadStockRow(*c, QStringLiteral("01"), QStringLiteral("P1"));
    ASSERT_TRUE(again);
    // The value is stored to four places, 40.123456 as 40.1235, while the cost keeps its third
    // place.
    EXPECT_TRUE(SaveStockRow(*c, QStringLiteral("01"), QStringLiteral("P1"), *again, {5, 40.123456, 8.025}));
    EXPECT_EQ(stock(QStringLiteral("01"), QStringLiteral("P1")), (std::array<double, 3>{5, 40.1235, 8.025}));
    // 01/P2 has no stock row: the read gives nothing, and a save reports failure.
    EXPECT_FALSE(ReadStockRow(*c, QStringLiteral("01"), QStringLiteral("P2")));
    EXPECT_FALSE(SaveStockRow(*c, QStringLiteral("01"), QStringLiteral("P2"), {}, {1, 1, 1}));
}

TEST_P(StockReports, StockLevelAlarm)
{
    // P1 min 3 max 10; P2 max 4, no minimum.
    c->exec(QStringLiteral("update BM_SP set MIN_KC=0,MAX_KC=4 where BM='P2'"));
    // P1 has 1 + 1 = 2 over two departments, 3 - 2 = 1 short; P2 has 5, 5 - 4 = 1 over.
    stockRows("('01','P1',1,0,0,null,null),('0102','P1',1,0,0,null,null),('02','P2',5,0,0,null,null)");
    struct Case {
        const char *name, *dept;
        bool upper;
        QStringList want; // goods=SL/CY
    };
    // SL is blank where the department has no row of the goods. P1 in 02 then counts as nothing in
    // stock, and the whole minimum of 3 is the difference.
    const Case cases[] = {
        {"below the minimum", "%", false, {"P1=2/1"}},
        {"no row in the department", "02", false, {"P1=/3"}},
        {"above the maximum", "%", true, {"P2=5/1"}},
        {"not above in the department", "01", true, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        StockAlarmScope s;
        s.dept = QString::fromLatin1(k.dept);
        s.upper = k.upper;
        s.viewer = viewer();
        // Keyed by goods alone, since the departments' quantities are added into one row.
        db::Dataset d(*c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
        LoadStockAlarm(*c, s, d);
        QStringList got;
        // The null test keeps a missing stock row, "P1=/3", apart from a quantity of 0, which
        // would read "P1=0/3".
        for (int r = 0; r < d.rowCount(); ++r)
            got << d.value(r, "BM").toString() + QLatin1Char('=')
                       + (d.value(r, "SL").isNull() ? QString() : QString::number(d.value(r, "SL").toDouble()))
                       + QLatin1Char('/') + QString::number(StockAlarmDifference(d, r, k.upper));
        EXPECT_EQ(got, k.want);
    }
}

TEST_P(StockReports, ReturnAlarmDays)
{
    const QDate today = session.login.ServerDate;
    const auto at = [&](int days) { return QDateTime(today.addDays(days), QTime(0, 0)); };
    c->exec(QStringLiteral("delete from KC_KCDTB"));
    // 01/P3 without quantity and 0102/P2 with THTS 0 must stay out of the lists although their
    // dates are near. The dates bind to the question marks in row order.
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ,THTS,THQZ) values"
                           "('01','P1',2,16,8,30,?),('02','P1',2,16,8,30,?),('01','P2',1,20,20,10,?),"
                           "('01','P3',0,0,0,10,?),('0102','P2',5,100,20,0,?)"),
            {at(0), at(7), at(-1), at(1), at(2)});
    struct Case {
        const char *name;
        bool past, limit;
        int days;
        QStringList want; // department/goods=SYTS
    };
    // SYTS is THQZ less today. Due today is 0 and not yet past, and the limit includes its last
    // day: 6 leaves out 02/P1 at 7, 7 takes it in. Without the limit the days are ignored.
    const Case cases[] = {
        {"due today, within 0 days", false, true, 0, {"01/P1=0"}},
        {"within 6 days", false, true, 6, {"01/P1=0"}},
        {"within 7 days", false, true, 7, {"01/P1=0", "02/P1=7"}},
        {"not past, any days", false, false, 0, {"01/P1=0", "02/P1=7"}},
        {"past", true, true, 7, {"01/P2=-1"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ReturnAlarmScope s;
        s.past = k.past;
        s.limitDays = k.limit;
        s.days = k.days;
        s.today = today;
        s.viewer = viewer();
        db::Dataset d(*c, QStringLiteral("KC_KCDTB"), {QStringLiteral("BMBM"), QStringLiteral("SPBM")});
        LoadReturnAlarm(*c, s, d);
        EXPECT_EQ(listed(d, "SYTS"), k.want);
        // The yes-or-no check has to agree with the list for the same scope.
        EXPECT_EQ(ReturnAlarmDue(*c, s), !k.want.isEmpty());
    }
    // At start: the operator's departments only.
    ReturnAlarmScope s;
    s.today = today;
    s.days = 3;
    // 01/P1 is due today but outside these rights. The operator sees 02/P1, seven days off, so 3
    // days raise no alarm and 7 do.
    s.viewer = {QStringLiteral("zhang"), QStringLiteral("'02'")};
    EXPECT_FALSE(ReturnAlarmDue(*c, s));
    s.days = 7;
    EXPECT_TRUE(ReturnAlarmDue(*c, s));
}

PURCHASE_KINDS(StockReports);

} // namespace
