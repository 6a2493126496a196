// Counters per server: N worker processes (default 8) post counter sales on
// one PostgreSQL account set for S seconds (default 20) through the counter
// service, as the counter sale's window does with each bill (the next
// number, a new bill, the customer, five goods scanned before, cash, the
// checks and the posting); then as many workers run the raw script that
// writes the same rows in one transaction per sale (the serial, header,
// lines, settlement row, relative stock updates, the member's totals).
// Half the sales go to members. Prints the sales per second and the p95
// and p99 of one sale of both, then, last, "counter sales / raw writes: R"
// (the raw rate over the counter rate).
// Options: --counters N, --seconds S. RAVELO_TEST_PG names the server.
#include "BenchGoods.h"
#include "BenchSchema.h"
#include "BenchSize.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "sales/XS_XSDService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Must not fall below kLinesPerSale: pickGoods draws until it has that many different goods and
// would otherwise loop forever.
const int kGoods = benchSize(2000, 50);
const int kMembers = benchSize(500, 10);
constexpr int kLinesPerSale = 5;
const QString kDept = QStringLiteral("01");

QString goodsCode(int g) { return QStringLiteral("G%1").arg(g, 5, 10, QLatin1Char('0')); }
// Two fixed digits and eleven padded ones make 13 characters: goods 7 becomes 6900000000007. The
// last digit is simply part of the number, not a computed check digit.
QString barcode(int g) { return QStringLiteral("69%1").arg(g, 11, 10, QLatin1Char('0')); }
QString member(int m) { return QStringLiteral("M%1").arg(m, 4, 10, QLatin1Char('0')); }
// Worker 3 gets 1003. The code also keys the worker's row of serial numbers, so two workers do not
// wait for each other there.
QString operatorCode(int worker) { return QStringLiteral("%1").arg(1000 + worker, 4, 10, QLatin1Char('0')); }

// Loads the whole account set in one transaction: tables, department, cash method, staff, goods
// with stock, and customers.
void fill(db::Connection &c, int workers)
{
    db::runInTransaction(c, [&] {
        createAccountSetTables(c);
        c.exec(QStringLiteral("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values(?,'门市部','自营','*',0,'T')"), {kDept});
        c.exec(QStringLiteral("insert into BM_JSFS(BM,MC,LX,QY_FLAG) values('1','现金',0,'T')"));
        // One more than the number of workers, because main posts the pattern sale as worker 0 and
        // the processes are numbered from 1.
        for (int w = 0; w < workers + 1; ++w)
            c.exec(QStringLiteral("insert into BM_YG(BM,ID,MC,BMBM,QY_FLAG) values(?,?,?,?,'T')"),
                   {operatorCode(w), operatorCode(w), QStringLiteral("收银员%1").arg(w), kDept});
        QSqlQuery goods = c.prepare(QStringLiteral("insert into BM_SP(BM,TM,MC,JP,LB,JLDW,PRICE,JHJ,PFJ,LSJ,HYJ,ZK_HY,DZ_FLAG,JF_FLAG,"
                                                   "ZP_FLAG,QY_FLAG) values(?,?,?,?,'01','个',?,?,?,?,?,100,'T','T','F','T')"));
        QSqlQuery stock = c.prepare(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values(?,?,1000000,5000000,5)"));
        for (int g = 0; g < kGoods; ++g) {
            // Prices run from 10 to 49. Goods 45 costs 15, with 13.5 and 12 as the two reduced
            // prices. The lowest member price is 8, still above the purchase price of 5.
            const double price = 10 + g % 40;
            c.execPrepared(goods, {goodsCode(g), barcode(g), QStringLiteral("商品%1").arg(g), QStringLiteral("SP%1").arg(g), price,
                                   5.0, price * 0.9, price, price * 0.8});
            c.execPrepared(stock, {kDept, goodsCode(g)});
        }
        QSqlQuery partner = c.prepare(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,SYZK,SYJG,YINSYE,YUSYE,YINFYE,YUFYE,WLYE,LJXF,"
                                                     "LJJF,DXJF,SYJF,CARD_YE,QY_FLAG) values(?,?,?,?,?,0,0,0,0,0,0,0,0,0,0,'T')"));
        for (int m = 0; m < kMembers; ++m)
            c.execPrepared(partner, {member(m), QStringLiteral("会员%1").arg(m), 3, 90, QStringLiteral("会员价")});
        // Reuses the members' statement for the one customer who is not a member: another type, no
        // discount (100) and a null price name.
        c.execPrepared(partner, {QStringLiteral("K1"), QStringLiteral("零售客户"), 4, 100, QString()});
    });
}

