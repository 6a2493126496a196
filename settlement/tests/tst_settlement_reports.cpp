// The settlement reports on rows written straight into the tables, on both
// kinds: money in and out merged by key when a department or method was
// renamed, the analysis's order with its total row last, the statement's
// rows (a card-and-cash sale, a negative advance-paid settlement, the five
// offset kinds) whose cumulative balances equal the partner's, the kinds a
// restricted operator may not see, the balance list's condition, footers
// and net-balance text, the page size, and the open items.
#include "core/BLL_1.h"
#include "SettlementReportFixture.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "settlement/JS_ReportRules.h"

#include <gtest/gtest.h>
#include <optional>

using namespace settlement;

namespace {

// Adds nothing to the fixture. It gives these tests a suite name of their own, and passes itself
// to the template as the fixture expects.
class SettlementReports : public SettlementReportFixture<SettlementReports> {};

// The documents share a department code and a method code but carry different names for them, as
// after a rename. The reports must group by the code; grouping by name would split the row and its
// sums.
TEST_P(SettlementReports, MoneyMergedByKeyWhenRenamed)
{
    head("XSD", "Q1", "2026-05-02 10:00:00", "P1", {{"BMMC", QStringLiteral("一店")}});
    money("XSD", "Q1", 1, "1", "现金", 100);
    head("SKD", "Q2", "2026-05-02 11:00:00", "P1", {{"BMMC", QStringLiteral("一店(新)")}});
    money("SKD", "Q2", 1, "1", "现金(新)", 30);
    money("SKD", "Q2", 2, "1", "现金(新)", 20);
    head("RKD", "Q3", "2026-05-02 09:00:00", "P1", {{"BMMC", QStringLiteral("一店(新)")}});
    money("RKD", "Q3", 1, "1", "现金", 30);
    // The first range ends on 2 May and leaves Q4 out by its date. The analysis below runs to 3
    // May, so there it is the false given here that must keep the 999 out of the total.
    head("XSD", "Q4", "2026-05-03 10:00:00", "P1", {}, false);
    money("XSD", "Q4", 1, "1", "现金", 999);
    head("FSD", "Q5", "2026-05-02 12:00:00", "");
    // Q5 is paid by method 2. It therefore counts in the department's row but not in the row of
    // method 1, which is why the two passes expect different sums.
    money("FSD", "Q5", 1, "2", "银行", 5);
    const auto s = scope(QDate(2026, 5, 1), QDate(2026, 5, 2));
    for (const char *how : {"部门", "method"}) {
        ReportTable t;
        // The word method is only a marker that picks moneyDetail. The other entry is a real
        // grouping name and is handed to moneySummary as it stands.
        const bool byMethod = QLatin1String(how) == QLatin1String("method");
        t.setFields(byMethod ? moneyDetailFields() : moneySummaryFields(QStringLiteral("部门")));
        // Rows are found again by this key, so it is set before the report fills the table.
        t.setKey(QStringLiteral("BM"));
        if (byMethod)
            moneyDetail(*c, t, s, {});
        else
            ASSERT_TRUE(moneySummary(*c, t, s, QString::fromUtf8(how)));
        const QString key = byMethod ? QStringLiteral("1") : QStringLiteral("01");
        // The rows are counted because findKey gives back a single row and would hide a second one
        // with the same code.
        int rows = 0;
        for (int r = 0; r < t.rowCount(); ++r)
            rows += t.value(r, QStringLiteral("BM")).toString() == key;
        EXPECT_EQ(rows, 1) << how;
        // Q2's two lines make 50, so money in is 100 + 50 = 150. Out goes Q3's 30 and, by
        // department only, Q5's 5. The net is 150 - 35 = 115 by department and 150 - 30 = 120 by
        // method.
        expectCells(t, t.findKey(key),
                    {{"SK_XSD", 100}, {"SK_SKD", 50}, {"SK_HJ", 150}, {"FK_RKD", 30}, {"FK_FSD", byMethod ? none : 5},
                     {"FK_HJ", byMethod ? 30 : 35}, {"SFKJE", byMethod ? 120 : 115}, {"SK_XDD", none}},
                    how);
        EXPECT_EQ(shown(t, "MC").first(), QStringLiteral("合  计")) << how;
    }

    // By document: one row per document, its rows summed; the total last
    // with the business date, also before a later document's date.
    auto early = s;
    early.to = QDate(2026, 5, 3);
    early.businessDate = QDate(2026, 5, 1);
    ReportTable a;
    a.setFields(moneyAnalysisFields());
    a.setKey(QStringLiteral("ID"));
    moneyAnalysis(*c, a, early, QStringLiteral("全部"), QStringLiteral("%"), {});
    // All four fall on 2 May, and Q3 at 09:00 is the earliest of them, yet it stands third: the
    // time of day does not decide the order within a day.
    EXPECT_EQ(shown(a, "ID"), (QStringList{QStringLiteral("Q1"), QStringLiteral("Q2"), QStringLiteral("Q3"), QStringLiteral("Q5"), QString()}));
    // rowAt turns a place in the shown order into the table's own row number, which value and
    // expectCells take. The last place shown need not be the last row stored.
    const int total = a.rowAt(a.rowCount() - 1);
    EXPECT_EQ(a.value(total, QStringLiteral("LX")).toString(), QStringLiteral("合 计"));
    EXPECT_EQ(a.value(total, QStringLiteral("RQ")).toString(), QStringLiteral("2026-05-01"));
    expectCells(a, total, {{"ZJ", 150}, {"JS", 35}}, "total");
    expectCells(a, rowWith(a, "ID", QStringLiteral("Q2")), {{"ZJ", 50}, {"JS", none}}, "Q2");
    EXPECT_TRUE(a.value(rowWith(a, "ID", QStringLiteral("Q5")), QStringLiteral("DWMC")).isNull()) << "prepaid expenses name no partner";
    ReportTable one;
    one.setFields(moneyAnalysisFields());
    one.setKey(QStringLiteral("ID"));
    // With one document kind chosen, Q3 alone remains, and the total row is still added below it.
    moneyAnalysis(*c, one, early, QStringLiteral("采购入库单"), QStringLiteral("%"), {});
    EXPECT_EQ(shown(one, "ID"), (QStringList{QStringLiteral("Q3"), QString()}));
}

TEST_P(SettlementReports, StatementRowsAndBalancesEqualThePartners)
{
    partnerYear();
    // A recharge and a card sale later on the last day (the sale's kind sorts
    // first); the two leave the balances as they were.
    head("CZD", "C7", "2026-04-14 11:00:00", "P1", {{"HJ", 30}});
    // S7 raises the receivable by 30 and settles it by 30, while its card payment takes 30 from
    // the advance received, just what C7 put in. The closing balances below therefore stay those
    // that partnerYear left.
    head("XSD", "S7", "2026-04-14 12:00:00", "P1", {{"YJS", 30}, {"XJS", 30}, {"WJS", 0}, {"CZJE", 30}});
    ReportTable t;
    t.setFields(statementFields());
    t.setKey(QStringLiteral("ID"));
    auto s = scope(QDate(2026, 4, 1), QDate(2026, 4, 30));
    s.businessDate = QDate(2026, 4, 10); // documents after it still sort above the closing rows
    QString refusal;
    double net = 0;
    ASSERT_TRUE(statement(*c, t, s, {QStringLiteral("P1"), QStringLiteral("admin"), {}}, refusal, &net));
    const QStringList ids = shown(t, "ID");
    EXPECT_EQ(ids.first(), QString()) << "the opening row first";
    EXPECT_EQ(shown(t, "LX").mid(ids.size() - 2), (QStringList{QStringLiteral("本期发生额"), QStringLiteral("累计发生额及余额")}));
    EXPECT_FALSE(ids.contains(QStringLiteral("O2"))) << "an order without a prepayment";
    EXPECT_FALSE(ids.contains(QStringLiteral("S9")));
    EXPECT_FALSE(ids.contains(QStringLiteral("R2"))) << "another partner";
    // The cells expected in one document's row; cells that are not listed are not checked. YS is
    // the receivable, YF the payable, US the advance received and UF the advance paid. ZJ raises a
    // balance, JS lowers it, YE is the balance after the row, and none stands for an empty cell,
    // also where a balance has come down to zero.
    struct Row {
        const char *id;
        std::initializer_list<std::pair<const char *, double>> cells;
    } rows[] = {
        // Card 80 and cash 10 of 100: the receivable lowered by all 90, the advance by the card's 80.
        {"S1", {{"YS_ZJ", 100}, {"YS_JS", 90}, {"US_JS", 80}, {"YS_YE", 10}, {"US_YE", 120}, {"BDWJS", 10}, {"YF_YE", none}}},
        // A negative advance-paid part raises the advance paid.
        {"K1", {{"YS_JS", 10}, {"UF_JS", -20}, {"YS_YE", none}, {"UF_YE", 20}}},
        {"K2", {{"US_ZJ", 30}, {"BDWJS", 30}, {"US_YE", 150}}},
        {"F1", {{"UF_ZJ", 50}, {"UF_YE", 70}}},
        {"R1", {{"YF_ZJ", 70}, {"YF_JS", 20}, {"YF_YE", 50}, {"BDWJS", 50}}},
        {"X1", {{"YF_ZJ", 15}, {"YF_JS", 15}, {"US_ZJ", 5}, {"YF_YE", 50}, {"US_YE", 155}, {"BDWJS", none}}},
        {"H0", {{"YS_JS", 1}, {"US_JS", 1}, {"YF_JS", none}, {"UF_JS", none}}},
        {"H1", {{"YF_JS", 2}, {"UF_JS", 2}, {"YS_JS", none}, {"US_JS", none}}},
        {"H2", {{"YS_JS", 3}, {"YF_JS", 3}, {"US_JS", none}, {"UF_JS", none}}},
        {"H3", {{"YS_JS", none}, {"YF_JS", none}, {"US_JS", none}, {"UF_JS", none}, {"YS_YE", none}}},
        {"H4", {{"YS_JS", none}, {"YF_JS", none}, {"US_JS", none}, {"UF_JS", none}, {"UF_YE", none}}},
        {"I1", {{"YS_ZJ", 40}, {"YS_JS", none}, {"BDWJS", 40}}},
        {"E1", {{"YF_ZJ", 25}, {"YF_JS", 25}}},
        {"O1", {{"UF_ZJ", 60}, {"UF_YE", 128}}},
        {"D1", {{"US_ZJ", 12}, {"US_YE", 166}}},
    };
    // The balances run on from row to row. The advance received opens at 200, falls by S1's 80 to
    // 120, rises by K2's 30 to 150 and X1's 5 to 155, loses H0's 1 and gains D1's 12, ending at
    // 166. Changing one document in partnerYear therefore moves the figures of those after it.
    for (const Row &r : rows)
        expectCells(t, rowWith(t, "ID", QString::fromLatin1(r.id)), r.cells, r.id);
    // Each shown balance follows from the one above it: the recharge at 11:00
    // shows before the card sale at 12:00 though sales sort first by kind.
    ASSERT_GE(ids.indexOf(QStringLiteral("S7")), 0);
    EXPECT_LT(ids.indexOf(QStringLiteral("C7")), ids.indexOf(QStringLiteral("S7")));
    // Works out each of the four balances again from the rows as shown: it starts from the opening
    // row and adds ZJ less JS. A row sorted into the wrong place then fails here, even if the
    // closing totals are right.
    for (const char *b : {"YS", "YF", "US", "UF"}) {
        const QString up = QLatin1String(b) + QStringLiteral("_ZJ"), down = QLatin1String(b) + QStringLiteral("_JS"),
                      ye = QLatin1String(b) + QStringLiteral("_YE");
        double balance = t.number(t.rowAt(0), ye);
        // The bounds leave out the opening row, which gave the starting balance, and the two
        // closing rows, whose sums would count the documents twice.
        for (int p = 1; p < t.rowCount() - 2; ++p) {
            const int r = t.rowAt(p);
            // A row that does not move this balance may leave its YE cell empty, so there is
            // nothing to compare and the running balance is carried on.
            if (t.number(r, up) == 0 && t.number(r, down) == 0)
                continue;
            balance += t.number(r, up) - t.number(r, down);
            EXPECT_NEAR(t.number(r, ye), balance, 1e-9) << b << " " << t.value(r, QStringLiteral("ID")).toString().toStdString();
        }
    }
    // Opening: the recharge before the range.
    expectCells(t, t.rowAt(0), {{"US_ZJ", 200}, {"US_YE", 200}, {"YS_ZJ", none}}, "opening");
    const int cumulative = t.rowAt(t.rowCount() - 1);
    EXPECT_EQ(t.value(cumulative, QStringLiteral("RQ")).toString(), QStringLiteral("2026-04-10")) << "the business date";
    // The report adds up documents, while these columns hold the balances stored with the partner.
    // Agreement between them shows that no document was left out or counted twice.
    db::Rows p = c->query(QStringLiteral("select YINSYE,YINFYE,YUSYE,YUFYE,WLYE from BM_WLDW where BM='P1'"));
    ASSERT_TRUE(p.next());
    expectCells(t, cumulative, {{"YS_YE", p.value(0).toDouble()}, {"YF_YE", p.value(1).toDouble()}, {"US_YE", p.value(2).toDouble()},
                                {"UF_YE", p.value(3).toDouble()}}, "cumulative = BM_WLDW");
    EXPECT_NEAR(net, p.value(4).toDouble(), 1e-9);

    // Every partner: income without a partner left out; suppliers hidden without SEE_GHS.
    for (const auto &[login, rights, supplierListed] :
         {std::tuple{"admin", "", true}, {"zhang", "'HY_SEE'", false}, {"zhang", "'SEE_GHS','HY_SEE'", true}}) {
        // An empty partner code asks for all partners. R2 belongs to a supplier: admin sees it
        // without any right, while zhang needs SEE_GHS, and HY_SEE alone does not show it. The
        // rights come as quoted names separated by commas.
        ReportTable all;
        all.setFields(statementFields());
        all.setKey(QStringLiteral("ID"));
        ASSERT_TRUE(statement(*c, all, s, {QString(), QString::fromLatin1(login), QString::fromLatin1(rights)}, refusal));
        const QStringList listed = shown(all, "ID");
        EXPECT_FALSE(listed.contains(QStringLiteral("I2")));
        EXPECT_EQ(listed.contains(QStringLiteral("R2")), supplierListed) << login << " " << rights;
    }
    // An opening document of the end year refuses a range across years.
    c->exec(QStringLiteral("insert into QCWLD_ZB(ID,RQ,SH) values('W1','2026-01-01 00:00:00','T')"));
    ReportTable refused;
    refused.setFields(statementFields());
    EXPECT_FALSE(statement(*c, refused, scope(QDate(2025, 12, 1), QDate(2026, 4, 30)), {QStringLiteral("P1"), QStringLiteral("admin"), {}},
                           refusal));
    EXPECT_EQ(refusal, QStringLiteral("日期范围不能跨年度！"));
}

TEST_P(SettlementReports, BalanceListConditionFootersAndPages)
{
    // W1 is owed money, W2, W5 and W6 owe it, W4 is at zero and W3 has no net balance at all, so
    // that each direction of the list has a partner to find.
    c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,YUSYE,YUFYE,YINSYE,YINFYE,WLYE) values"
                           "('W1','甲',1,0,0,0,50,-50),('W2','乙',4,0,0,30,0,30),('W3','丙',3,5,0,0,0,null),"
                           "('W4','丁',4,0,0,0,0,0),('W5','戊',2,0,10,0,0,10),('W6','己',4,0,0,20,0,20)"));
    // One choice and what it must give. With no limits the net is -50 + 30 + 10 + 20 = 10.
    // Direction 1 keeps W1 and turns its sign to 50, direction 2 gives 30 + 10 + 20 = 60, and
    // direction 3 keeps zero and null. The kind is a place in the window's choice and not the DWLX
    // value: 3 finds DWLX 4, and 4 finds DWLX 3.
    struct Case {
        int kind, direction;
        const char *login, *rights;
        QStringList codes;
        double yinsye, hjye;
    } cases[] = {
        {0, 0, "admin", "", {"W1", "W2", "W3", "W4", "W5", "W6"}, 50, 10},
        {0, 1, "admin", "", {"W1"}, 0, 50},
        {0, 2, "admin", "", {"W2", "W5", "W6"}, 50, 60},
        {0, 3, "admin", "", {"W3", "W4"}, 0, 0}, // an empty WLYE owes nothing
        {0, 0, "zhang", "", {"W2", "W4", "W6"}, 50, 50}, // no SEE_GHS, no HY_SEE
        {3, 0, "admin", "", {"W2", "W4", "W6"}, 50, 50},  // 普通客户
        {4, 0, "admin", "", {"W3"}, 0, 0},                // VIP会员
    };
    for (const Case &k : cases) {
        BalanceListChoice choice;
        choice.partnerKind = k.kind;
        choice.direction = k.direction;
        choice.loginName = QString::fromLatin1(k.login);
        choice.otherRights = QString::fromLatin1(k.rights);
        // One condition serves both the paged and the full reading below, so the count and the
        // list of codes are held against the same partners.
        const SqlCondition w = balanceListCondition(c->dialect(), choice);
        db::Dataset page(*c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
        int records = 0, pages = 0;
        // Pages of 2 rows: the count takes every partner of the condition,
        // and the footers below sum them all whatever page is shown.
        BLL_1::OpenPage(*c, page, QStringLiteral("BM_WLDW"), QStringLiteral("BM"), records, pages, 1, 2, {w.text, w.params});
        QStringList all;
        db::Dataset everything(*c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
        int r0 = 0, p0 = 0;
        // A size of -1 becomes 0, which turns paging off, and this one call brings all partners of
        // the condition.
        BLL_1::OpenPage(*c, everything, QStringLiteral("BM_WLDW"), QStringLiteral("BM"), r0, p0, 1, pageSizeOf(QStringLiteral("-1")),
                        {w.text, w.params});
        for (int r = 0; r < everything.rowCount(); ++r)
            all << everything.value(r, QStringLiteral("BM")).toString();
        QStringList want;
        for (const QString &code : k.codes)
            want << code;
        EXPECT_EQ(all, want) << k.kind << "/" << k.direction << " " << k.login;
        EXPECT_EQ(records, int(want.size())) << "paged count";
        // Adding one before halving rounds up: six partners make three pages, three make two and
        // one makes one.
        EXPECT_EQ(pages, (int(want.size()) + 1) / 2);
        // The footers are worked out from the choice and not from a dataset, so the page opened
        // above cannot limit them.
        const BalanceFooters f = balanceFooters(*c, choice);
        EXPECT_NEAR(f.yinsye, k.yinsye, 1e-9) << k.kind << "/" << k.direction;
        EXPECT_NEAR(f.hjye, k.hjye, 1e-9) << k.kind << "/" << k.direction;
    }
    // With no direction chosen a negative balance stands in brackets. Direction 1 has already said
    // who owes, so it drops the sign: -12.5 becomes 12.50. Null and zero give an empty text, and
    // so does direction 3.
    struct Text {
        QVariant wlye;
        int direction;
        const char *want;
    } texts[] = {{QVariant(), 0, ""}, {0.0, 0, ""}, {-12.5, 0, "(12.50)"}, {30.0, 0, "30.00"}, {-12.5, 1, "12.50"},
                 {30.0, 2, "30.00"}, {30.0, 3, ""}};
    for (const Text &x : texts)
        EXPECT_EQ(netBalanceText(x.wlye, x.direction), QString::fromLatin1(x.want)) << x.wlye.toDouble() << "/" << x.direction;
    EXPECT_EQ(pageSizeOf(QStringLiteral("-1")), 0);
    // A size that is not a whole number turns paging off; it is not rounded to 1 or 2.
    EXPECT_EQ(pageSizeOf(QStringLiteral("1.5")), 0);
    EXPECT_EQ(pageSizeOf(QStringLiteral("20")), 20);
}

TEST_P(SettlementReports, OpenItemsOfTheAdvanceReceived)
{
    partnerYear();
    // S2 pays its 50 from the card in two lines of 30 and 20, and X2 is a return of 5 to the card.
    // They are added here so that the list has card use to show beside what partnerYear wrote.
    head("XSD", "S2", "2026-04-20 10:00:00", "P1", {{"YJS", 50}, {"XJS", 50}, {"WJS", 0}, {"CZJE", 50}});
    money("XSD", "S2", 1, "3", "储值卡", 30, 2);
    money("XSD", "S2", 2, "3", "储值卡", 20, 2);
    head("XTD", "X2", "2026-04-21 10:00:00", "P1", {{"YJS", 5}, {"XJS", 5}, {"WJS", 0}});
    money("XTD", "X2", 1, "3", "储值卡", 5, 2);
    ReportTable t;
    t.setFields(openItemFields(2));
    t.setKey(QStringLiteral("ID"));
    openItems(*c, t, 2, QStringLiteral("P1"), QDate(2026, 4, 30));
    EXPECT_EQ(shown(t, "ID"), (QStringList{QString(), QStringLiteral("C1"), QStringLiteral("K2"), QStringLiteral("D1"), QStringLiteral("S2"),
                                           QStringLiteral("S2"), QStringLiteral("X2")}))
        << "two card lines give two rows";
    const int total = t.rowAt(0);
    EXPECT_EQ(t.value(total, QStringLiteral("LX")).toString(), QStringLiteral("合  计"));
    // K2's 30 and D1's 12 are open, 42 in all. C1 recharged 200, and the card use is 50 - 5 = 45
    // after the return. What remains is 200 + 42 - 45 = 197.
    expectCells(t, total, {{"WJS", 42}, {"CZE", 200}, {"XFE", 45}, {"JYE", 197}}, "total");
    ReportTable payable;
    payable.setFields(openItemFields(1));
    payable.setKey(QStringLiteral("ID"));
    openItems(*c, payable, 1, QStringLiteral("P1"), QDate(2026, 4, 30));
    EXPECT_EQ(shown(payable, "ID"), (QStringList{QString(), QStringLiteral("R1")})) << "settled documents drop out";
}

// Both kinds are needed because balanceListCondition writes its SQL for the connection's dialect,
// and a condition that works on one may fail on the other.
INSTANTIATE_TEST_SUITE_P(Kinds, SettlementReports, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
