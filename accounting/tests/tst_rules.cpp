// The voucher, closing, ledger and statement rules as tables of cases, on
// both kinds.
#include "AccountingFixture.h"
#include "accounting/Closing.h"
#include "accounting/Ledgers.h"
#include "accounting/Statements.h"
#include "accounting/VoucherService.h"
#include "core/PartnerPosting.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

#include <gtest/gtest.h>

using namespace accounting;

namespace {

// Adds helpers for tests that call the rules directly: a voucher line dataset to edit in memory, a
// search in a report and a ready closing request.
class Rules : public AccountingFixture<Rules> {
protected:
    // The key is ID with XH, the two fields that checkVoucherLines fills in. The load supplies the
    // columns of JZPZ_MX, and the tests append their own rows, which they address from 0.
    std::unique_ptr<db::Dataset> lines()
    {
        auto l = std::make_unique<db::Dataset>(*c, QStringLiteral("JZPZ_MX"), QStringList{QStringLiteral("ID"), QStringLiteral("XH")});
        l->load(QStringLiteral("select * from JZPZ_MX where ID=?"), {QString()});
        return l;
    }
    // Returns the first row whose field equals the key, or -1. A caller that reads cells from the
    // result has to know that the row exists.
    int row(const business::ReportTable &t, const QString &key, const QString &field = QStringLiteral("KMBM"))
    {
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.value(r, field).toString() == key)
                return r;
        return -1;
    }
    ClosingRequest closing(int year, int month)
    {
        ClosingRequest r;
        // The middle value is the starting month, 1 in all these tests. The period is the one the
        // caller believes is current; closePeriod refuses when the database says otherwise.
        r.period = {year, 1, month};
        r.summary = texts::closingSummary(month);
        r.operatorName = QStringLiteral("张三");
        r.operatorCode = QStringLiteral("A0012");
        return r;
    }
};

// Each case pins one step of the check: lines are dropped first, then the remaining ones are
// looked at one by one, and the totals are compared last.
TEST_P(Rules, LineCheckReportsTheFirstFaultInItsOrder)
{
    struct L {
        const char *zy, *kmbm;
        double jf, df;
    };
    struct Case {
        std::vector<L> lines;
        const char *refusal; // empty: passes
        int row;             // the faulty line after the dropped ones went
        // The number of lines left in the dataset, which the check shortens even when it refuses.
        int kept;
    };
    // A line without an account is dropped whatever its amount: the case with 10 and no account
    // leaves no line at all. Two cases mark the limits of the total check: a difference of one
    // cent is refused, while 0.1 + 0.2 against 0.3 passes although the doubles are not exactly
    // equal.
    const Case cases[] = {
        {{{"付款", "1001", 100, 0}, {"付款", "1002", 0, 100}}, "", -1, 2},
        {{{"", "1001", 0, 0}}, "当前行[摘要]还没有填写呢！", 0, 1},        // summary first, then the amounts
        {{{"a", "1001", 0, 0}}, "当前行的借方或贷方金额还没有填写呢！", 0, 1},
        {{{"a", "1001", 5, 5}}, "当前行的借方和贷方金额同时不为零是错误的！", 0, 1},
        {{{"", "", 0, 0}, {"a", "1001", 1, 0}, {"a", "1002", 0, 0}}, "当前行的借方或贷方金额还没有填写呢！", 1, 2},
        {{{"a", "1001", 100.00, 0}, {"a", "1002", 0, 99.99}}, "借方和贷方金额合计不相等！", -1, 2},
        {{{"a", "1001", 0.1, 0}, {"a", "1001", 0.2, 0}, {"a", "1002", 0, 0.3}}, "", -1, 3},
        {{{"a", "", 10, 0}}, "还没有填写记帐凭证明细呢！", -1, 0},
        {{}, "还没有填写记帐凭证明细呢！", -1, 0},
    };
    for (const Case &k : cases) {
        auto l = lines();
        for (const L &x : k.lines) {
            // Rows are added in the order of the case, so a row number in the result can be
            // compared with k.row once the dropped lines are taken off.
            const int r = l->appendRow();
            l->setValue(r, QStringLiteral("ZY"), QString::fromUtf8(x.zy));
            l->setValue(r, QStringLiteral("KMBM"), QString::fromLatin1(x.kmbm));
            l->setValue(r, QStringLiteral("JFJE"), x.jf);
            l->setValue(r, QStringLiteral("DFJE"), x.df);
        }
        const auto refusal = checkVoucherLines(*l, QStringLiteral("V1"));
        EXPECT_EQ(refusal ? refusal->text : QString(), QString::fromUtf8(k.refusal)) << k.refusal;
        // Faults of the voucher as a whole, such as unequal totals, name no line and give -1, as
        // does a pass in this comparison.
        EXPECT_EQ(refusal ? refusal->row : -1, k.row) << k.refusal;
        EXPECT_EQ(l->rowCount(), k.kept) << k.refusal;
        if (!refusal)
            for (int r = 0; r < l->rowCount(); ++r) {
                // A pass also prepares the lines for saving: numbers run from 1 without gaps after
                // the drops, and each line takes the voucher's ID.
                EXPECT_EQ(l->value(r, QStringLiteral("XH")).toInt(), r + 1);
                EXPECT_EQ(l->value(r, QStringLiteral("ID")).toString(), QStringLiteral("V1"));
            }
    }
}

