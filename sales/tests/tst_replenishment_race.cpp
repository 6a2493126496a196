// Two operators generate replenishment for one sales order at once, on one
// PostgreSQL account set: each round both build their bill from the order,
// wait at a barrier, and save together; one bill per order comes out.
#include "sales/XS_BHDService.h"
#include "testing/TestAccountSet.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// One operator as a separate process, driven by lines of text. An order number makes it build the
// bill and answer "ready"; "save" is answered by "ok" with the bill number, or by "refused" with
// the reason.
class Operator {
public:
    Operator(const db::ConnectionParams &p, const QString &code)
    {
        // Error output goes straight to the test's own, so the channel read by answer() carries
        // answers only.
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_p.start(QStringLiteral(RAVELO_REPLENISH_WORKER), {rtest::pgKeywords(p), code});
        EXPECT_TRUE(m_p.waitForStarted(10000));
    }
    ~Operator()
    {
        // End of input lets the worker finish by itself; it is killed only if it has not done so
        // within ten seconds.
        m_p.closeWriteChannel();
        if (!m_p.waitForFinished(10000))
            m_p.kill();
    }
    void send(const QString &line) { m_p.write((line + QLatin1Char('\n')).toUtf8()); }
    QString answer()
    {
        // Data can arrive in pieces, so it waits until a whole line is there. After 30 seconds
        // without any it returns a text that matches no expected answer.
        while (!m_p.canReadLine())
            if (!m_p.waitForReadyRead(30000))
                return QStringLiteral("no answer");
        return QString::fromUtf8(m_p.readLine()).trimmed();
    }

private:
    QProcess m_p;
};

TEST(ReplenishmentRace, TwoOperatorsMakeOneBillPerOrder)
{
    RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
    auto set = rtest::TestAccountSet::create(db::Kind::PostgreSQL, false);
    db::Connection &c = set->connection();
    // Declared after the account set and therefore destroyed before it, so both workers are gone
    // when the set is.
    Operator a(set->params(), QStringLiteral("0001")), b(set->params(), QStringLiteral("0002"));
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        const QString order = QStringLiteral("XDD%1").arg(round);
        // Each round has its own order, 5 wanted with 1 in stock, so both workers have a line to
        // save.
        c.exec(QStringLiteral("insert into XDD_ZB(ID,DWBM,BMBM,SH) values(?,'C1','01','T')"), {order});
        c.exec(QStringLiteral("insert into XDD_MX(ID,XH,SPBM,SPMC,SL,KCSL,DJ) values(?,1,'G1','商品',5,1,2)"), {order});
        a.send(order);
        b.send(order);
        ASSERT_EQ(a.answer(), QStringLiteral("ready"));
        ASSERT_EQ(b.answer(), QStringLiteral("ready"));
        // The barrier: both bills are built before either is saved.
        a.send(QStringLiteral("save"));
        b.send(QStringLiteral("save"));
        // Both saves are sent before either answer is read; reading in between would let one
        // finish before the other begins.
        const QString answers[] = {a.answer(), b.answer()};
        int saved = 0;
        QString bill;
        for (const QString &x : answers)
            if (x.startsWith(QLatin1String("ok "))) {
                ++saved;
                // The number after "ok " is needed below, as the loser's refusal must name the
                // winner's bill.
                bill = x.mid(3);
            }
        ASSERT_EQ(saved, 1) << "round " << round << ": " << answers[0].toStdString() << " / " << answers[1].toStdString();
        for (const QString &x : answers)
            if (!x.startsWith(QLatin1String("ok "))) {
                EXPECT_EQ(x, QStringLiteral("refused ") + sales::orderAlreadyReplenished(order, bill)) << round;
            }
        // The refused save must leave no header behind, and the winner's bill must have its one
        // line.
        ASSERT_EQ(c.scalar(QStringLiteral("select count(*) from BHD_ZB where ID_XDD=?"), {order}).toInt(), 1);
        ASSERT_EQ(c.scalar(QStringLiteral("select count(*) from BHD_MX where ID=?"), {bill}).toInt(), 1);
    }
}

} // namespace
