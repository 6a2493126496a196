// Two stores whose numbers collide upload the same day at once, each twice,
// one of them stopped half-way and run again, while a head-office counter
// sells the same goods to the same members (PostgreSQL).
#include "accountsets/exchange/Replay.h"
#include "business/StockPosting.h"
#include "core/PartnerPosting.h"
#include "platform/db/Transaction.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

using namespace zt;

namespace {

// The numbers are chosen so that everything overlaps: 120 sales over 15 members give each member 8
// sales per store, and the counter's 60 sales reach each member 4 times and each of the 12 goods 5
// times.
constexpr int kGoods = 12, kMembers = 15, kSales = 120, kReturns = 15, kRecharges = 20, kCounterSales = 60;

// Codes are padded to two digits, so 3 becomes G03. Stores, head office and expected sums all
// build their codes here, which keeps the map keys equal to the stored values.
QString goods(int g) { return QStringLiteral("G%1").arg(g, 2, 10, QLatin1Char('0')); }
QString member(int m) { return QStringLiteral("M%1").arg(m, 2, 10, QLatin1Char('0')); }

// Stands for an upload that is cut off. It does not derive from std::exception, so the general
// handlers further down cannot mistake it for an error.
struct Killed {};

// What a store's day holds, summed the way the head office must end up.
struct Expected {
    // Holds changes, not final stocks; the check adds the starting 1000. An entry that is not
    // there yet starts at 0.
    std::map<std::pair<QString, QString>, double> stock; // dept, goods -> KCSL change
    // Members are shared by both stores and the counter, so all three add to the same entries,
    // whereas the stock above is kept by department.
    std::map<QString, double> ljxf, syjf, cardYe;         // per member
};

// Writes one store's day and adds the effect of each document to the expected sums in the same
// pass, so the two stay in step. The seed shifts members, goods and quantities but not the
// document numbers.
void fillStore(db::Connection &s, const QString &dept, int seed, Expected &e)
{
    db::runInTransaction(s, [&] {
        const QVariant day = s.toDb(QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
        for (int i = 0; i < kSales; ++i) {
            // The number depends on i alone, so both stores have an X0000 with different content.
            // That is the collision which the upload has to resolve.
            const QString id = QStringLiteral("X%1").arg(i, 4, 10, QLatin1Char('0'));
            const QString m = member((i + seed) % kMembers);
            double total = 0;
            for (int k = 0; k < 3; ++k) {
                // The three goods of a sale are neighbours modulo 12 and therefore always
                // different, so no sale has the same goods twice.
                const QString g = goods((i * 3 + k + seed) % kGoods);
                // For i = 0 and seed 0 the quantities are 1, 2 and 3 at prices 5, 6 and 7, which
                // makes 5 + 12 + 21 = 38 in total and, below, floor(3.8) = 3 points.
                const double sl = 1 + (i + k + seed) % 4, je = sl * (5 + k);
                total += je;
                s.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL,JE,XSCB) values(?,?,?,?,?,?)"), {id, k + 1, g, sl, je, sl * 3});
                e.stock[{dept, g}] -= sl;
            }
            // Every fifth sale takes 2 from the member's card, so card balances move down here and
            // up through the recharges.
            const double card = i % 5 == 0 ? 2 : 0, points = std::floor(total / 10);
            s.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,BCJF,CZJE,SH) values(?,?,?,?,?,?,?,?,'T')"),
                   {id, day, dept, m, total, total, points, card});
            s.exec(QStringLiteral("insert into XSD_JS(ID,XH,BM,JSJE) values(?,1,'1',?)"), {id, total});
            e.ljxf[m] += total;
            e.syjf[m] += points;
            e.cardYe[m] -= card;
        }
        for (int i = 0; i < kReturns; ++i) {
            const QString id = QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0'));
            const QString m = member((i * 2 + seed) % kMembers), g = goods((i + seed) % kGoods);
            s.exec(QStringLiteral("insert into XTD_MX(ID,XH,SPBM,SL,JE,XSCB) values(?,1,?,1,6,3)"), {id, g});
            // A return carries 0 points, so it raises the stock by 1 and lowers LJXF by 6 but
            // leaves the expected points alone.
            s.exec(QStringLiteral("insert into XTD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,BCJF,SH) values(?,?,?,?,6,6,0,'T')"), {id, day, dept, m});
            e.stock[{dept, g}] += 1;
            e.ljxf[m] -= 6;
        }
        for (int i = 0; i < kRecharges; ++i) {
            const QString id = QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'));
            const QString m = member((i + seed) % kMembers);
            s.exec(QStringLiteral("insert into CZD_ZB(ID,RQ,BMBM,DWBM,HJ,SH) values(?,?,?,?,50,'T')"), {id, day, dept, m});
            e.cardYe[m] += 50;
        }
    });
}