// Applies accounts of different depth and kind to one line in turn. Each case checks the level
// codes, the final code, the full name and the column that holds the item.
TEST_P(Rules, AccountPathWithAuxiliaryItem)
{
    struct Case {
        // The ID is the path of codes joined by commas, which is why the third-level tax account
        // is written with all three codes.
        const char *id;   // BM_KM.ID of the chosen account
        const char *item; // partner/department/staff code, empty: none chosen
        const char *km1, *km2, *km3, *kmbm, *column;
        const char *kmqc;
    };
    const Case cases[] = {
        // 1122 takes partners: the item is one more level.
        {"1122", "1010001", "1122", "11221010001", "", "11221010001", "DWBM", "应收账款 - 华丰(1010001)"},
        {"1122", "", "1122", "", "", "1122", "", "应收账款"}, // picker cancelled: the plain account
        {"2221,222101,22210101", "", "2221", "222101", "22210101", "22210101", "", "应交税费 - 应交增值税 - 进项税额"},
        // Replacing a second-level account by a first-level one empties the deeper levels.
        {"1001", "", "1001", "", "", "1001", "", "库存现金"},
        // 1405 takes departments.
        {"1405", "01", "1405", "140501", "", "140501", "BMBM", "库存商品 - 华丰(01)"},
    };
    // The cases share a single line on purpose: each one has to clear what the one before it left,
    // starting with the stale values set here.
    auto l = lines();
    const int r = l->appendRow();
    l->setValue(r, QStringLiteral("KM2BM"), QStringLiteral("stale"));
    l->setValue(r, QStringLiteral("KM3BM"), QStringLiteral("stale"));
    l->setValue(r, QStringLiteral("DWBM"), QStringLiteral("stale"));
    for (const Case &k : cases) {
        const auto a = accountOfPath(*c, QString::fromLatin1(k.id));
        ASSERT_TRUE(a) << k.id;
        // Left empty when no item was picked, which differs from an item with an empty code.
        std::optional<AuxItem> item;
        if (*k.item)
            item = AuxItem{QString::fromLatin1(k.item), QStringLiteral("华丰")};
        applyAccount(*l, r, *a, item);
        EXPECT_EQ(l->value(r, QStringLiteral("KM1BM")).toString(), QString::fromLatin1(k.km1)) << k.id;
        EXPECT_EQ(l->value(r, QStringLiteral("KM2BM")).toString(), QString::fromLatin1(k.km2)) << k.id;
        EXPECT_EQ(l->value(r, QStringLiteral("KM3BM")).toString(), QString::fromLatin1(k.km3)) << k.id;
        EXPECT_EQ(l->value(r, QStringLiteral("KMBM")).toString(), QString::fromLatin1(k.kmbm)) << k.id;
        EXPECT_EQ(l->value(r, QStringLiteral("KMQC")).toString(), QString::fromUtf8(k.kmqc)) << k.id;
        // Exactly the column of the account's own kind may hold the item. After 1122 with a
        // partner, the 1405 case must have the department in BMBM and nothing in DWBM.
        for (const char *col : {"DWBM", "BMBM", "YGBM"})
            EXPECT_EQ(l->value(r, QLatin1String(col)).toString(),
                      QString::fromLatin1(col) == QLatin1String(k.column) ? QString::fromLatin1(k.item) : QString())
                << k.id << col;
    }
    // The last set flag decides the kind; a third-level account takes no item.
    EXPECT_EQ(auxKindOf(QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("F")), QStringLiteral("BM"));
    EXPECT_EQ(auxKindOf(QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("T")), QStringLiteral("YG"));
    AccountChoice deep{{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, QStringLiteral("x"), QStringLiteral("DW")};
    EXPECT_FALSE(takesAuxItem(deep));
    EXPECT_EQ(accountsOfCode(*c, QStringLiteral("1122")).size(), 1u);
    EXPECT_TRUE(accountsOfCode(*c, QStringLiteral("1")).empty()) << "a class row is no account";
}

// The result is the index of the line that received the difference, or -1 when debit and credit
// already agree.
TEST_P(Rules, AutoBalanceFillsTheFirstEmptyLineOrAppends)
{
    auto l = lines();
    int r = l->appendRow();
    l->setValue(r, QStringLiteral("JFJE"), 150.0);
    r = l->appendRow();
    l->setValue(r, QStringLiteral("DFJE"), 100.0);
    r = l->appendRow(); // empty
    // 150 debit against 100 credit leaves 50 missing on the credit side, which goes into the empty
    // third line at index 2.
    EXPECT_EQ(autoBalance(*l, QStringLiteral("V"), QStringLiteral("摘")), 2);
    EXPECT_DOUBLE_EQ(l->value(2, QStringLiteral("DFJE")).toDouble(), 50);
    EXPECT_EQ(autoBalance(*l, QStringLiteral("V"), QStringLiteral("摘")), -1) << "balanced: nothing happens";
    l->setValue(1, QStringLiteral("DFJE"), 300.0);
    // Credit is now 300 + 50 against 150 debit. No line is empty any more, so 200 is appended as a
    // debit at index 3, with the given summary.
    EXPECT_EQ(autoBalance(*l, QStringLiteral("V"), QStringLiteral("摘")), 3);
    EXPECT_DOUBLE_EQ(l->value(3, QStringLiteral("JFJE")).toDouble(), 200);
    EXPECT_EQ(l->value(3, QStringLiteral("ZY")).toString(), QStringLiteral("摘"));
}

// Follows closings from March to May and back. It checks which movements count, how the transfer
// lines are signed and numbered, and that a closing or cancel touches its own month alone.
TEST_P(Rules, ClosingLines)
{
    // March: revenue with a net debit on 500101, other income, an expense on a
    // disabled account, a cost-class account (stays), an unaudited voucher
    // and a voucher of April (neither counts).
    c->exec(QStringLiteral("update BM_KM set QY_FLAG='F' where BM='5711'"));
    voucher(QStringLiteral("V1"), QDate(2024, 3, 5), {{"1001", "", "", "1001", 100, 0}, {"5001", "500101", "", "500101", 0, 100}});
    // With the 100 credited by V1 this leaves revenue at 100 - 130 = -30.
    voucher(QStringLiteral("V2"), QDate(2024, 3, 6), {{"5001", "500101", "", "500101", 130, 0}, {"1001", "", "", "1001", 0, 130}});
    voucher(QStringLiteral("V3"), QDate(2024, 3, 31), {{"1001", "", "", "1001", 55.5, 0}, {"5301", "", "", "5301", 0, 55.5}});
    // The 12 on 5711 is transferred, while the 8 on 4001 must not appear in any closing line.
    voucher(QStringLiteral("V4"), QDate(2024, 3, 7), {{"5711", "", "", "5711", 12, 0}, {"4001", "", "", "4001", 8, 0}, {"1001", "", "", "1001", 0, 20}});
    voucher(QStringLiteral("V5"), QDate(2024, 3, 8), {{"5401", "", "", "5401", 999, 0}, {"1001", "", "", "1001", 0, 999}}, false);
    voucher(QStringLiteral("V6"), QDate(2024, 4, 1), {{"5401", "", "", "5401", 7, 0}, {"1001", "", "", "1001", 0, 7}});
    QStringList written;
    const PeriodShown now = closePeriod(*c, closing(2024, 3), &written);
    EXPECT_EQ(now.month, 4);
    // 营业收入 (-30 + 0 other revenue), 其它收益 (55.50), 其它损失 (12): three vouchers, serials one by one.
    ASSERT_EQ(written, (QStringList{QStringLiteral("2403310012800001"), QStringLiteral("2403310012800002"),
                                    QStringLiteral("2403310012800003")}));
    // Turns each line into account, debit and credit in line order, so a whole voucher is compared
    // at once.
    auto amounts = [&](const QString &id) {
        QStringList out;
        for (db::Rows r = c->query(QStringLiteral("select KMBM,JFJE,DFJE,ZY,DWBM from JZPZ_MX where ID=? order by XH"), {id}); r.next();)
            out << QStringLiteral("%1 %2 %3").arg(r.value(0).toString()).arg(r.value(1).toDouble()).arg(r.value(2).toDouble());
        return out;
    };
    // A negative net stays on its usual side with its sign: -30 as a debit on 500101 and as a
    // credit on 3103, not 30 on the opposite sides.
    EXPECT_EQ(amounts(written[0]), (QStringList{QStringLiteral("500101 -30 0"), QStringLiteral("3103 0 -30")}));
    EXPECT_EQ(amounts(written[1]), (QStringList{QStringLiteral("5301 55.5 0"), QStringLiteral("3103 0 55.5")}));
    // A loss goes the other way round: the expense account is credited and 3103 debited.
    EXPECT_EQ(amounts(written[2]), (QStringList{QStringLiteral("5711 0 12"), QStringLiteral("3103 12 0")}));
    db::Rows h = c->query(QStringLiteral("select RQ,SSNY,SH,DJLX,PZH,ZDR,SHR,PZZ from JZPZ_ZB where ID=?"), {written[0]});
    ASSERT_TRUE(h.next());
    EXPECT_EQ(db::toDateTime(h.value(0)).date(), QDate(2024, 3, 31));
    EXPECT_EQ(h.value(1).toString(), QStringLiteral("20243"));
    // A closing voucher is born audited, and its voucher number equals its ID.
    EXPECT_EQ(h.value(2).toString() + h.value(3).toString() + h.value(4).toString(), QStringLiteral("TJZ") + written[0]);
    // The operator of the request is entered both as the maker and as the auditor.
    EXPECT_EQ(h.value(5).toString() + h.value(6).toString() + h.value(7).toString(), QStringLiteral("张三张三记"));
    EXPECT_EQ(c->scalar(QStringLiteral("select ZY from JZPZ_MX where ID=? and XH=1"), {written[0]}).toString(),
              QStringLiteral("结转3月份损益-营业收入"));

    // The same period again is another session's: refused, nothing written.
    try {
        // The request still says March while the database is in April. Only PostingRefused is
        // caught here, so any other exception fails the test.
        closePeriod(*c, closing(2024, 3));
        ADD_FAILURE() << "closed twice";
    } catch (const core::PostingRefused &e) {
        EXPECT_EQ(e.message(), texts::periodChanged());
    }
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JZ'")).toInt(), 3);

    // April has no profit-and-loss movement counted twice: V6 alone.
    closePeriod(*c, closing(2024, 4), &written);
    EXPECT_EQ(written.size(), 1);
    // May without movements writes nothing but moves on.
    closePeriod(*c, closing(2024, 5), &written);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(c->scalar(QStringLiteral("select DQYF from GG_XTBL")).toInt(), 6);
    // Cancels go back one month at a time and take only that month's vouchers.
    cancelClosing(*c, {2024, 1, 6});
    cancelClosing(*c, {2024, 1, 5});
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JZ'")).toInt(), 3);
    EXPECT_EQ(c->scalar(QStringLiteral("select DQYF from GG_XTBL")).toInt(), 4);
}

// The turn of the year changes year and month together, and the cancel has to find its way back
// from the new year using the returned period.
TEST_P(Rules, DecemberClosingMovesTheYearAndCancelComesBack)
{
    setPeriod(2024, 1, 12);
    voucher(QStringLiteral("V1"), QDate(2024, 12, 20), {{"1001", "", "", "1001", 10, 0}, {"5001", "", "", "5001", 0, 10}});
    QStringList written;
    const PeriodShown now = closePeriod(*c, closing(2024, 12), &written);
    EXPECT_EQ(now.year, 2025);
    EXPECT_EQ(now.month, 1);
    ASSERT_EQ(written.size(), 1);
    // The month is not padded, so December has six characters where March has five.
    EXPECT_EQ(c->scalar(QStringLiteral("select SSNY from JZPZ_ZB where ID=?"), {written[0]}).toString(), QStringLiteral("202412"));
    EXPECT_TRUE(written[0].startsWith(QStringLiteral("241231")));
    db::Rows p = c->query(QStringLiteral("select QYND,QYYF,DQYF from GG_XTBL"));
    ASSERT_TRUE(p.next());
    // Closing December sets the starting month to 1 along with the current month of the new year.
    EXPECT_EQ(QStringLiteral("%1/%2/%3").arg(p.value(0).toInt()).arg(p.value(1).toInt()).arg(p.value(2).toInt()), QStringLiteral("2025/1/1"));
    const PeriodShown back = cancelClosing(*c, now);
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 12);
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JZ'")).toInt(), 0);
    // Without an enabled 本年利润 the closing refuses and keeps the period.
    c->exec(QStringLiteral("update BM_KM set QY_FLAG='F' where BM='3103'"));
    // The cancel has made December current again, so the refusal is due to the disabled 3103 and
    // not to the period.
    EXPECT_THROW(closePeriod(*c, closing(2024, 12)), core::PostingRefused);
    EXPECT_EQ(c->scalar(QStringLiteral("select DQYF from GG_XTBL")).toInt(), 12);
    c->exec(QStringLiteral("update BM_KM set QY_FLAG='T' where BM='3103'"));
}