// Builds the session a worker sells under. The operator code serves as the ID as well, just as
// fill wrote it to both staff columns.
business::DocumentSession sessionOf(db::Connection &c, int worker)
{
    business::DocumentSession s =
        counterSession(c, QStringLiteral("counter%1").arg(worker), QStringLiteral("收银员%1").arg(worker), operatorCode(worker), kDept);
    s.login.OperatorID = operatorCode(worker);
    s.options.AmountPerPoint = 10;
    // Lets a sale pass whatever the stock row says, so a long run does not start to be refused for
    // lack of goods.
    s.options.AllowNegativeStock = true;
    s.rights.OtherRights = QStringLiteral("'CanLowPrice','HY_SEE'");
    return s;
}

// One worker's sales: the time of each in microseconds, and the failures.
struct Outcome {
    // Holds finished sales only. One that throws raises the failure count and leaves no time.
    std::vector<qint64> micros;
    int failed = 0;
};

// The bill as the counter builds and posts it.
class CounterSeller {
public:
    // The bill is built from the session member, so m_session has to stay declared before m_bill.
    // The connection is borrowed and must outlive this object.
    CounterSeller(db::Connection &c, int worker) : m_session(sessionOf(c, worker)), m_bill(m_session, false, true)
    {
        m_bill.counterDept = kDept;
        m_bill.counterSalesperson = m_session.login.OperatorCode;
        // The goods and customers as the barcode box and the member card found them.
        for (int g = 0; g < kGoods; ++g) {
            // Each code was seeded once, so taking the front result is valid, and the position in
            // m_goods equals the goods number. All this looking up happens before the worker
            // reports ready and is not timed.
            sales::GoodsQuery q = m_bill.goodsQuery(barcode(g), sales::GoodsMode::Barcode);
            q.stockDept = kDept;
            m_goods.push_back(sales::FindSaleGoods(c, q).front());
        }
        // K1 takes index 0 and member m takes index m + 1; sell relies on this layout.
        m_customers.push_back(m_bill.findCustomers(QStringLiteral("K1"), false).front());
        for (int m = 0; m < kMembers; ++m)
            m_customers.push_back(m_bill.findCustomers(member(m), false).front());
    }

    // Makes and posts one bill. Any refusal along the way is thrown as a DbError, which the worker
    // loop counts as a failed sale.
    void sell(int sale, QRandomGenerator &random)
    {
        sales::SalesBillService &s = m_bill;
        const QString number = s.newNumber();
        s.openHeader(number);
        s.openRest();
        s.startNew(number);
        // Odd sales take index 0, the customer K1. Even ones take 1 plus a random member number,
        // so sale 0 goes to a member, which main needs for its pattern.
        s.takeCustomer(m_customers[sale % 2 ? 0 : 1 + random.bounded(kMembers)]);
        int row = 0;
        // Each call returns the row that the next call starts from, so the result has to be
        // carried through the loop.
        for (int g : pickGoods(random))
            row = s.addGoods(m_goods[std::size_t(g)], sales::GoodsMode::Barcode, row);
        s.setMethod(QStringLiteral("1"));
        // The amount due is read only after all goods are in, and exactly that amount is offered
        // as payment. A text that is not empty is taken as the reason for refusal.
        const QString tender = s.tenderText(s.headerValue(QStringLiteral("YJS")).toDouble());
        if (!tender.isEmpty())
            throw db::DbError(tender);
        if (const auto refusal = s.check())
            throw db::DbError(refusal->text);
        // When the bill was not saved, the result's refusal holds the text to report.
        const auto posted = s.saveAndAudit();
        if (!posted.saved())
            throw db::DbError(posted.refusal->text);
    }

