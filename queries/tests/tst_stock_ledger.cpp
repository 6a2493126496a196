// The stock ledger of one goods item: its thirteen sources with their sides
// and summaries, the order within a day, the counting start, the running
// balance and totals, and the two repairs that write from it.
#include "LedgerFixture.h"
#include "core/DMForm.h"
#include "core/PartnerPosting.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "queries/CX_TZForm.h"
#include "queries/StockLedger.h"
#include "queries/Windows.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "testing/ScriptedDialogs.h"

#include <QLayout>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <gtest/gtest.h>

using db::Kind;
using ledgertest::Doc;
using ledgertest::insertDoc;
using ledgertest::m;

namespace {

// The captions and summaries expected here are Chinese text in a UTF-8 source, so they have to be
// decoded as UTF-8. The Latin-1 conversions used elsewhere in these tests serve ASCII ids, kinds
// and dates, and would garble such text.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The tool buttons' captions in the order the tool bar lays them out.
void toolOrder(QLayout *l, QStringList &out)
{
    // Depth first, so a nested layout's buttons appear at the place the layout holds in its
    // parent. An item without a widget gives a null cast, and one that has no layout either, such
    // as a spacer, is passed over.
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem *it = l->itemAt(i);
        if (auto *b = qobject_cast<QToolButton *>(it->widget()))
            out << b->text();
        else if (it->layout())
            toolOrder(it->layout(), out);
    }
}