// Runs the ledger on one account with an opening and then on one without, and ends with the two
// requests it refuses.
TEST_P(Rules, LedgerRunningBalance)
{
    opening(2024, {{"1001", "1001", "借", 1000, 0}});
    voucher(QStringLiteral("V1"), QDate(2024, 3, 2), {{"1001", "", "", "1001", 200, 0}, {"5001", "", "", "5001", 0, 200}});
    voucher(QStringLiteral("V2"), QDate(2024, 3, 9), {{"5601", "", "", "5601", 300, 0}, {"1001", "", "", "1001", 0, 300}});
    // Unaudited, so its 999 must not show up in any row.
    voucher(QStringLiteral("V3"), QDate(2024, 3, 9), {{"1001", "", "", "1001", 999, 0}, {"5001", "", "", "5001", 0, 999}}, false);
    business::ReportTable t;
    t.setFields(ledgerFields(false));
    // The last value chooses the form: false sums up by day, true lists the vouchers one by one.
    LedgerRequest r{QStringLiteral("1001"), {}, {}, {}, QDate(2024, 3, 1), QDate(2024, 3, 31), false};
    QString name;
    ASSERT_FALSE(runLedger(*c, r, t, &name));
    EXPECT_EQ(name, QStringLiteral("库存现金"));
    ASSERT_EQ(t.rowCount(), 5); // opening, two days, the two summary rows
    // Joins the cells as text, so that an empty cell stays different from a zero.
    auto line = [&](int row) {
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(t.value(row, QStringLiteral("ZY")).toString())
            .arg(t.value(row, QStringLiteral("JFJE")).toString(), t.value(row, QStringLiteral("DFJE")).toString(),
                 t.value(row, QStringLiteral("FX")).toString(), t.value(row, QStringLiteral("YE")).toString());
    };
    EXPECT_EQ(line(0), QStringLiteral("期初余额|1000||借|1000"));
    // The balance runs from row to row: 1000 + 200 = 1200, then 1200 - 300 = 900.
    EXPECT_EQ(line(1), QStringLiteral("汇总|200||借|1200"));
    EXPECT_EQ(line(2), QStringLiteral("汇总||300|借|900"));
    // This row ignores the opening: 200 - 300 = -100. The sign is kept and the direction stays 借.
    EXPECT_EQ(line(3), QStringLiteral("本期发生额及本期余额|200|300|借|-100"));
    // The last row counts the opening as a debit: 1000 + 200 = 1200 against 300, so 900.
    EXPECT_EQ(line(4), QStringLiteral("累计发生额及期未余额|1200|300|借|900"));
    EXPECT_EQ(t.value(1, QStringLiteral("RQ")).toDate(), QDate(2024, 3, 2));

    t.setFields(ledgerFields(true));
    r.detail = true;
    r.account = QStringLiteral("5601");
    ASSERT_FALSE(runLedger(*c, r, t));
    // The opening, a single voucher line and the two summary rows.
    ASSERT_EQ(t.rowCount(), 4);
    EXPECT_EQ(t.value(1, QStringLiteral("PZH")).toString(), QStringLiteral("V2"));
    // An account without an opening shows 平 for its direction and leaves the amounts empty.
    EXPECT_EQ(line(0), QStringLiteral("期初余额|||平|"));

    r.from = QDate(2024, 12, 1);
    r.to = QDate(2025, 1, 31);
    EXPECT_EQ(runLedger(*c, r, t).value_or(QString()), QStringLiteral("日期范围不能跨年度！"));
    // 1 is a class of accounts and not an account. The dates still span two years, so this also
    // shows that the account is checked before the range.
    r.account = QStringLiteral("1");
    EXPECT_EQ(runLedger(*c, r, t).value_or(QString()), QStringLiteral("请选择科目！"));
}