    // Draws goods until five different ones are found, repeating a draw that hits one already
    // picked. It is static so that the raw script picks by the same rule.
    static std::vector<int> pickGoods(QRandomGenerator &random)
    {
        std::vector<int> picked;
        while (picked.size() < kLinesPerSale) {
            const int g = random.bounded(kGoods);
            if (std::find(picked.begin(), picked.end(), g) == picked.end())
                picked.push_back(g);
        }
        return picked;
    }

private:
    business::DocumentSession m_session;
    sales::SalesBillService m_bill;
    std::vector<sales::SaleGoods> m_goods;
    std::vector<sales::TicketCustomer> m_customers;
};

// The rows of one posted counter sale, the pattern the raw script copies.
struct Pattern {
    QVariantMap header, line, settlement;
};

// Returns the first row as a map from column name to value, or an empty map when nothing matches.
// Names are put in upper case because PostgreSQL reports unquoted names in lower case, and
// RawSeller later replaces keys such as ID. Null columns are left out, so an insert built from the
// map leaves them to the table's default.
QVariantMap firstRow(db::Connection &c, const QString &sql, const QString &id)
{
    db::Rows r = c.query(sql, {id});
    QVariantMap out;
    if (r.next())
        for (int i = 0; i < r.columnCount(); ++i)
            if (!r.value(i).isNull())
                out.insert(r.columnName(i).toUpper(), r.value(i));
    return out;
}

Pattern patternOf(db::Connection &c, const QString &id)
{
    Pattern p;
    p.header = firstRow(c, QStringLiteral("select * from XSD_ZB where ID=?"), id);
    // The line with the lowest XH stands for all five lines of a raw sale, which change only its
    // ID, XH and goods code. Prices and amounts therefore stay those of the pattern.
    p.line = firstRow(c, QStringLiteral("select * from XSD_MX where ID=? order by XH"), id);
    p.settlement = firstRow(c, QStringLiteral("select * from XSD_JS where ID=? order by XH"), id);
    return p;
}