// Asks pdftotext to keep the page's arrangement and to write to standard output, which is then
// read whole. If the tool cannot start or gives nothing within 30 seconds, the text is empty and
// the caller's search for an expected string fails.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The fixture's documents are chosen so that department 01 ends at 20 pieces worth 112.5 on 5 May.
// Nearly every expected number below derives from them, so changing one quantity or cost here
// shifts the running balances, the totals and the repaired stock figures of several tests.
class StockLedger : public SharedAccountSet<StockLedger> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        // The tests change documents in place, for example the cost of S1 or the audit flag of Q1,
        // so each one has to start from emptied tables and insert the same set again.
        ledgertest::resetLedgerTables(*c);
        // Opening stock, a receipt, two sales (one from a section), a return,
        // transfers in (confirmed and not), a stocktake loss, a receipt of a
        // sub-department and an unaudited sale.
        insertDoc(*c, {"QCKCD", "Q1", "2026-01-01 00:00:00", m({{"BMBM", "01"}, {"BMMC", u("总店")}, {"ZY", u("期初")}}),
                       {m({{"SL", 10}, {"DJ", 5}, {"JE", 50}})}});
        insertDoc(*c, {"RKD", "R1", "2026-05-02 10:00:00",
                       m({{"BMBM", "01"}, {"DWMC", u("甲供")}, {"JBRMC", u("张三")}, {"ZY", u("进货")}}),
                       {m({{"SL", 10}, {"DJ", 6}, {"JE", 60}})}});
        insertDoc(*c, {"RKD", "R2", "2026-05-02 11:00:00", m({{"BMBM", "0102"}, {"DWMC", u("乙供")}}),
                       {m({{"SL", 1}, {"DJ", 6}, {"JE", 6}})}});
        // The amounts agree with each other: 2 pieces at a cost of 5.5 make 11, and the sale's 20
        // less 11 leaves 9. The reapportioning test relies on this when it recomputes both parts.
        insertDoc(*c, {"XSD", "S1", "2026-05-03 15:30:00",
                       m({{"BMBM", "0101"}, {"DWMC", u("客户A")}, {"ZCB", 11}, {"ZML", 9}}),
                       {m({{"SL", 2}, {"DJ", 10}, {"JE", 20}, {"CBJJ", 5.5}, {"XSCB", 11}, {"XSML", 9}})}});
        insertDoc(*c, {"XSD", "S2", "2026-05-04 08:00:00", m({{"BMBM", "01"}, {"DWMC", u("客户B")}, {"ZCB", 16.5}, {"ZML", 13.5}}),
                       {m({{"SL", 3}, {"DJ", 10}, {"JE", 30}, {"CBJJ", 5.5}, {"XSCB", 16.5}, {"XSML", 13.5}})}});
        // SH is F here, so the sale must stay out of every ledger. If it slipped in, the balance
        // of department 01 would be off by 100 pieces and 550 in value.
        insertDoc(*c, {"XSD", "S3", "2026-05-04 08:00:00", m({{"BMBM", "01"}, {"SH", "F"}}),
                       {m({{"SL", 100}, {"XSCB", 550}})}});
        insertDoc(*c, {"XTD", "T1", "2026-05-04 09:00:00", m({{"BMBM", "01"}, {"DWMC", u("客户B")}}),
                       {m({{"SL", 1}, {"CBJJ", 5.5}, {"XSCB", 5.5}})}});
        // A transfer carries two values: JE 24 is what the receiving department takes in, DBCB 20
        // is what leaves the sender, and DBCE 4 is the difference. The same document therefore
        // shows 24 in the ledger of 01 and 20 in that of 02.
        insertDoc(*c, {"DBD", "D1", "2026-05-04 07:00:00",
                       m({{"DCBMBM", "02"}, {"DCBMMC", u("分店")}, {"DRBMBM", "01"}, {"DRBMMC", u("总店")}, {"QR", "T"},
                          {"ZY", u("调货")}, {"ZJE", 24}, {"ZCB", 20}, {"ZCE", 4}}),
                       {m({{"SL", 4}, {"DJ", 6}, {"JE", 24}, {"CBJJ", 5}, {"DBCB", 20}, {"DBCE", 4}})}});
        // With QR at F this transfer is absent from the receiver's ledger, yet it already counts
        // as sent in the ledger of 02.
        insertDoc(*c, {"DBD", "D2", "2026-05-04 07:30:00",
                       m({{"DCBMBM", "02"}, {"DCBMMC", u("分店")}, {"DRBMBM", "01"}, {"DRBMMC", u("总店")}, {"QR", "F"}}),
                       {m({{"SL", 5}, {"DJ", 6}, {"JE", 30}, {"CBJJ", 5}, {"DBCB", 25}})}});
        insertDoc(*c, {"PDD", "P1", "2026-05-05 10:00:00", m({{"BMBM", "01"}, {"BMMC", u("总店")}, {"ZJE", -5.5}}),
                       {m({{"SL", -1}, {"DJ", 5.5}, {"JE", -5.5}})}});
    }

    // The defaults cover the fixture's May documents for G1. A department stands for everything
    // below it as well: a build for 01 also finds S1 of 0101 and R2 of 0102.
    queries::Ledger build(const QString &dept, QDate from = QDate(2026, 5, 1), QDate to = QDate(2026, 5, 5),
                          const QString &goods = QStringLiteral("G1"))
    {
        queries::LedgerQuery q;
        q.goods = goods;
        q.dept = dept;
        q.from = from;
        q.to = to;
        q.loginName = QStringLiteral("admin");
        // Two decimals decide the averages the tests expect: 110.5 / 20 is 5.525 and appears as
        // 5.53.
        q.priceDecimals = 2;
        return queries::buildLedger(*c, q);
    }

    // Document numbers in ledger order. The totals row belongs to no document and so adds an empty
    // string at the end; passing false also lists rows that count in the balance but are not
    // displayed.
    static QStringList ids(const queries::Ledger &l, bool shownOnly = true)
    {
        QStringList out;
        for (const queries::LedgerRow &r : l.rows)
            if (!shownOnly || r.shown)
                out << r.ID;
        return out;
    }

    double stockValue(const QString &dept, const char *column)
    {
        // A column name cannot be bound as a parameter, so it is put into the statement text,
        // while the department is bound. A stock row that does not exist reads as 0, which is why
        // the tests insert their rows first.
        return c->scalar(QStringLiteral("select %1 from KC_KCDTB where BMBM=? and SPBM='G1'").arg(QLatin1String(column)), {dept})
            .toDouble();
    }
};

