// The shift handover's rules on both kinds: the figures of the bills the
// cashier posted in the department since the last handover (the Part's
// example among them), the confirmation stamping exactly those bills and
// moving the float, its refusals rolling everything back, the number
// probed past earlier handovers, the held bills deleted, and the shift
// reports' scopes.
#include "sales/ShiftHandover.h"
#include "sales/ShiftReports.h"
#include "core/PartnerPosting.h"
#include "TicketFixture.h"

#include <gtest/gtest.h>

using namespace sales;

namespace {

// Runs each test on SQLite and on PostgreSQL. Bills are written straight into the tables by SQL
// instead of through the sales service, so a test controls the auditor, department, audit flag and
// handover stamp of each bill. The helpers that read back go to the database too, and so see what
// was really stored.
class HandoverTest : public TicketFixture<HandoverTest> {
protected:
    void SetUp() override
    {
        TicketFixture<HandoverTest>::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it has to be tested here
        // before the connection is used.
        if (IsSkipped())
            return;
        // Handovers left from before would upset the row counts and the number probing below, and
        // old recharges would enter the shift's figures.
        for (const char *t : {"JBD_ZB", "JBD_MX", "CZD_ZB", "CZD_JS"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // The two floats differ so that a move between the staff members shows: 100 for the
        // outgoing cashier, 20 for the receiver.
        c->exec(QStringLiteral("update BM_YG set CSJE=100 where BM='0007'"));
        c->exec(QStringLiteral("update BM_YG set CSJE=20 where BM='0101'"));
        // Code, name and department. Bills carry the name in SHR, while the float is stored under
        // the code, so both have to match the test data.
        cashier = {QStringLiteral("0007"), QStringLiteral("张三"), QStringLiteral("01")};
    }

    // An audited bill with its settlement rows (method code, kind, amount).
    void bill(const char *kind, const char *id, const char *dept, const char *auditor,
              std::vector<std::tuple<const char *, int, double>> rows, double yjs = 0, const char *jbd = nullptr,
              const char *sh = "T", const char *date = "2026-05-04 10:00:00")
    {
        // The kind is the table prefix. Recharges have their own amount columns and need a
        // separate insert. For the others the amounts derive from yjs: ZJE is yjs + 1, and TJE 1,
        // ZZK 2 and WJS 0 are fixed, so expected sums follow from the number of bills. A null jbd
        // is stored as NULL, the mark of a bill not yet handed over.
        const QString k = QString::fromLatin1(kind);
        if (k == QLatin1String("CZD"))
            c->exec(QStringLiteral("insert into CZD_ZB(ID,RQ,BMBM,SHR,ZDR,SH,JE,ZS,HJ,ID_JBD) values(?,?,?,?,?,?,?,0,?,?)"),
                    {QString::fromLatin1(id), QString::fromLatin1(date), QString::fromLatin1(dept), QString::fromUtf8(auditor),
                     QString::fromUtf8(auditor), QString::fromLatin1(sh), yjs, yjs,
                     jbd ? QVariant(QString::fromLatin1(jbd)) : QVariant()});
        else
            c->exec(QStringLiteral("insert into %1_ZB(ID,RQ,BMBM,SHR,ZDR,SH,ZJE,YJS,XJS,EJS,WJS,TJE,ZZK,ID_JBD) "
                                   "values(?,?,?,?,?,?,?,?,?,?,0,1,2,?)")
                        .arg(k),
                    {QString::fromLatin1(id), QString::fromLatin1(date), QString::fromLatin1(dept), QString::fromUtf8(auditor),
                     QString::fromUtf8(auditor), QString::fromLatin1(sh), yjs + 1, yjs, yjs, yjs,
                     jbd ? QVariant(QString::fromLatin1(jbd)) : QVariant()});
        // Settlement rows are numbered from 1 within the bill. An empty list gives a bill without
        // settlement, which the report scope test uses.
        int xh = 0;
        for (const auto &[bm, lx, amount] : rows)
            c->exec(QStringLiteral("insert into %1_JS(ID,XH,BM,MC,LX,JSJE) values(?,?,?,?,?,?)").arg(k),
                    {QString::fromLatin1(id), ++xh, QString::fromLatin1(bm), QStringLiteral("方式") + QString::fromLatin1(bm),
                     lx, amount});
    }

    // The Part's example: sales cash 500, returns cash 30, recharge cash 200, float 100.
    void example()
    {
        // Method 1 is cash: 300 + 200 sold, 30 refunded, 200 recharged. The uncounted bills below
        // carry 999, so one that slipped in would distort the sums visibly.
        bill("XSD", "S-1", "01", "张三", {{"1", 0, 300}, {"2", 1, 80}}, 380);
        bill("XSD", "S-2", "01", "张三", {{"1", 0, 200}}, 200);
        bill("XTD", "R-1", "01", "张三", {{"1", 0, 30}, {"5", 1, 20}}, 50);
        bill("CZD", "C-1", "01", "张三", {{"1", 0, 200}}, 200);
        // Not counted: another department, another auditor, handed over, held.
        bill("XSD", "S-9", "02", "张三", {{"1", 0, 999}}, 999);
        bill("XSD", "S-8", "01", "店长王", {{"1", 0, 999}}, 999);
        bill("XSD", "S-7", "01", "张三", {{"1", 0, 999}}, 999, "OLD");
        bill("XSD", "S-6", "01", "张三", {{"1", 0, 999}}, 999, nullptr, "F");
    }

    // Builds what the handover window would pass on. The float is taken from the figures already
    // read, not from the database, so a change made in between can be detected on confirmation.
    HandoverInput input(const ShiftFigures &f, std::optional<double> bbye)
    {
        HandoverInput in;
        in.number = QStringLiteral("26050400071000001");
        in.date = QDate(2026, 5, 4);
        in.cashier = cashier;
        in.deptName = QStringLiteral("门市部");
        // The receiver must come from the candidates offered to this cashier; if 0101 were not
        // among them, the receiver would stay default constructed and the checks on the receiver's
        // name and float would fail.
        for (const ShiftReceiver &r : ReceiverCandidates(*c, cashier))
            if (r.code == QLatin1String("0101"))
                in.receiver = r;
        in.figures = f;
        in.CSJE = f.storedFloat;
        in.BBYE = bbye;
        return in;
    }

    // A NULL float also reads as 0 here, since a null QVariant converts to 0.
    double staffFloat(const char *code)
    {
        return c->scalar(QStringLiteral("select CSJE from BM_YG where BM=?"), {QString::fromLatin1(code)}).toDouble();
    }
    // An empty result means the bill has no handover stamp, because NULL converts to an empty
    // string.
    QString stamp(const char *table, const char *id)
    {
        return c->scalar(QStringLiteral("select ID_JBD from %1 where ID=?").arg(QLatin1String(table)), {QString::fromLatin1(id)})
            .toString();
    }

    ShiftCashier cashier;
};

TEST_P(HandoverTest, FiguresOfTheShift)
{
    example();
    const ShiftFigures f = ReadShiftFigures(*c, cashier);
    // The kinds are indexed 0 for sales, 1 for returns and 2 for recharges; the ids kept here are
    // the bills the confirmation will stamp.
    EXPECT_EQ(f.kinds[0].ids, (QStringList{QStringLiteral("S-1"), QStringLiteral("S-2")}));
    EXPECT_EQ(f.kinds[1].ids, QStringList{QStringLiteral("R-1")});
    EXPECT_EQ(f.kinds[2].ids, QStringList{QStringLiteral("C-1")});
    EXPECT_DOUBLE_EQ(f.kinds[0].cash, 500);
    EXPECT_DOUBLE_EQ(f.kinds[1].cash, 30);
    EXPECT_DOUBLE_EQ(f.kinds[2].cash, 200);
    // 380 + 200 from the two sales; TJE is 1 on each of them, hence 2 on the next line.
    EXPECT_DOUBLE_EQ(f.kinds[0].YJS, 580);
    EXPECT_DOUBLE_EQ(f.kinds[0].TJE, 2);
    EXPECT_DOUBLE_EQ(f.kinds[1].ZZK, 2);
    EXPECT_DOUBLE_EQ(f.storedFloat, 100);
    // 500 - 30 + 200 = 670. The stored float of 100 is not part of it.
    EXPECT_DOUBLE_EQ(f.YYJE(), 670);
    struct Line {
        const char *BM;
        double SK, TK, YE;
    };
    // Cash from sales and the recharge less the refund; the bank only sold;
    // the method used only by the return gives a negative balance.
    const Line lines[] = {{"1", 700, 30, 670}, {"2", 80, 0, 80}, {"5", 0, 20, -20}};
    // Asserted, not merely expected, because the loop indexes both lists. Method 1 takes in 300 +
    // 200 + 200 = 700 and gives back 30.
    ASSERT_EQ(f.methods.size(), std::size(lines));
    for (size_t i = 0; i < std::size(lines); ++i) {
        SCOPED_TRACE(lines[i].BM);
        EXPECT_EQ(f.methods[i].BM, QString::fromLatin1(lines[i].BM));
        EXPECT_DOUBLE_EQ(f.methods[i].SK, lines[i].SK);
        EXPECT_DOUBLE_EQ(f.methods[i].TK, lines[i].TK);
        EXPECT_DOUBLE_EQ(f.methods[i].YE(), lines[i].YE);
    }
    // A cashier with nothing posted: no counts, no lines, the float alone.
    const ShiftFigures none = ReadShiftFigures(*c, {QStringLiteral("0101"), QStringLiteral("店长王"), QStringLiteral("02")});
    // S-8 was audited under this name but in department 01, so asking for department 02 finds
    // nothing: name and department must both match.
    EXPECT_EQ(none.kinds[0].count() + none.kinds[1].count() + none.kinds[2].count(), 0);
    EXPECT_TRUE(none.methods.empty());
    // The receiver has a float of 20, yet the shift's cash is 0, which again keeps the float out
    // of YYJE.
    EXPECT_DOUBLE_EQ(none.YYJE(), 0);
}

TEST_P(HandoverTest, ConfirmationStampsTheCountedBillsAndMovesTheFloat)
{
    example();
    // An earlier handover holds the proposed number: the next serial is taken.
    c->exec(QStringLiteral("insert into JBD_ZB(ID,RQ,SH) values('26050400071000001','2026-05-04','T')"));
    const ShiftFigures f = ReadShiftFigures(*c, cashier);
    // The second argument is the amount left in the drawer, which the receiver takes over.
    HandoverInput in = input(f, 100);
    in.BZ = QStringLiteral("交班");
    const QString number = ConfirmHandover(*c, in);
    // The number finally used is the returned one, not the one in the input, so the later lookups
    // go by it.
    EXPECT_EQ(number, QStringLiteral("26050400071000002"));
    for (const auto &[table, id] : {std::pair{"XSD_ZB", "S-1"}, std::pair{"XSD_ZB", "S-2"}, std::pair{"XTD_ZB", "R-1"},
                                    std::pair{"CZD_ZB", "C-1"}})
        EXPECT_EQ(stamp(table, id), number) << id;
    // The bill of the cashier in another department is neither counted nor stamped.
    EXPECT_TRUE(stamp("XSD_ZB", "S-9").isEmpty());
    EXPECT_TRUE(stamp("XSD_ZB", "S-8").isEmpty());
    // A stamp from an earlier handover must survive; overwriting it would move the bill to another
    // shift.
    EXPECT_EQ(stamp("XSD_ZB", "S-7"), QStringLiteral("OLD"));
    EXPECT_DOUBLE_EQ(staffFloat("0007"), 0);
    EXPECT_DOUBLE_EQ(staffFloat("0101"), 120); // 20 + 100 left in the drawer

    db::Rows h = c->query(QStringLiteral("select * from JBD_ZB where ID=?"), {number});
    ASSERT_TRUE(h.next());
    EXPECT_EQ(h.value(QStringLiteral("SL1")).toInt(), 2);
    EXPECT_EQ(h.value(QStringLiteral("SL2")).toInt(), 1);
    EXPECT_EQ(h.value(QStringLiteral("SL3")).toInt(), 1);
    EXPECT_DOUBLE_EQ(h.value(QStringLiteral("XJ1")).toDouble(), 500);
    EXPECT_DOUBLE_EQ(h.value(QStringLiteral("YYJE")).toDouble(), 670);
    // Cash of the shift plus the opening float: 670 + 100 = 770.
    EXPECT_DOUBLE_EQ(h.value(QStringLiteral("QXJE")).toDouble(), 770);
    EXPECT_DOUBLE_EQ(h.value(QStringLiteral("BBYE")).toDouble(), 100);
    EXPECT_EQ(h.text(QStringLiteral("JBR")), QStringLiteral("张三"));
    EXPECT_EQ(h.text(QStringLiteral("GBR")), QStringLiteral("店长王"));
    EXPECT_TRUE(h.value(QStringLiteral("WJS1")).isNull()); // sums of 0 stay empty
    EXPECT_TRUE(h.value(QStringLiteral("SJ")).isValid() && !h.value(QStringLiteral("SJ")).isNull());
    // One line for each settlement method: 1, 2 and 5.
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JBD_MX where ID=?"), {number}).toInt(), 3);

    // The print variables of the handover bill.
    db::Dataset header(*c, QStringLiteral("JBD_ZB"), {QStringLiteral("ID")});
    header.load(QStringLiteral("select * from JBD_ZB where ID=?"), {number});
    db::Dataset lines(*c, QStringLiteral("JBD_MX"), {QStringLiteral("ID"), QStringLiteral("XH")});
    lines.load(QStringLiteral("select * from JBD_MX where ID=? order by XH"), {number});
    struct Var {
        const char *name, *value;
        int row;
    };
    // Names are accepted in brackets and in lower case. The row selects the method line for the
    // _JB variables: row 1 is method 2, and row 2 is method 5 with its balance of -20.00.
    for (const Var &v : {Var{"SJJE", "670.00", 0}, Var{"[jbr]", "张三", 0}, Var{"KDSL", "2", 0}, Var{"BBSK", "500.00", 0},
                         Var{"JSFS_JB", "方式2", 1}, Var{"JSJE_JB", "-20.00", 2}, Var{"QXJE", "770.00", 0}})
        EXPECT_EQ(HandoverVariable(QString::fromUtf8(v.name), header, lines, v.row).value_or(QStringLiteral("?")),
                  QString::fromUtf8(v.value))
            << v.name;
    // An unknown name gives an empty optional, which a caller can tell apart from a variable whose
    // text is empty.
    EXPECT_FALSE(HandoverVariable(QStringLiteral("CompanyName"), header, lines, 0));

    // A second handover counts only what was posted since.
    const ShiftFigures after = ReadShiftFigures(*c, cashier);
    // The stamped bills have dropped out of the count, and the cashier's float was set to 0 by the
    // confirmation.
    EXPECT_EQ(after.kinds[0].count(), 0);
    EXPECT_DOUBLE_EQ(after.storedFloat, 0);
}

TEST_P(HandoverTest, AStaleConfirmationWritesNothing)
{
    example();
    // Read once and reused for all three cases, so the figures stay as the window saw them while
    // the database moves on.
    const ShiftFigures f = ReadShiftFigures(*c, cashier);
    struct Case {
        const char *name;
        const char *change; // what another session did after the window read the figures
        QString refusal;
    };
    const Case cases[] = {
        {"a counted bill unaudited", "update XSD_ZB set SH='F',SHR=NULL where ID='S-2'", shiftTexts::billTaken(QStringLiteral("S-2"))},
        {"a counted bill handed over", "update XTD_ZB set ID_JBD='X' where ID='R-1'", shiftTexts::billTaken(QStringLiteral("R-1"))},
        {"the float changed", "update BM_YG set CSJE=150 where BM='0007'", shiftTexts::floatChanged()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // These three updates undo the change of the previous case, so each confirmation meets
        // exactly one difference from the figures.
        c->exec(QStringLiteral("update XSD_ZB set SH='T',SHR='张三' where ID='S-2'"));
        c->exec(QStringLiteral("update XTD_ZB set ID_JBD=NULL where ID='R-1'"));
        c->exec(QStringLiteral("update BM_YG set CSJE=100 where BM='0007'"));
        c->exec(QString::fromUtf8(k.change));
        try {
            ConfirmHandover(*c, input(f, 100));
            // Reached only when no refusal was thrown; an exception of another type leaves the
            // test and fails it as well.
            ADD_FAILURE() << "confirmed";
        } catch (const core::PostingRefused &e) {
            EXPECT_EQ(e.message(), k.refusal);
        }
        // S-1 is untouched in all three cases and could have been stamped before the refusal, so
        // its empty stamp shows that no partial work remains. The handover table and the
        // receiver's float are checked for the same reason.
        EXPECT_TRUE(stamp("XSD_ZB", "S-1").isEmpty());
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JBD_ZB")).toInt(), 0);
        EXPECT_DOUBLE_EQ(staffFloat("0101"), 20);
    }
}

TEST_P(HandoverTest, HeldBillsOfTheCashierAreDeleted)
{
    bill("XSD", "H-1", "01", "张三", {{"1", 0, 10}}, 10, nullptr, "F");
    // In another department, yet still deleted: held bills go by their maker, not by where they
    // were made.
    bill("XSD", "H-2", "02", "张三", {{"1", 0, 10}}, 10, nullptr, "F");
    bill("XSD", "P-1", "01", "张三", {{"1", 0, 10}}, 10);          // posted
    bill("XSD", "O-1", "01", "店长王", {{"1", 0, 10}}, 10, nullptr, "F"); // another maker
    c->exec(QStringLiteral("update XSD_ZB set ZDR='店长王' where ID='O-1'"));
    // Gives each bill a goods line, so that header, goods and settlement tables all hold one row
    // per bill before the deletion.
    for (const char *id : {"H-1", "H-2", "P-1", "O-1"})
        c->exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL) values(?,1,'S1',1)"), {QString::fromLatin1(id)});
    // The result counts bills, not rows: 2, although six rows disappear from the three tables.
    EXPECT_EQ(DeleteHeldBills(*c, QStringLiteral("张三")), 2);
    auto count = [&](const char *table, const char *id) {
        return c->scalar(QStringLiteral("select count(*) from %1 where ID=?").arg(QLatin1String(table)), {QString::fromLatin1(id)})
            .toInt();
    };
    for (const char *table : {"XSD_ZB", "XSD_MX", "XSD_JS"}) {
        EXPECT_EQ(count(table, "H-1"), 0) << table;
        EXPECT_EQ(count(table, "H-2"), 0) << table;
        EXPECT_EQ(count(table, "P-1"), 1) << table;
        EXPECT_EQ(count(table, "O-1"), 1) << table;
    }
}

TEST_P(HandoverTest, ShiftReportScopes)
{
    const QDate today(2026, 5, 4);
    // The last second of the day must still belong to today.
    bill("XSD", "T-1", "01", "张三", {}, 10, nullptr, "T", "2026-05-04 23:59:59");
    // Already handed over, so it is missing from the open shift but still listed for today.
    bill("XSD", "T-2", "01", "张三", {}, 10, "J1", "T", "2026-05-04 08:00:00");
    bill("XSD", "T-3", "01", "张三", {}, 10, nullptr, "T", "2026-05-03 12:00:00");
    bill("XSD", "T-4", "01", "店长王", {}, 10, nullptr, "T", "2026-05-04 12:00:00"); // another auditor
    // The helper writes WJS as 0, so T-3 becomes the only bill that still owes something.
    c->exec(QStringLiteral("update XSD_ZB set WJS=5 where ID='T-3'"));
    const ShiftOperator op{QStringLiteral("张三"), QStringLiteral("01"), QStringLiteral("zhang"), QString()};
    struct Case {
        ShiftScope scope;
        bool owing;
        const char *ids;
    };
    // The ids are compared as one string, so the order counts too: earliest first, which puts T-3
    // of the day before ahead of T-1. The open shift is not limited to today, and T-4 appears
    // nowhere because of its auditor.
    const Case cases[] = {{ShiftScope::OpenShift, false, "T-3 T-1"},
                          {ShiftScope::Today, false, "T-2 T-1"},
                          {ShiftScope::OpenShift, true, "T-3"}};
    for (const Case &k : cases) {
        const SqlCondition q = shiftDocumentsQuery(ShiftDocKind::Tickets, k.scope, k.owing, op, today);
        QStringList ids;
        db::Rows r = c->query(q.text, q.params);
        while (r.next())
            ids << r.text(QStringLiteral("ID"));
        EXPECT_EQ(ids.join(QLatin1Char(' ')), QString::fromLatin1(k.ids)) << int(k.scope) << k.owing;
    }
    EXPECT_EQ(shiftDocumentSums(ShiftDocKind::Recharges), QStringList{QStringLiteral("ZS")});
    // Joined into one text so that the order of the summed columns is checked along with their
    // names.
    EXPECT_EQ(shiftDocumentSums(ShiftDocKind::Tickets).join(QLatin1Char(',')), QStringLiteral("ZSL,ZJE,TJE,YJS,EJS,WJS,ZZK"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, HandoverTest, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