// The same rows written by hand: the serial, the header, the five lines and
// the settlement row inserted, the stock rows and the member moved by
// relative updates in goods order, in one transaction.
class RawSeller {
public:
    RawSeller(db::Connection &c, int worker, Pattern pattern) : m_c(c), m_code(operatorCode(worker)), m_pattern(std::move(pattern))
    {
        // Makes sure the worker has a serial row to count up. If one is already there, for example
        // from the counter phase, the insert does nothing and the numbering carries on from it.
        m_c.exec(QStringLiteral("insert into GG_LSH(YGBM,DJLX,RQ,LSH) values(?,'XSD',?,0) on conflict do nothing"),
                 {m_code, QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))});
    }

    void sell(int sale, QRandomGenerator &random)
    {
        std::vector<int> goods = CounterSeller::pickGoods(random);
        // Every raw worker locks its stock rows in rising goods order. Without the sort, one sale
        // holding goods 3 and waiting for 9 could meet another holding 9 and waiting for 3, and
        // PostgreSQL would abort one of them as a deadlock.
        std::sort(goods.begin(), goods.end());
        const bool isMember = sale % 2 == 0;
        const QString customer = isMember ? member(random.bounded(kMembers)) : QStringLiteral("K1");
        db::runInTransaction(m_c, [&] {
            // Counting up and reading the new value are one statement, so no other transaction can
            // take the same serial in between. The row stays locked until the commit.
            const int serial = m_c.scalar(QStringLiteral("update GG_LSH set LSH=LSH+1 where YGBM=? and DJLX='XSD' returning LSH"), {m_code})
                                   .toInt();
            // Worker 1 with serial 42 writes R100100000042. The operator code in the middle keeps
            // workers apart even when their serials are equal.
            const QString id = QStringLiteral("R%1%2").arg(m_code).arg(serial, 8, 10, QLatin1Char('0'));
            // A copy of the pattern's header. ID, time and customer are replaced, and everything
            // else, including the amounts used for the member's totals, stays as posted.
            QVariantMap h = m_pattern.header;
            h.insert(QStringLiteral("ID"), id);
            h.insert(QStringLiteral("RQ"), m_c.toDb(QDateTime::currentDateTime()));
            h.insert(QStringLiteral("DWBM"), customer);
            insert(QStringLiteral("XSD_ZB"), {h});
            std::vector<QVariantMap> lines;
            for (std::size_t i = 0; i < goods.size(); ++i) {
                QVariantMap l = m_pattern.line;
                l.insert(QStringLiteral("ID"), id);
                l.insert(QStringLiteral("XH"), int(i) + 1);
                l.insert(QStringLiteral("SPBM"), goodsCode(goods[i]));
                lines.push_back(l);
            }
            insert(QStringLiteral("XSD_MX"), lines);
            QVariantMap j = m_pattern.settlement;
            j.insert(QStringLiteral("ID"), id);
            insert(QStringLiteral("XSD_JS"), {j});
            // One statement per goods, in the sorted order, taking off one piece and its seeded
            // cost of 5.
            for (int g : goods)
                m_c.exec(QStringLiteral("update KC_KCDTB set KCSL=KCSL-?,KCJE=KCJE-? where BMBM=? and SPBM=?"),
                         {1, 5, kDept, goodsCode(g)});
            // Sales to K1 skip this. For members the sum and the points come from the pattern's
            // header, and the date of the last purchase is today at midnight.
            if (isMember)
                m_c.exec(QStringLiteral("update BM_WLDW set LJXF=LJXF+?,LJJF=LJJF+?,SYJF=SYJF+?,ZJXFRQ=? where BM=?"),
                         {h.value(QStringLiteral("YJS")), h.value(QStringLiteral("BCJF")), h.value(QStringLiteral("BCJF")),
                          m_c.toDb(QDateTime(QDate::currentDate(), QTime(0, 0))), customer});
        });
    }

private:
    // Writes all rows with one statement. Two rows of three columns give (?,?,?),(?,?,?) and six
    // parameters. The list must not be empty, and the column names come from the first row alone,
    // so the rows need the same keys.
    void insert(const QString &table, const std::vector<QVariantMap> &rows)
    {
        const QStringList cols = rows.front().keys();
        const QString tuple = QLatin1Char('(') + QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
        QStringList tuples;
        QVariantList params;
        for (const QVariantMap &r : rows) {
            tuples << tuple;
            for (const QString &col : cols)
                params << m_c.toDb(r.value(col));
        }
        m_c.exec(QStringLiteral("insert into %1(%2) values %3").arg(table, cols.join(QLatin1Char(',')), tuples.join(QLatin1Char(','))),
                 params);
    }

    // Borrowed, not owned: runWorker declares the connection before the seller, so it is destroyed
    // after it.
    db::Connection &m_c;
    QString m_code;
    Pattern m_pattern;
};