TEST_P(StockLedger, ListsTheSourcesInDayOrderWithTheRunningBalance)
{
    const queries::Ledger l = build(QStringLiteral("01"));
    ASSERT_TRUE(l.refusal.isEmpty());
    // The return and the sale carry their date alone and so come first on 05-04.
    EXPECT_EQ(ids(l, false), (QStringList{"Q1", "R1", "R2", "S1", "T1", "S2", "D1", "P1", ""}));
    EXPECT_EQ(ids(l), (QStringList{"R1", "R2", "S1", "T1", "S2", "D1", "P1", ""})) << "the opening row counts but is hidden";
    struct Expect {
        const char *id, *lx, *zy;
        bool in;
        double qty, amount, closingQty, closingValue;
        std::optional<double> cost;
    };
    // Quantity and value are carried down separately, and the average is their quotient after each
    // row. R2 brings 20 pieces worth 110 to 21 worth 116, and 116 / 21 gives 5.52. S1 then takes
    // out 2 worth 11, leaving 19 worth 105, or 5.53. Rounded averages are not fed back into the
    // value.
    const Expect rows[] = {
        {"Q1", "期初库存单", "期初-总店", true, 10, 50, 10, 50, 5},
        {"R1", "采购入库单", "进货-甲供", true, 10, 60, 20, 110, 5.5},
        {"R2", "采购入库单", "-乙供", true, 1, 6, 21, 116, 5.52},
        {"S1", "销售出库单", "-客户A", false, 2, 11, 19, 105, 5.53},
        {"T1", "销售退货单", "-客户B", true, 1, 5.5, 20, 110.5, 5.53},
        {"S2", "销售出库单", "-客户B", false, 3, 16.5, 17, 94, 5.53},
        {"D1", "调拨单", "调货-从[分店]调入", true, 4, 24, 21, 118, 5.62},
        {"P1", "盘点单", "-总店", false, 1, 5.5, 20, 112.5, 5.63},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Expect &e = rows[i];
        const queries::LedgerRow &r = l.rows[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(r.ID, QString::fromLatin1(e.id));
        EXPECT_EQ(r.LX, u(e.lx));
        EXPECT_EQ(r.ZY, u(e.zy));
        // No expected figure is -1, so a side left empty fails the comparison instead of passing
        // as zero. P1 shows the sign rule: its stored quantity of -1 appears as 1 on the outgoing
        // side.
        EXPECT_DOUBLE_EQ(e.in ? r.RKSL.value_or(-1) : r.CKSL.value_or(-1), e.qty);
        EXPECT_DOUBLE_EQ(e.in ? r.RKJE.value_or(-1) : r.CKJE.value_or(-1), e.amount);
        // A row fills one side alone; the opposite quantity must be absent, not zero.
        EXPECT_FALSE(e.in ? r.CKSL.has_value() : r.RKSL.has_value());
        EXPECT_DOUBLE_EQ(r.JCSL.value_or(0), e.closingQty);
        EXPECT_DOUBLE_EQ(r.JCJE.value_or(0), e.closingValue);
        EXPECT_EQ(r.CBJJ, e.cost);
    }
    // S2 was stored with 08:00. Dropping the time places it before D1 of 07:00 on the same day,
    // although the stored times run the other way.
    EXPECT_EQ(l.rows[5].RQ, QDateTime(QDate(2026, 5, 4), QTime(0, 0))) << "a sale keeps its date alone";
    EXPECT_EQ(l.rows[6].RQ, QDateTime(QDate(2026, 5, 4), QTime(7, 0)));
    EXPECT_EQ(l.rows[0].JBRMC, QString()) << "opening stock names no handler";
    EXPECT_EQ(l.rows[1].JBRMC, u("张三"));
    const queries::LedgerRow &t = l.rows.back();
    // The totals row sorts behind the documents and is stamped with the last second of the end
    // date, so a document of that day cannot fall after it.
    EXPECT_EQ(t.SORT, 99);
    EXPECT_EQ(t.LX, u("合  计"));
    EXPECT_EQ(t.RQ, QDateTime(QDate(2026, 5, 5), QTime(23, 59, 59)));
    // Incoming quantities are 10 + 10 + 1 + 1 + 4 = 26 and outgoing ones 2 + 3 + 1 = 6, which
    // leaves 20. The opening row is included although it is hidden. Unit prices are total value
    // over total quantity, 145.5 / 26 = 5.6, not a mean of the rows' prices.
    EXPECT_DOUBLE_EQ(*t.RKSL, 26);
    EXPECT_DOUBLE_EQ(*t.RKJE, 145.5);
    EXPECT_DOUBLE_EQ(*t.RKDJ, 5.6);
    EXPECT_DOUBLE_EQ(*t.CKSL, 6);
    EXPECT_DOUBLE_EQ(*t.CKJE, 33);
    EXPECT_DOUBLE_EQ(*t.CKDJ, 5.5);
    EXPECT_DOUBLE_EQ(*t.JCSL, 20);
    EXPECT_DOUBLE_EQ(*t.JCJE, 112.5);
    EXPECT_DOUBLE_EQ(*t.CBJJ, 5.63);
    EXPECT_DOUBLE_EQ(l.closingQty, 20);
    EXPECT_DOUBLE_EQ(l.closingValue, 112.5);
}

// The zone's offset is looked up once for the rows after its last change:
// rows before and between the changes of a zone with summer time keep
// their own offset.
TEST_P(StockLedger, RowTimesKeepTheirLocalOffsetAcrossTheZonesChanges)
{
    // Sets the process's time zone for this test and puts the old one back on destruction, also
    // when an assertion returns early. A variable that was unset must be unset again, since an
    // empty TZ is not the same as none.
    struct Zone {
        QByteArray before = qgetenv("TZ");
        Zone() { qputenv("TZ", "Europe/Berlin"); }
        ~Zone() { before.isNull() ? qunsetenv("TZ") : qputenv("TZ", before); }
    } berlin;
    struct Receipt {
        const char *id, *rq;
        int offset; // seconds east of UTC
    };
    // Summer time from 29 March to 25 October 2026.
    const Receipt receipts[] = {{"W1", "2026-03-01 10:00:00", 3600},
                                {"W2", "2026-07-01 10:00:00", 7200},
                                {"W3", "2026-11-15 10:00:00", 3600}};
    for (const Receipt &r : receipts)
        insertDoc(*c, {"RKD", QString::fromLatin1(r.id), QString::fromLatin1(r.rq), m({{"BMBM", "01"}}),
                       {m({{"SPBM", "G2"}, {"SL", 1}, {"DJ", 2}, {"JE", 2}})}});
    const queries::Ledger l = build(QStringLiteral("01"), QDate(2026, 1, 1), QDate(2026, 12, 31), QStringLiteral("G2"));
    // This has to be fatal: the loop below indexes the rows by receipt, and fewer rows would be
    // read past the end.
    ASSERT_EQ(l.rows.size(), std::size(receipts) + 1);
    for (std::size_t i = 0; i < std::size(receipts); ++i) {
        SCOPED_TRACE(receipts[i].id);
        // Parsed while the zone is already in force, so it means Berlin local time. Comparing
        // instant, offset and printed text separately shows whether a row was shifted or merely
        // labelled with the wrong offset: in July 10:00 must carry 7200 seconds, in March and
        // November 3600.
        const QDateTime wall = QDateTime::fromString(QString::fromLatin1(receipts[i].rq), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_EQ(l.rows[i].RQ, wall);
        EXPECT_EQ(l.rows[i].RQ.offsetFromUtc(), receipts[i].offset);
        EXPECT_EQ(l.rows[i].RQ.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString::fromLatin1(receipts[i].rq));
    }
}

TEST_P(StockLedger, SendingSideAndOtherSourcesOfTheirDepartment)
{
    // Department 02 sends both transfers, confirmed or not; nothing is left,
    // so no average is shown and the totals row has no closing quantity.
    c->exec(QStringLiteral("update DBD_ZB set ZY='' where ID='D2'"));
    insertDoc(*c, {"BSD", "B1", "2026-05-05 09:00:00", m({{"BMBM", "02"}, {"BMMC", u("分店")}}), {m({{"SL", 1}, {"DJ", 5}, {"JE", 5}})}});
    insertDoc(*c, {"BYD", "Y1", "2026-05-05 09:10:00", m({{"BMBM", "02"}, {"BMMC", u("分店")}}), {m({{"SL", 10}, {"DJ", 5}, {"JE", 50}})}});
    insertDoc(*c, {"PDD", "P2", "2026-05-05 09:20:00", m({{"BMBM", "02"}, {"BMMC", u("分店")}}), {m({{"SL", 0}, {"DJ", 5}, {"JE", 0}})}});
    insertDoc(*c, {"THD", "H1", "2026-05-05 09:30:00", m({{"BMBM", "02"}, {"DWMC", u("甲供")}}), {m({{"SL", 1}, {"DJ", 5}, {"JE", 5}})}});
    insertDoc(*c, {"TZD", "Z1", "2026-05-05 09:40:00", m({{"BMBM", "02"}, {"BMMC", u("分店")}}), {m({{"JE", 1.25}})}});
    // The two CLD documents cover both ends of one kind. In C1 the header goods are G2 and the
    // line is G1, so G1 comes in with the line's 4 pieces. In C2 G1 is in the header, so 1 piece
    // goes out.
    insertDoc(*c, {"CLD", "C1", "2026-05-05 09:50:00", m({{"BMBM", "02"}, {"BMMC", u("分店")}, {"SPBM", "G2"}, {"SL", 1}, {"DJ", 8}, {"JE", 8}}),
                   {m({{"SL", 4}, {"DJ", 2}, {"JE", 8}})}});
    insertDoc(*c, {"CLD", "C2", "2026-05-05 09:55:00", m({{"BMBM", "02"}, {"BMMC", u("分店")}, {"SPBM", "G1"}, {"SL", 1}, {"DJ", 8}, {"JE", 8}}),
                   {m({{"SPBM", "G2"}, {"SL", 4}, {"DJ", 2}, {"JE", 8}})}});
    const queries::Ledger l = build(QStringLiteral("02"));
    struct Expect {
        const char *id, *lx, *zy;
        bool in;
        std::optional<double> qty;
        double amount;
    };
    const Expect rows[] = {
        {"D1", "调拨单", "调货-调出至[总店]", false, 4, 20},
        {"D2", "调拨单", "-调出至[总店]", false, 5, 25},
        {"B1", "报损单", "-分店", false, 1, 5},
        {"Y1", "报溢单", "-分店", true, 10, 50},
        {"P2", "盘点单", "-分店", false, 0, 0},
        {"H1", "采购退货单", "-甲供", false, 1, 5},
        {"Z1", "库存调整单", "-分店", false, std::nullopt, 1.25},
        {"C1", "拆零单", "-分店", true, 4, 8},
        {"C2", "拆零单", "-分店", false, 1, 8},
    };
    ASSERT_EQ(l.rows.size(), std::size(rows) + 1);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Expect &e = rows[i];
        const queries::LedgerRow &r = l.rows[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(r.ID, QString::fromLatin1(e.id));
        EXPECT_EQ(r.LX, u(e.lx));
        EXPECT_EQ(r.ZY, u(e.zy));
        // The optionals are compared whole because Z1 changes the value without any quantity. Its
        // quantity must be absent, which a fallback number would hide.
        EXPECT_EQ(e.in ? r.RKSL : r.CKSL, e.qty);
        EXPECT_DOUBLE_EQ(e.in ? r.RKJE.value_or(-1) : r.CKJE.value_or(-1), e.amount);
        // The balance runs -4, -9, -10, 0, 0, -1, -1, 3, 2. An average makes no sense without a
        // positive quantity, so the rows up to Z1 must show none; the small bound allows for
        // floating-point remainders around zero.
        if (r.JCSL.value_or(0) <= 0.0001) {
            EXPECT_FALSE(r.CBJJ.has_value());
        }
    }
    // 20 / 4 is 5, taken from DBCB; JE would have given 24 / 4 = 6.
    EXPECT_EQ(l.rows[0].CKDJ, 5.0) << "a transfer leaves at its cost";
    const queries::LedgerRow &t = l.rows.back();
    // Incoming are 10 of Y1 and 4 of C1, worth 50 + 8. Outgoing are 12 pieces worth 20 + 25 + 5 +
    // 5 + 1.25 + 8 = 64.25. The value may therefore be negative while the quantity is positive.
    EXPECT_DOUBLE_EQ(l.closingQty, 14 - 12);
    EXPECT_DOUBLE_EQ(l.closingValue, 58 - 64.25);
    EXPECT_DOUBLE_EQ(*t.JCSL, 2);
    EXPECT_DOUBLE_EQ(*t.JCJE, -6.25);
}

TEST_P(StockLedger, CountsFromTheYearOfAnOpeningDocumentElseFromTheBeginning)
{
    // An audited opening document of the end date's year starts the count there.
    queries::Ledger l = build(QStringLiteral("01"), QDate(2025, 12, 1), QDate(2026, 5, 5));
    // The end date lies in 2026, where Q1 starts the count, but the range begins in 2025, before
    // that start. The build reports this through the refusal text and returns no rows, not even a
    // totals row.
    EXPECT_EQ(l.refusal, u("日期范围不能跨年度！"));
    EXPECT_TRUE(l.rows.empty());
    // One second before the new year, so this receipt tests the boundary from both sides: it must
    // be left out when 2026 has an opening document and counted when it has none.
    insertDoc(*c, {"RKD", "R0", "2025-12-31 23:59:59", m({{"BMBM", "01"}}), {m({{"SL", 7}, {"DJ", 1}, {"JE", 7}})}});
    l = build(QStringLiteral("01"), QDate(2026, 1, 1), QDate(2026, 1, 1));
    EXPECT_EQ(ids(l, false), (QStringList{"Q1", ""})) << "last year's receipt lies before the count";
    // Without one, everything counts and a range across years is fine.
    c->exec(QStringLiteral("update QCKCD_ZB set SH='F'"));
    l = build(QStringLiteral("01"), QDate(2025, 12, 31), QDate(2026, 5, 2));
    EXPECT_TRUE(l.refusal.isEmpty());
    EXPECT_EQ(ids(l, false), (QStringList{"R0", "R1", "R2", ""}));
    // 7 of R0, 10 of R1 and 1 of R2. Q1 no longer contributes, as its audit flag has been taken
    // away.
    EXPECT_DOUBLE_EQ(l.closingQty, 18);
    // The last second of the end date counts.
    l = build(QStringLiteral("01"), QDate(2025, 12, 31), QDate(2025, 12, 31));
    EXPECT_EQ(ids(l, false), (QStringList{"R0", ""}));
}

TEST_P(StockLedger, StockUpdateWritesTheBalanceOfTheDepartmentAndItsSections)
{
    // The starting figures are deliberately different from what the ledger yields, so an update
    // that was refused can be told from one that was written.
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','G1',3,3,7),('02','G1',1,1,7)"));
    const QDate today(2026, 5, 5);
    struct Case {
        const char *what, *dept;
        QDate to;
        std::function<void()> meanwhile;
        const char *message;
    };
    // Each case meets a different guard: no single department to write to, an end date that leaves
    // out today's movements, rows of a department with its own stock, and documents that changed
    // after the build. S1 of section 0101 is no obstacle, because a section's movements belong to
    // its parent's stock.
    const Case refused[] = {
        {"all departments", "%", today, {}, "请先选择具体的[部门]作为汇总条件！"},
        {"an end before today", "01", today.addDays(-1), {}, "台帐的截止日期早于当前日期"},
        {"a sub-department's receipt in the ledger", "01", today, {}, "库存未更新"},
        {"a sale audited after the summary", "02", today,
         [this] { insertDoc(*c, {"XSD", "S9", "2026-05-05 12:00:00", m({{"BMBM", "02"}}), {m({{"SL", 1}, {"XSCB", 5}})}}); },
         "库存未更新"},
    };
    for (const Case &k : refused) {
        SCOPED_TRACE(k.what);
        const queries::Ledger l = build(QString::fromLatin1(k.dept), QDate(2026, 5, 1), k.to);
        // Runs between the build and the update, so the ledger in hand is already out of date when
        // the update is asked to write it.
        if (k.meanwhile)
            k.meanwhile();
        const queries::RepairResult r = queries::updateStockFromLedger(*c, l, today, 2);
        EXPECT_FALSE(r.written);
        EXPECT_TRUE(r.message.contains(u(k.message))) << r.message.toStdString();
        EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "KCSL"), 3);
        EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("02"), "KCSL"), 1);
    }
    // R2 of 0102 was what kept the ledger of 01 from being written. Without it the balance is 20 -
    // 1 = 19 pieces and 112.5 - 6 = 106.5, an average of 5.61.
    c->exec(QStringLiteral("delete from RKD_ZB where ID='R2'"));
    queries::Ledger l = build(QStringLiteral("01"));
    queries::RepairResult r = queries::updateStockFromLedger(*c, l, today, 2);
    EXPECT_TRUE(r.written) << r.message.toStdString();
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "KCSL"), 19);
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "KCJE"), 106.5);
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "CBJJ"), 5.61);
    // Nothing left: quantity and value written, the cost kept.
    l = build(QStringLiteral("02"));
    r = queries::updateStockFromLedger(*c, l, today, 2);
    EXPECT_TRUE(r.written) << r.message.toStdString();
    // D1 and D2 take out 9 pieces worth 45, and S9, left in the tables by the last refused case,
    // one more worth 5. A negative balance is written as it stands, but it gives no usable
    // average, so the old cost of 7 remains.
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("02"), "KCSL"), -10);
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("02"), "KCJE"), -50);
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("02"), "CBJJ"), 7);
}