// Signed lines feed a running total that the "=" lines print, for the month in BQ and for the year
// to date in LJ.
TEST_P(Rules, ProfitStatementCascade)
{
    // Default definition: 5001 +, 5401 -, 5403 -, 5601 -, then "=".
    voucher(QStringLiteral("V1"), QDate(2024, 3, 2), {{"1001", "", "", "1001", 1000, 0}, {"5001", "500101", "", "500101", 0, 1000}});
    // Returned revenue is booked as a debit and lowers the line: 1000 - 100 = 900.
    voucher(QStringLiteral("V2"), QDate(2024, 3, 3), {{"5001", "500101", "", "500101", 100, 0}, {"1001", "", "", "1001", 0, 100}});
    voucher(QStringLiteral("V3"), QDate(2024, 3, 4), {{"5401", "", "", "5401", 600, 0}, {"1405", "", "", "1405", 0, 600}});
    // Dated February, so it counts in LJ and leaves BQ of the same line empty.
    voucher(QStringLiteral("V4"), QDate(2024, 2, 4), {{"5601", "560102", "", "560102", 50, 0}, {"1001", "", "", "1001", 0, 50}});
    ClosingRequest req = closing(2024, 3);
    // The closing brings the balance of 5001 to zero, so a statement that read its vouchers as
    // movements would show 0 in place of 900.
    closePeriod(*c, req); // the closing vouchers do not empty the lines
    c->exec(QStringLiteral("update GG_LRB set KMBM='9999' where ID=13")); // an account the chart lacks
    business::ReportTable t;
    t.setFields(profitFields());
    ASSERT_FALSE(runProfitStatement(*c, QDate(2024, 3, 1), QDate(2024, 3, 31), t));
    // Rows follow the definition's ID, which starts at 1. The result is text because an empty cell
    // and a 0 have to be told apart.
    auto at = [&](int id, const char *f) { return t.value(id - 1, QLatin1String(f)).toString(); };
    EXPECT_EQ(at(1, "BQ"), QStringLiteral("900"));
    EXPECT_EQ(at(2, "BQ"), QStringLiteral("600"));
    EXPECT_EQ(at(4, "BQ"), QString()) << "nothing in March";
    EXPECT_EQ(at(4, "LJ"), QStringLiteral("50")) << "the year to date";
    // 900 - 600 = 300 for March. The year to date also takes off the 50 from February: 900 - 600 -
    // 50 = 250.
    EXPECT_EQ(at(5, "BQ"), QStringLiteral("300"));
    EXPECT_EQ(at(5, "LJ"), QStringLiteral("250"));
    EXPECT_EQ(at(13, "LJ"), QString());
    EXPECT_EQ(at(16, "BQ"), QStringLiteral("300")) << "净利润";
    EXPECT_EQ(at(5, "HC"), QStringLiteral("5"));
    // A line without account or operator stays empty and leaves the totals.
    c->exec(QStringLiteral("update GG_LRB set YSF='' where ID=10"));
    c->exec(QStringLiteral("update GG_LRB set KMBM='9999' where ID=13"));
    ASSERT_FALSE(runProfitStatement(*c, QDate(2024, 3, 1), QDate(2024, 3, 31), t));
    EXPECT_EQ(at(10, "BQ"), QString());
    // An emptied "=" line does not restart the total; the next one still prints 300.
    EXPECT_EQ(at(14, "BQ"), QStringLiteral("300"));
    c->exec(QStringLiteral("update GG_LRB set YSF='=' where ID=10"));
    c->exec(QStringLiteral("update GG_LRB set KMBM='5711' where ID=13"));
}