// A worker process: prepares, says "ready", waits for the line "go", sells
// for the given seconds, then prints its count and each sale's time.
int runWorker(const QString &mode, const QString &pg, int worker, int seconds, const QString &patternId)
{
    db::Connection c;
    c.open(db::ConnectionParams::fromPgKeywords(pg));
    // Exactly one of the two is set, and the loop below chooses by testing counter. Any mode other
    // than "counter" means raw.
    std::unique_ptr<CounterSeller> counter;
    std::unique_ptr<RawSeller> raw;
    if (mode == QLatin1String("counter"))
        counter = std::make_unique<CounterSeller>(c, worker);
    else
        raw = std::make_unique<RawSeller>(c, worker, patternOf(c, patternId));
    std::printf("ready\n");
    // Standard output is a pipe here and is buffered, so without the flush the parent would go on
    // waiting for "ready".
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    // Worker 1 starts from 7920 and worker 2 from 15839: different draws for each worker, but the
    // same ones again in a repeated run.
    QRandomGenerator random(quint32(worker * 7919 + 1));
    Outcome out;
    QElapsedTimer clock;
    clock.start();
    const qint64 end = qint64(seconds) * 1000;
    // The time is tested before each sale, so one that has begun is finished and counted. The
    // number rises after a failure too, which keeps members and K1 alternating.
    for (int sale = 0; clock.elapsed() < end; ++sale) {
        const qint64 t0 = clock.nsecsElapsed();
        try {
            if (counter)
                counter->sell(sale, random);
            else
                raw->sell(sale, random);
            out.micros.push_back((clock.nsecsElapsed() - t0) / 1000);
        } catch (const db::DbError &e) {
            ++out.failed;
            std::fprintf(stderr, "worker %d: %s\n", worker, qPrintable(e.message()));
        } catch (const std::exception &e) {
            ++out.failed;
            std::fprintf(stderr, "worker %d: %s\n", worker, e.what());
        }
    }
    // First the number of timed sales and of failures, then one line per time. runPhase reads
    // exactly this form. Printing waits until the selling is over so that it does not disturb the
    // times.
    std::printf("done %zu %d\n", out.micros.size(), out.failed);
    for (qint64 us : out.micros)
        std::printf("%lld\n", static_cast<long long>(us));
    std::fflush(stdout);
    return 0;
}

struct Phase {
    double perSecond = 0, p95 = 0, p99 = 0; // sales a second; ms
    int failed = 0;
    // Set only when every worker ended properly and at least one sale was timed. Until then the
    // other figures must not be compared.
    bool ran = false;
};