TEST_P(StockLedger, ReapportioningMovesTheCostIntoTheDocumentAndTheSendingStock)
{
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','G1',20,112.5,5.63),('02','G1',-9,-45,5)"));
    // A sale of the section posts to its parent: 5.5 → 5 frees 0.5 per unit.
    queries::reapportionCost(*c, {QStringLiteral("XSD"), QStringLiteral("S1"), QStringLiteral("G1"), 5}, 2);
    // Two pieces at 5 cost 10, and the sale's 20 less 10 leaves a margin of 10. The header totals
    // must move by the same difference as the line.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select XSCB from XSD_MX where ID='S1'")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select XSML from XSD_MX where ID='S1'")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select CBJJ from XSD_MX where ID='S1'")).toDouble(), 5);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select ZCB from XSD_ZB where ID='S1'")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select ZML from XSD_ZB where ID='S1'")).toDouble(), 10);
    // The document gave up 11 - 10 = 1 of cost, which goes back into stock: 112.5 becomes 113.5,
    // and 113.5 / 20 is 5.68. It is booked on 01 because section 0101 has no stock row, and the
    // quantity is untouched.
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "KCJE"), 113.5);
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "CBJJ"), 5.68);
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "KCSL"), 20);
    EXPECT_DOUBLE_EQ(build(QStringLiteral("01")).closingValue, 113.5) << "the ledger follows";

    // A return, a stocktake and opening stock are inbound: their stock value falls.
    queries::reapportionCost(*c, {QStringLiteral("XTD"), QStringLiteral("T1"), QStringLiteral("G1"), 6}, 2);
    // The returned piece now comes in at 6 in place of 5.5, so the stock gains 0.5.
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "KCJE"), 114);
    queries::reapportionCost(*c, {QStringLiteral("PDD"), QStringLiteral("P1"), QStringLiteral("G1"), 6}, 2);
    // The quantity of P1 is -1, so a dearer cost makes its amount more negative, from -5.5 to -6,
    // and takes 0.5 out of the stock value.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select JE from PDD_MX where ID='P1'")).toDouble(), -6);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select ZJE from PDD_ZB where ID='P1'")).toDouble(), -6);
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "KCJE"), 113.5);
    queries::reapportionCost(*c, {QStringLiteral("QCKCD"), QStringLiteral("Q1"), QStringLiteral("G1"), 5.1}, 2);
    // Ten opening pieces at 5.1 in place of 5 add 1 to the stock value.
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "KCJE"), 114.5);

    // A transfer moves its sending side only; the receiving side took JE.
    queries::reapportionCost(*c, {QStringLiteral("DBD"), QStringLiteral("D1"), QStringLiteral("G1"), 4.5}, 2);
    // Four pieces at 4.5 cost 18, and 24 - 18 = 6 is the new difference. The sender keeps the 2
    // that no longer leave with the goods, so its value goes from -45 to -43.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select DBCB from DBD_MX where ID='D1'")).toDouble(), 18);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select DBCE from DBD_MX where ID='D1'")).toDouble(), 6);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select ZCB from DBD_ZB where ID='D1'")).toDouble(), 18);
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select ZCE from DBD_ZB where ID='D1'")).toDouble(), 6);
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("02"), "KCJE"), -43);
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("02"), "CBJJ"), 5) << "no quantity: the cost stays";
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "KCJE"), 114.5);

    // Booked or no longer audited: refused, nothing written.
    c->exec(QStringLiteral("update XSD_ZB set PZH='V1' where ID='S2'"));
    c->exec(QStringLiteral("update XTD_ZB set SH='F' where ID='T1'"));
    // One refusal per reason: a voucher number in PZH, an audit taken back, and a kind whose cost
    // may not be reapportioned. Each must come as a PostingRefused with its exact text, since that
    // text is what the user reads.
    for (const auto &[kind, id, text] : {std::tuple{"XSD", "S2", queries::bookedText()},
                                        std::tuple{"XTD", "T1", u("该单据已取消审核，不能重新分摊成本！")},
                                        std::tuple{"RKD", "R1", queries::reapportionOnlyText()}}) {
        SCOPED_TRACE(id);
        try {
            queries::reapportionCost(*c, {QLatin1String(kind), QLatin1String(id), QStringLiteral("G1"), 1}, 2);
            ADD_FAILURE() << "not refused";
        } catch (const core::PostingRefused &e) {
            EXPECT_EQ(e.message(), text);
        }
    }
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select XSCB from XSD_MX where ID='S2'")).toDouble(), 16.5);
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "KCJE"), 114.5);
}