// Goes from the formula parser and the checks of the definition to the finished sheet, before and
// after a closing.
TEST_P(Rules, BalanceSheetFormulasAndMatching)
{
    struct F {
        const char *text;
        bool ok;
        int terms;
    };
    // A term needs the letter H, in either case, before its number, and a sign between it and the
    // next term. Blanks and a leading sign are accepted; a dangling sign or an empty text is not.
    for (const F &f : {F{"H4-H5", true, 2}, F{"-H1+h2", true, 2}, F{"H1+", false, 0}, F{"H1H2", false, 0}, F{"4-5", false, 0},
                       F{"H", false, 0}, F{"", false, 0}, F{"H1 + H20", true, 2}}) {
        const auto terms = parseFormula(QString::fromLatin1(f.text));
        EXPECT_EQ(bool(terms), f.ok) << f.text;
        if (terms) {
            EXPECT_EQ(int(terms->size()), f.terms) << f.text;
        }
    }
    // Codes are compared as whole entries: 1001 is part of the text 21001 but is not in that list.
    EXPECT_FALSE(listNames(QStringLiteral("21001,"), QStringLiteral("1001")));
    EXPECT_TRUE(listNames(QStringLiteral("1001,1002,1012,"), QStringLiteral("1002")));
    // 1 is the asset side, 2 the side of liabilities and equity, and 0 an account that belongs to
    // neither, such as revenue.
    EXPECT_EQ(sideOf(QStringLiteral("4001")), 1);
    EXPECT_EQ(sideOf(QStringLiteral("3103")), 2);
    EXPECT_EQ(sideOf(QStringLiteral("5001")), 0);

    // Definition check: the row is named; the last HC2 bounds the numbers.
    db::Dataset rows(*c, QStringLiteral("GG_ZCFZB"), {QStringLiteral("ID")});
    // Ordered by ID, so index 6 is the row that the messages call 第7行. The edits stay in this
    // dataset, as nothing saves it, and the sheets below use the stored definition.
    rows.load(QStringLiteral("select * from GG_ZCFZB order by ID"));
    EXPECT_FALSE(checkBalanceSheetDefinition(rows));
    rows.setValue(6, QStringLiteral("GS1"), QStringLiteral("H4-"));
    // Fourteen characters take in the row number, its name in brackets and the first words after
    // it, but not the rest of the message.
    EXPECT_EQ(checkBalanceSheetDefinition(rows).value_or(QString()).left(14), QStringLiteral("第7行[应收股利]的计算公式"));
    rows.setValue(6, QStringLiteral("GS1"), QStringLiteral("H4-H101"));
    EXPECT_TRUE(checkBalanceSheetDefinition(rows).value_or(QString()).contains(QStringLiteral("[101]超出范围(0-100)")));
    // The formula fault is removed first; otherwise it could be reported in place of the line
    // number that is tested next.
    rows.setValue(6, QStringLiteral("GS1"), QString());
    rows.setValue(6, QStringLiteral("HC2"), 120);
    EXPECT_TRUE(checkBalanceSheetDefinition(rows).value_or(QString()).contains(QStringLiteral("行次[120]")));

    // Openings at every level, parents holding their children (1012 over 101201).
    opening(2024, {{"1012", "1012", "借", 300, 0}, {"1012,101201", "101201", "借", 300, 0}, {"3001", "3001", "贷", 0, 300}});
    voucher(QStringLiteral("V1"), QDate(2024, 3, 2), {{"1012", "101201", "", "101201", 70, 0}, {"5001", "", "", "5001", 0, 70}});
    voucher(QStringLiteral("V2"), QDate(2024, 3, 3), {{"4001", "", "", "4001", 20, 0}, {"2202", "", "", "2202", 0, 20}});
    business::ReportTable t;
    t.setFields(balanceSheetFields());
    // Before the closing the profit is only in 5001: the sheet does not balance.
    ASSERT_FALSE(runBalanceSheet(*c, QDate(2024, 3, 31), t));
    auto at = [&](int id, const char *f) { return t.value(id - 1, QLatin1String(f)).toDouble(); };
    // Opening 300 plus the 70 of March, which was booked on the child 101201.
    EXPECT_DOUBLE_EQ(at(2, "YE1"), 370) << "101201 through its first level 1012";
    EXPECT_DOUBLE_EQ(at(2, "NC1"), 300) << "the child's opening is in its parent's";
    EXPECT_DOUBLE_EQ(at(11, "YE1"), 20) << "a cost account stays on the asset side";
    // Assets are 370 + 20 = 390. The other side has 300 equity and 20 payables, and the missing 70
    // is the revenue still in 5001.
    EXPECT_DOUBLE_EQ(at(36, "YE1"), 390);
    EXPECT_DOUBLE_EQ(at(36, "YE2"), 320);
    closePeriod(*c, closing(2024, 3));
    ASSERT_FALSE(runBalanceSheet(*c, QDate(2024, 3, 31), t));
    EXPECT_DOUBLE_EQ(at(25, "YE2"), 70) << "本年利润 after the closing";
    // The closing moves the 70 to 3103, which brings the right side to 320 + 70 = 390.
    EXPECT_DOUBLE_EQ(at(36, "YE1"), at(36, "YE2"));
    EXPECT_DOUBLE_EQ(at(36, "NC1"), 300);
    // A formula of a later row's line counts 0; a second row naming a code gets nothing.
    c->exec(QStringLiteral("update GG_ZCFZB set GS1='H1+H50' where ID=15"));
    // Row 2 comes first and keeps 1012; 1001 has no movements in this test, so row 3 ends at 0.
    c->exec(QStringLiteral("update GG_ZCFZB set KMBM1='1001,1012' where ID=3"));
    ASSERT_FALSE(runBalanceSheet(*c, QDate(2024, 3, 31), t));
    EXPECT_DOUBLE_EQ(at(15, "YE1"), 370);
    EXPECT_DOUBLE_EQ(at(3, "YE1"), 0);
}