// Starts the workers, releases them together once all are prepared, and merges their times into
// one set of figures. On an early return the QProcess destructors kill the workers still running.
Phase runPhase(const QString &mode, const QString &pg, int workers, int seconds, const QString &patternId)
{
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int w = 0; w < workers; ++w) {
        auto p = std::make_unique<QProcess>();
        // Error messages go straight to the console, while standard output is kept for the ready
        // and done lines.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Six arguments and the program name make the seven that main tests for. Numbering starts
        // at 1 because 0 belongs to the pattern sale.
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--worker"), mode, pg, QString::number(w + 1), QString::number(seconds), patternId});
        procs.push_back(std::move(p));
    }
    Phase out;
    // No worker is told to go before the last one is ready. The limit is 120 seconds of silence
    // from the worker being waited for.
    for (auto &p : procs)
        while (!p->canReadLine())
            if (!p->waitForReadyRead(120000)) {
                std::fprintf(stderr, "a %s worker did not start\n", qPrintable(mode));
                return out;
            }
    // Written through at once: without an event loop a QProcess passes on
    // what it was given only while it is waited on, and the workers would
    // start one after another, each alone on the server.
    for (auto &p : procs) {
        p->readLine(); // "ready"
        p->write("go\n");
        p->waitForBytesWritten(10000);
        p->closeWriteChannel();
    }
    std::vector<qint64> micros;
    int sales = 0;
    for (auto &p : procs) {
        // Allows the selling time plus two minutes, so 140 seconds for a run of 20.
        if (!p->waitForFinished(qint64(seconds) * 1000 + 120000) || p->exitCode() != 0) {
            std::fprintf(stderr, "a %s worker failed\n", qPrintable(mode));
            return out;
        }
        const QList<QByteArray> lines = p->readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("done ")) {
                const QList<QByteArray> f = line.split(' ');
                sales += f.value(1).toInt();
                out.failed += f.value(2).toInt();
            } else if (!line.trimmed().isEmpty()) {
                micros.push_back(line.trimmed().toLongLong());
            }
        }
    }
    // Has to come before the percentiles: with no times, size() - 1 would wrap round to a huge
    // index.
    if (micros.empty())
        return out;
    std::sort(micros.begin(), micros.end());
    // Takes the time at position n × q, rounded down and held to the last index, and turns
    // microseconds into milliseconds. With 110 times the p95 is at index 104, the 105th smallest.
    auto at = [&](double q) { return double(micros[std::min(micros.size() - 1, std::size_t(double(micros.size()) * q))]) / 1000.0; };
    out.perSecond = double(sales) / seconds;
    out.p95 = at(0.95);
    out.p99 = at(0.99);
    out.ran = true;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The benchmark starts its own executable again for each worker, and this branch keeps such a
    // process from creating databases. The return of 1 on a database error is what runPhase sees
    // as a failed worker.
    if (args.size() == 7 && args.at(1) == QLatin1String("--worker")) {
        try {
            return runWorker(args.at(2), args.at(3), args.at(4).toInt(), args.at(5).toInt(), args.at(6));
        } catch (const db::DbError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            return 1;
        }
    }
    int counters = benchSize(8, 2), seconds = benchSize(20, 1);
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--counters"))
            counters = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--seconds"))
            seconds = std::max(1, args.at(i + 1).toInt());
    }
    const QString pg = qEnvironmentVariable("RAVELO_TEST_PG");
    if (pg.trimmed().isEmpty()) {
        std::printf("RAVELO_TEST_PG names no PostgreSQL server: nothing measured\n");
        // Having no server is fine on a developer's machine but counts as a failure when CI is
        // set, whatever its value.
        return qEnvironmentVariableIsSet("CI") ? 1 : 0;
    }
    db::ConnectionParams server = db::ConnectionParams::fromPgKeywords(pg);
    const QString name = QStringLiteral("bench_counter_sales_%1").arg(QCoreApplication::applicationPid());
    {
        db::Connection admin;
        admin.open(server);
        admin.exec(QStringLiteral("create database ") + name);
    }
    const QString target = pg + QStringLiteral(" dbname=") + name; // the last dbname counts
    // Stays a failure until both phases have run and no sale failed.
    int rc = 1;
    try {
        QString patternId;
        {
            db::Connection c;
            c.open(db::ConnectionParams::fromPgKeywords(target));
            fill(c, counters);
            // Gives the query planner statistics for the freshly loaded tables, so the plans do
            // not rest on guesses about empty ones.
            c.exec(QStringLiteral("analyze"));
            // The pattern of the raw rows: one member's sale posted by the counter.
            CounterSeller seller(c, 0);
            QRandomGenerator random(1);
            // Sale 0 is a member's, so the pattern includes the points and sums that the raw
            // script adds to members.
            seller.sell(0, random);
            // The pattern sale is the only bill so far, so the highest ID is its own.
            patternId = c.scalar(QStringLiteral("select max(ID) from XSD_ZB")).toString();
        }
        // The phases run one after the other on the same database, so the raw workers start with
        // the bills of the counter phase already in the tables.
        const Phase counter = runPhase(QStringLiteral("counter"), target, counters, seconds, patternId);
        const Phase raw = runPhase(QStringLiteral("raw"), target, counters, seconds, patternId);
        for (const auto &[label, p] : {std::pair{"counter sales", counter}, {"raw writes", raw}})
            std::printf("%s: %d counters, %.1f sales/s, p95 %.1f ms, p99 %.1f ms, %d failed\n", label, counters, p.perSecond, p.p95,
                        p.p99, p.failed);
        if (counter.ran && raw.ran && counter.perSecond > 0) {
            // With 300 raw sales a second against 150 through the counter this prints 2.00; a
            // higher figure means a dearer service.
            std::printf("counter sales / raw writes: %.2f\n", raw.perSecond / counter.perSecond);
            rc = counter.failed + raw.failed == 0 ? 0 : 1;
        }
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    }
    db::Connection admin;
    admin.open(server);
    // Reached after a caught database error as well. The force option ends sessions that are still
    // open, such as those of workers just killed, which would otherwise block the drop.
    admin.exec(QStringLiteral("drop database if exists %1 with (force)").arg(name));
    return rc;
}
