// On PostgreSQL, four counters audit one-unit sales of one goods item while
// one back office writes the ledger's balance into the stock row and another
// re-apportions the cost of an earlier sale: after every round the stock row
// holds the ledger's closing quantity and value.
#include "LedgerFixture.h"
#include "queries/StockLedger.h"
#include "testing/WorkerProcesses.h"

#include <gtest/gtest.h>

namespace {

// Runs rounds of conflicting writes from six worker processes and compares the stock row with a
// freshly built ledger after each one. The main connection prepares the tickets, the workers first
// take their prepare command and then act together, and the ledger is read only once all have
// answered. The rounds build on one another, so the first mismatch ends the test.
TEST(LedgerRace, SalesStockUpdateAndReapportioningKeepTheRowOnTheLedger)
{
    RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
    auto set = rtest::TestAccountSet::create(db::Kind::PostgreSQL, false);
    db::Connection &c = set->connection();
    ledgertest::resetLedgerTables(c);
    const QDate today = QDate::currentDate();
    const QString day = today.toString(Qt::ISODate);
    const QString yearStart = QDate(today.year(), 1, 1).toString(Qt::ISODate);
    // Stock opened by an audited opening document, and one sale already audited.
    ledgertest::insertDoc(c, {"QCKCD", "Q1", yearStart + QStringLiteral(" 00:00:00"), {{"BMBM", "01"}},
                              {{{"SL", 1000}, {"DJ", 5}, {"JE", 5000}}}});
    ledgertest::insertDoc(c, {"XSD", "A0", day + QStringLiteral(" 08:00:00"), {{"BMBM", "01"}, {"ZCB", 5}, {"ZML", 5}},
                              {{{"SL", 1}, {"DJ", 10}, {"JE", 10}, {"CBJJ", 5}, {"XSCB", 5}, {"XSML", 5}}}});
    // The row starts in step with the ledger: 1000 opened less 1 sold is 999, and 5000 - 5 = 4995.
    c.exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','G1',999,4995,5)"));

    constexpr int kCounters = 4, kRounds = 50;
    rtest::WorkerProcesses workers(QStringLiteral(RAVELO_LEDGER_WORKER), kCounters + 2, set->params());
    int updated = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<QString> prepare, act;
        // Answers come back by position: 0 to 3 are the counters, 4 is the stock update and 5 the
        // re-apportioning, so the order of these pushes must match the indexes used below.
        for (int i = 0; i < kCounters; ++i) {
            const QString id = QStringLiteral("S%1-%2").arg(round).arg(i);
            ledgertest::insertDoc(c, {"XSD", id, day + QStringLiteral(" 09:00:00"), {{"BMBM", "01"}, {"SH", "F"}, {"ZCB", 5}},
                                      {{{"SL", 1}, {"DJ", 10}, {"JE", 10}, {"CBJJ", 5}, {"XSCB", 5}, {"XSML", 5}}}});
            prepare.push_back(QStringLiteral("XSD ") + id);
            act.push_back(QStringLiteral("audit"));
        }
        prepare.push_back(QStringLiteral("ledger 01 G1 %1 %2").arg(yearStart, day));
        act.push_back(QStringLiteral("update"));
        // The cost alternates between 5.25 and 4.5, so every round really changes A0; a fixed
        // figure would leave nothing to move after the first.
        prepare.push_back(QStringLiteral("recost XSD A0 G1 %1").arg(round % 2 ? 4.5 : 5.25));
        act.push_back(QStringLiteral("apportion"));
        const std::vector<QString> answers = workers.actTogether(prepare, act);
        for (int i = 0; i < kCounters; ++i)
            ASSERT_EQ(answers[std::size_t(i)], QStringLiteral("ok")) << "round " << round;
        const QString update = answers[kCounters];
        // Two answers are valid here: the balance was written, or the row was kept. The counters
        // and the re-apportioning must succeed every time.
        ASSERT_TRUE(update == QLatin1String("ok") || update.startsWith(QLatin1String("kept "))) << update.toStdString();
        updated += update == QLatin1String("ok");
        ASSERT_EQ(answers[kCounters + 1], QStringLiteral("ok")) << "round " << round;

        queries::LedgerQuery q;
        q.goods = QStringLiteral("G1");
        q.dept = QStringLiteral("01");
        q.from = QDate(today.year(), 1, 1);
        q.to = today;
        q.loginName = QStringLiteral("admin");
        const queries::Ledger l = queries::buildLedger(c, q);
        db::Rows row = c.query(QStringLiteral("select KCSL,KCJE from KC_KCDTB where BMBM='01' and SPBM='G1'"));
        ASSERT_TRUE(row.next());
        ASSERT_DOUBLE_EQ(row.value(0).toDouble(), l.closingQty) << "round " << round;
        ASSERT_NEAR(row.value(1).toDouble(), l.closingValue, 0.001) << "round " << round;
        // Checked against a count of its own, so that row and ledger cannot pass by agreeing on a
        // lost sale: 995 after the first round, 799 after the fiftieth.
        ASSERT_DOUBLE_EQ(l.closingQty, 999 - kCounters * (round + 1));
        // The header cost of A0 must still equal the sum of its lines, so re-apportioning has to
        // change both together.
        ASSERT_NEAR(c.scalar(QStringLiteral("select ZCB from XSD_ZB where ID='A0'")).toDouble(),
                    c.scalar(QStringLiteral("select sum(XSCB) from XSD_MX where ID='A0'")).toDouble(), 0.001);
    }
    // Some updates met a sale audited after their summary and kept the row.
    RecordProperty("stock updates written", updated);
}

} // namespace