// Works through one set of openings and vouchers in both reports: parents against children,
// both-sided openings, and accounts that appear through movements alone.
TEST_P(Rules, BalancesAndTrialBalance)
{
    // The first-level rows balance: 500 debit on 1122 against a net credit of 240 - 40 = 200 on
    // 2221 and 300 on 3001. The lower levels repeat parts of these amounts and are not added
    // again.
    opening(2024, {{"1122", "1122", "借", 500, 0},
                   {"1122,1010001", "11221010001", "借", 500, 0},
                   {"2221", "2221", "贷", 40, 240},
                   {"2221,222101", "222101", "贷", 40, 240},
                   {"2221,222101,22210101", "22210101", "借", 40, 0},
                   {"2221,222101,22210102", "22210102", "贷", 0, 240},
                   {"3001", "3001", "贷", 0, 300}});
    // Dated before the reported month, so its 100 belongs to the movements before the period: 500
    // + 100 = 600 at the start of March.
    voucher(QStringLiteral("V1"), QDate(2024, 2, 2), {{"1122", "11221010001", "", "11221010001", 100, 0, "1010001"}, {"5001", "", "", "5001", 0, 100}});
    voucher(QStringLiteral("V2"), QDate(2024, 3, 2), {{"1001", "", "", "1001", 80, 0}, {"1122", "11221010001", "", "11221010001", 0, 80, "1010001"}});
    voucher(QStringLiteral("V3"), QDate(2024, 3, 5), {{"2221", "222101", "22210101", "22210101", 13, 0}, {"1001", "", "", "1001", 0, 13}});
    business::ReportTable t;
    t.setFields(balanceFields());
    ASSERT_FALSE(runAccountBalances(*c, QDate(2024, 3, 1), QDate(2024, 3, 31), t));
    const int ar = row(t, QStringLiteral("1122")), item = row(t, QStringLiteral("11221010001")), tax = row(t, QStringLiteral("2221"));
    ASSERT_GE(ar, 0);
    ASSERT_GE(item, 0) << "the partner's opening line is a row of its own";
    // Levels count from 0, so an item directly below a first-level account has 1.
    EXPECT_EQ(t.value(item, QStringLiteral("KMCC")).toInt(), 1);
    EXPECT_DOUBLE_EQ(t.number(ar, QStringLiteral("QCFS_JF")), 100);
    EXPECT_DOUBLE_EQ(t.number(ar, QStringLiteral("QCYE_JF")), 600);
    // 600 less the 80 received in March. The partner's own row must give the same 520, as all
    // movements on 1122 are his.
    EXPECT_DOUBLE_EQ(t.number(ar, QStringLiteral("QMYE_JF")), 520);
    EXPECT_DOUBLE_EQ(t.number(item, QStringLiteral("QMYE_JF")), 520);
    EXPECT_TRUE(t.value(ar, QStringLiteral("QMYE_DF")).isNull()) << "a debit account fills the debit side only";
    EXPECT_DOUBLE_EQ(t.number(tax, QStringLiteral("QCYE_DF")), 200) << "both opening sides net";
    // The 13 on the input tax is a debit on a credit account, which takes 200 down to 187.
    EXPECT_DOUBLE_EQ(t.number(tax, QStringLiteral("QMYE_DF")), 187);
    EXPECT_DOUBLE_EQ(t.number(row(t, QStringLiteral("222101")), QStringLiteral("BQFS_JF")), 13) << "through KM2BM";
    // The third argument is the number of levels to show, the fourth the class to which the code
    // must belong.
    EXPECT_TRUE(balanceRowShown(t, ar, 3, QStringLiteral("1")));
    EXPECT_FALSE(balanceRowShown(t, ar, 3, QStringLiteral("2")));
    // The percent sign leaves the class open, so it is the level that hides the item when one
    // level is asked for.
    EXPECT_FALSE(balanceRowShown(t, item, 1, QStringLiteral("%")));

    // setFields gives the table the trial balance's columns before it is reused, and the row
    // numbers found above no longer apply.
    t.setFields(trialFields());
    ASSERT_FALSE(runTrialBalance(*c, QDate(2024, 3, 1), QDate(2024, 3, 31), t));
    const int total = t.rowCount() - 1;
    EXPECT_EQ(t.value(total, QStringLiteral("KMBM")).toString(), QStringLiteral("99999"));
    EXPECT_EQ(t.value(total, QStringLiteral("KMMC")).toString(), QStringLiteral("合 计"));
    EXPECT_GE(row(t, QStringLiteral("1001")), 0) << "appended by its movements";
    // 5001 has no opening line; its 100 from February becomes the balance at the start of March.
    EXPECT_DOUBLE_EQ(t.number(row(t, QStringLiteral("5001")), QStringLiteral("QCDFYE")), 100);
    for (auto [a, b] : {std::pair{"QCJFYE", "QCDFYE"}, std::pair{"BQJFJE", "BQDFJE"}, std::pair{"QMJFYE", "QMDFYE"}})
        EXPECT_DOUBLE_EQ(t.number(total, QLatin1String(a)), t.number(total, QLatin1String(b))) << a;
    // Debit: 520 on 1122 and 80 - 13 = 67 on 1001. Credit: 187 on 2221, 100 on 5001 and 300 on
    // 3001. Both come to 587.
    EXPECT_DOUBLE_EQ(t.number(total, QStringLiteral("QMJFYE")), 587);
    // The range ends in January 2025, and a report across two years is refused with a text, not an
    // exception.
    EXPECT_EQ(runTrialBalance(*c, QDate(2024, 12, 15), QDate(2025, 1, 10), t).value_or(QString()), texts::acrossYears());
}

// Each test above runs once per database kind, so SQL used by the rules has to work in both
// dialects.
INSTANTIATE_TEST_SUITE_P(Kinds, Rules, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