const char *const kTables[] = {"XSD_ZB", "XTD_ZB", "CZD_ZB"};

} // namespace

TEST(ExchangeRace, TwoCollidingStoresUploadAtOnceBesideAHeadOfficeCounter)
{
    // Only the head office has to be PostgreSQL, because three threads write to it at once. Each
    // SQLite store is read by one thread during the race.
    RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
    auto hq = rtest::TestAccountSet::create(db::Kind::PostgreSQL, false);
    auto storeA = rtest::TestAccountSet::create(db::Kind::SQLite, false);
    auto storeB = rtest::TestAccountSet::create(db::Kind::SQLite, false);
    db::Connection &h = hq->connection();
    Expected e;
    // Each department starts with 1000 of each goods item and each member with no amounts given,
    // so the final figures are the start plus the summed changes.
    db::runInTransaction(h, [&] {
        for (int m = 0; m < kMembers; ++m)
            h.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX) values(?,?,3)"), {member(m), QStringLiteral("会员%1").arg(m)});
        for (const char *dept : {"01", "02", "03"})
            for (int g = 0; g < kGoods; ++g)
                h.exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values(?,?,1000,6000,6)"), {QLatin1String(dept), goods(g)});
    });
    // The departments differ but the members are the same, so the uploads meet on the member rows
    // while each has its own stock rows.
    fillStore(storeA->connection(), QStringLiteral("02"), 0, e);
    fillStore(storeB->connection(), QStringLiteral("03"), 7, e);

    // Three threads may report failures, so appending is done under this lock. The main thread
    // reads the list after the joins and needs no lock.
    std::mutex failuresLock;
    QStringList failures;
    auto failed = [&](const QString &why) {
        std::lock_guard<std::mutex> g(failuresLock);
        failures << why;
    };
    // One upload of a store on connections of its own; stopped after `stopAfter` batches when given.
    auto upload = [&](const db::ConnectionParams &storeParams, const QString &code, int stopAfter) {
        // Connections are opened anew for each call and inside the calling thread, so no
        // connection is shared between threads and a repeated run starts with nothing left over
        // from the one before.
        db::Connection s, t;
        s.open(storeParams);
        t.open(hq->params());
        ReplayOptions o;
        o.store = code;
        // With 16 to a batch the 120 sales need eight batches, so a stop at the fourth progress
        // call leaves work for the next run.
        o.batchSize = 16;
        int batches = 0;
        // Without a limit no callback is set. With one, the exception is thrown from inside the
        // replay and ends it there; the counter is captured by reference and lives as long as this
        // call.
        if (stopAfter > 0)
            o.progress = [&](const QString &, int, int) {
                if (++batches == stopAfter)
                    throw Killed{};
            };
        Replay r(s, t, o);
        for (const char *table : kTables)
            r.replayTable(*findExchanged(o.exchanged, QLatin1String(table)));
    };
    // Runs one store's uploads in order: a stopped one if asked for, then two complete ones. The
    // second complete run must find everything logged and add nothing, which the totals below
    // would show. Exceptions end here, because one that leaves a thread function terminates the
    // program.
    auto store = [&](const db::ConnectionParams &p, const QString &code, bool stopped) {
        try {
            if (stopped) {
                try {
                    upload(p, code, 4);
                    // Reached only when the upload ran to its end without being stopped, in which
                    // case the restart would not be tested.
                    failed(code + QStringLiteral(": not stopped"));
                } catch (const Killed &) {
                }
            }
            upload(p, code, 0);
            upload(p, code, 0);
        } catch (const ReplayFailed &f) {
            failed(code + QStringLiteral(": ") + f.message());
        } catch (const std::exception &x) {
            failed(code + QStringLiteral(": ") + QString::fromUtf8(x.what()));
        }
    };
    // Sells at the head office while the uploads run. Document, stock and member posting share one
    // transaction per sale, so the uploads see a sale either whole or not at all.
    auto counter = [&] {
        try {
            db::Connection c;
            c.open(hq->params());
            for (int i = 0; i < kCounterSales; ++i) {
                const QString m = member(i % kMembers), g = goods(i % kGoods);
                db::runInTransaction(c, [&] {
                    // The HQ prefix keeps the counter's numbers apart from those of the stores, so
                    // only the two stores collide.
                    const QString id = QStringLiteral("HQ%1").arg(i, 4, 10, QLatin1Char('0'));
                    c.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,BCJF,SH) values(?,?,'01',?,10,10,1,'T')"),
                           {id, c.toDb(QDateTime(QDate(2026, 12, 1), QTime(10, 0))), m});
                    c.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL,JE,XSCB) values(?,1,?,2,10,6)"), {id, g});
                    business::StockStep s;
                    s.dept = QStringLiteral("01");
                    s.goods = g;
                    s.side = business::StockSide::Outbound;
                    s.quantity = 2;
                    s.value = 6;
                    business::StockPostingContext ctx;
                    ctx.allowNegativeStock = true;
                    business::PostStock(c, ctx, {s});
                    // The amount of 10 and the 1 point are those of the header inserted above, and
                    // the expected sums below use them again.
                    core::PostMemberConsumption(c, m, core::MemberDocument{10, 1, 0, 0}, 1, QDate(2026, 12, 1), 2);
                });
            }
        } catch (const std::exception &x) {
            failed(QStringLiteral("counter: ") + QString::fromUtf8(x.what()));
        }
    };
    // The counter's share is added before the threads start, so the expected sums are never
    // touched by two threads. Each goods item is sold 5 times at 2 pieces, which makes -10 in
    // department 01.
    for (int i = 0; i < kCounterSales; ++i) {
        e.stock[{QStringLiteral("01"), goods(i % kGoods)}] -= 2;
        e.ljxf[member(i % kMembers)] += 10;
        e.syjf[member(i % kMembers)] += 1;
    }
    {
        // Only the first store is stopped and resumed, so a resumed upload runs against an
        // uninterrupted one.
        std::thread a(store, storeA->params(), QStringLiteral("02"), true);
        std::thread b(store, storeB->params(), QStringLiteral("03"), false);
        std::thread c(counter);
        // All three must be joined before this scope ends, since destroying a running thread
        // object terminates the program, and before the results are read.
        a.join();
        b.join();
        c.join();
    }
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();

    // Each store document once, with its own lines, and one log row for it.
    const int perStore = kSales + kReturns + kRecharges;
    // A store has 120 + 15 + 20 = 155 documents, so 310 log rows are expected. More would mean
    // that a repeated upload was taken twice.
    EXPECT_EQ(h.scalar(QStringLiteral("select count(*) from JK_JSRZ")).toInt(), 2 * perStore);
    EXPECT_EQ(h.scalar(QStringLiteral("select count(*) from XSD_ZB")).toInt(), 2 * kSales + kCounterSales);
    for (const auto &[code, set] : {std::pair{QStringLiteral("02"), storeA.get()}, std::pair{QStringLiteral("03"), storeB.get()}}) {
        // The log links the store's own number in YDJID with the number the document received here
        // in DJID.
        const auto log = readRows(h, QStringLiteral("select YDJID,DJID from JK_JSRZ where MDBM=? and TableName='XSD_ZB'"), {code});
        EXPECT_EQ(int(log.size()), kSales);
        for (const QVariantMap &row : log) {
            const QString mine = str(row, "YDJID"), here = str(row, "DJID");
            SCOPED_TRACE((code + QLatin1Char('/') + mine + QStringLiteral("->") + here).toStdString());
            // Which store keeps the plain number depends on who comes first, so both forms are
            // accepted: X0000 may stay X0000 or become X0000-02.
            EXPECT_TRUE(here == mine || here == mine + QLatin1Char('-') + code);
            // The department shows that the number leads to this store's sale and not to the other
            // store's sale of the same number.
            EXPECT_EQ(h.scalar(QStringLiteral("select BMBM from XSD_ZB where ID=?"), {here}).toString(), code);
            const QString lines = QStringLiteral("select count(*),sum(JE) from XSD_MX where ID=?");
            // The same query runs at the head office under the new number and in the store under
            // the old one, so lines mixed between colliding documents change the count or the sum.
            db::Rows a = h.query(lines, {here}), b = set->connection().query(lines, {mine});
            ASSERT_TRUE(a.next() && b.next());
            EXPECT_EQ(a.value(0).toInt(), b.value(0).toInt());
            EXPECT_DOUBLE_EQ(a.value(1).toDouble(), b.value(1).toDouble());
        }
    }
    // Quantities are whole numbers, which a double holds exactly, so a single lost or doubled
    // posting shows as a clear difference from 1000 plus the change.
    for (const auto &[key, change] : e.stock)
        EXPECT_DOUBLE_EQ(h.scalar(QStringLiteral("select KCSL from KC_KCDTB where BMBM=? and SPBM=?"), {key.first, key.second}).toDouble(),
                         1000 + change)
            << key.first.toStdString() << "/" << key.second.toStdString();
    // Here both uploads and the counter have updated the same rows, so an update overwritten by
    // another would leave a sum too small or too large.
    for (int m = 0; m < kMembers; ++m) {
        db::Rows r = h.query(QStringLiteral("select LJXF,SYJF,CARD_YE from BM_WLDW where BM=?"), {member(m)});
        ASSERT_TRUE(r.next());
        EXPECT_NEAR(r.value(0).toDouble(), e.ljxf[member(m)], 1e-6) << m;
        EXPECT_NEAR(r.value(1).toDouble(), e.syjf[member(m)], 1e-6) << m;
        EXPECT_NEAR(r.value(2).toDouble(), e.cardYe[member(m)], 1e-6) << m;
    }
}