TEST(StockLedgerKinds, CaptionsThatMayBeReapportioned)
{
    // An empty kind means that rows with this caption offer no reapportioning. The totals row is
    // among them, so its caption must not be taken for a document.
    const std::pair<const char *, const char *> cases[] = {
        {"销售出库单", "XSD"}, {"销售退货单", "XTD"}, {"调拨单", "DBD"}, {"报损单", "BSD"}, {"报溢单", "BYD"},
        {"盘点单", "PDD"}, {"期初库存单", "QCKCD"}, {"采购入库单", ""}, {"拆零单", ""}, {"库存调整单", ""}, {"合  计", ""}};
    for (const auto &[caption, kind] : cases)
        EXPECT_EQ(queries::reapportionKind(u(caption)), QLatin1String(kind)) << caption;
}

TEST_P(StockLedger, WindowBuildsRefusesOtherKindsAndReapportionsTheCurrentRow)
{
    rtest::TempHome home;
    TFormDM dm(home.path());
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("admin");
    dm.Login.OperatorCode = QStringLiteral("0001");
    dm.Login.ServerDate = QDate(2026, 5, 5);
    dm.Options.PriceDecimals = 2;
    // The registry is shared by the whole process, so entries of earlier tests are dropped before
    // the windows are registered, and again at the end.
    core::clearRegistry();
    queries::registerWindows();
    c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','G1',20,112.5,5.63)"));
    const core::OpenResult opened = core::openWindow(QStringLiteral("CX_TZ"));
    ASSERT_TRUE(opened.opened());
    auto *w = qobject_cast<queries::TFormCX_TZ *>(opened.window);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->DBLookupComboboxEh_BM->findData(QStringLiteral("0101")), -1) << "sections keep no stock";
    w->DBLookupComboboxEh_BM->setCurrentIndex(w->DBLookupComboboxEh_BM->findData(QStringLiteral("01")));
    w->showGoods(QStringLiteral("G1"));
    w->tbHZClick();
    db::Dataset &rows = w->shown();
    // The nine rows of the build less the opening row make eight. The window's data holds
    // displayed rows alone, so positions here differ from those in the ledger.
    ASSERT_EQ(rows.rowCount(), 8) << "the opening row is hidden, the totals row shown";
    EXPECT_EQ(rows.value(7, QStringLiteral("LX")).toString(), u("合  计"));
    QStringList tools;
    toolOrder(w->layout(), tools);
    EXPECT_EQ(tools, (QStringList{u("汇总[&H]"), u("打印[&P]"), u("导出[&O]"), u("更新库存[&U]"), u("重摊成本[&C]"), u("退出[&E]")}));
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        // The footer names the range the balances were counted over, from the opening year's start.
        ScopedScriptedDialogs dialogs;
        const QString pdf = home.file(QStringLiteral("tz.pdf"));
        dialogs->expectModal(QStringLiteral("TFormReportPreview"), [&](QDialog &d) {
            report::writePdf(static_cast<report::PreviewWindow &>(d).document(), pdf);
            return 1;
        });
        w->tbPrintClick();
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(u("日期:2026-01-01 00:00:00至2026-05-05 23:59:59"))) << text.toStdString();
        EXPECT_TRUE(text.contains(u("商品编码：G1"))) << text.toStdString();
    }
    // Selects the row by document number. The grid has its own row order, so the data row must be
    // translated with viewRow before it becomes an index; datasetRow goes the other way further
    // down.
    const auto moveTo = [&](const char *id) {
        for (int r = 0; r < rows.rowCount(); ++r)
            if (rows.value(r, QStringLiteral("ID")).toString() == QLatin1String(id))
                w->grid()->setCurrentIndex(w->grid()->model()->index(w->grid()->viewRow(r), 1));
    };
    {
        ScopedScriptedDialogs dialogs;
        moveTo("R1");
        dialogs->expectMessage(u("[重摊成本]仅适用于"), ui::Button::Ok);
        w->tbUpdateCBClick();
        // S2 proposes the average shown above it (after T1: 5.53).
        moveTo("S2");
        dialogs->expectInput(u("请输入新分摊的成本均价："), QStringLiteral("5"));
        dialogs->expectMessage(u("重新分摊成本成功！"), ui::Button::Ok);
        w->tbUpdateCBClick();
    }
    // Three pieces at 5 cost 15 in place of 16.5, and the freed 1.5 raises the stock from 112.5 to
    // 114.
    EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("select XSCB from XSD_MX where ID='S2'")).toDouble(), 15);
    EXPECT_DOUBLE_EQ(stockValue(QStringLiteral("01"), "KCJE"), 114);
    // Building again replaces the rows, so the position has to be found anew by document. Staying
    // on S2 lets the user go on from where the repair was made.
    const int current = w->grid()->datasetRow(w->grid()->currentIndex().row());
    EXPECT_EQ(rows.value(current, QStringLiteral("ID")).toString(), QStringLiteral("S2")) << "the ledger is built again on the row";
    {
        ScopedScriptedDialogs dialogs;
        dialogs->expectMessage(u("您确信要以台帐中的结存数量"), ui::Button::Yes);
        dialogs->expectMessage(u("库存未更新"), ui::Button::Ok); // R2 of the sub-department
        w->tbUpdateKCClick();
    }
    w->close();
    core::clearRegistry();
}

// Every parameterised test runs once for each database kind, so the ledger's statements have to
// give the same rows and rounding on both.
INSTANTIATE_TEST_SUITE_P(Kinds, StockLedger, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
