// Several back offices on one PostgreSQL account set: two close the same
// month together, eight write machine vouchers of one prefix, and an audit
// races a closing.
#include "accounting/VoucherRules.h"
#include "accounting/Closing.h"
#include "testing/TestAccountSet.h"

#include <QDateTime>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

QString keywords(const db::ConnectionParams &p)
{
    return QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
        .arg(p.host)
        .arg(p.port)
        .arg(p.user, p.password.isEmpty() ? QStringLiteral("''") : p.password, p.database);
}

class Workers {
public:
    Workers(int n, const db::ConnectionParams &p, const QString &operatorCode)
    {
        for (int i = 0; i < n; ++i) {
            auto w = std::make_unique<QProcess>();
            w->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            w->start(QStringLiteral(RAVELO_ACCOUNTING_WORKER), {keywords(p), operatorCode});
            m_workers.push_back(std::move(w));
        }
        for (auto &w : m_workers)
            EXPECT_TRUE(w->waitForStarted(10000));
    }
    ~Workers()
    {
        for (auto &w : m_workers) {
            w->closeWriteChannel();
            if (!w->waitForFinished(10000))
                w->kill();
        }
    }
    void send(int i, const QString &line) { m_workers[std::size_t(i)]->write((line + QLatin1Char('\n')).toUtf8()); }
    QString answer(int i)
    {
        QProcess &w = *m_workers[std::size_t(i)];
        while (!w.canReadLine())
            if (!w.waitForReadyRead(60000))
                return QStringLiteral("no answer");
        return QString::fromUtf8(w.readLine()).trimmed();
    }
    // Sends each worker its line, then collects the answers.
    std::vector<QString> together(const std::vector<QString> &lines)
    {
        for (int i = 0; i < int(lines.size()); ++i)
            send(i, lines[std::size_t(i)]);
        std::vector<QString> out;
        for (int i = 0; i < int(lines.size()); ++i)
            out.push_back(answer(i));
        return out;
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_workers;
};

class AccountingRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(db::Kind::PostgreSQL);
        set = rtest::TestAccountSet::create(db::Kind::PostgreSQL, false);
        c = &set->connection();
        c->exec(QStringLiteral("update GG_XTBL set QYBJ='T',QYND=2024,QYYF=1,DQYF=3"));
    }
    QVariant day(const QDate &d) { return c->toDb(QDateTime(d, QTime())); }
    void revenue(const QString &id, const QDate &date, double amount, bool audited)
    {
        c->exec(QStringLiteral("insert into JZPZ_ZB(ID,RQ,PZZ,FJS,ZDR,SH,DJLX) values(?,?,'记',1,'w',?,'SG')"),
                {id, day(date), audited ? QStringLiteral("T") : QStringLiteral("F")});
        c->exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KMBM,KMQC,JFJE,DFJE) values(?,1,'收入','1001','1001','现金',?,0),"
                               "(?,2,'收入','5001','5001','主营业务收入',0,?)"),
                {id, amount, id, amount});
    }
    int month() { return c->scalar(QStringLiteral("select DQYF from GG_XTBL")).toInt(); }

    std::unique_ptr<rtest::TestAccountSet> set;
    db::Connection *c = nullptr;
};

TEST_F(AccountingRace, TwoBackOfficesCloseTogether)
{
    revenue(QStringLiteral("S1"), QDate(2024, 3, 10), 100, true);
    c->exec(QStringLiteral("insert into JZPZ_ZB(ID,RQ,SH,DJLX) values('E1',?,'T','SG')"), {day(QDate(2024, 3, 11))});
    c->exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KMBM,KMQC,JFJE,DFJE) values('E1',1,'费用','5601','5601','销售费用',40,0),"
                           "('E1',2,'费用','1001','1001','现金',0,40)"));
    Workers w(2, set->params(), QStringLiteral("A0012"));
    const QString lost = QStringLiteral("refused ") + accounting::texts::periodChanged();
    const std::vector<QString> show{QStringLiteral("show"), QStringLiteral("show")};
    for (int round = 0; round < 50; ++round) {
        // Both windows show March, then both close it.
        for (const QString &a : w.together(show))
            ASSERT_EQ(a, QStringLiteral("ready 2024 3"));
        int ok = 0;
        for (const QString &a : w.together({QStringLiteral("close"), QStringLiteral("close")})) {
            if (a == QLatin1String("ok 2024 4"))
                ++ok;
            else
                EXPECT_EQ(a, lost) << "round " << round;
        }
        ASSERT_EQ(ok, 1) << "round " << round;
        ASSERT_EQ(month(), 4);
        // One voucher per sub-class that moved, never two closings of March.
        ASSERT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JZ' and SSNY='20243'")).toInt(), 2);
        ASSERT_DOUBLE_EQ(c->scalar(QStringLiteral("select sum(M.DFJE)-sum(M.JFJE) from JZPZ_MX M,JZPZ_ZB Z "
                                                  "where Z.ID=M.ID and Z.DJLX='JZ' and M.KMBM='3103'"))
                             .toDouble(),
                         60);
        for (const QString &a : w.together(show))
            ASSERT_EQ(a, QStringLiteral("ready 2024 4"));
        ok = 0;
        for (const QString &a : w.together({QStringLiteral("cancel"), QStringLiteral("cancel")})) {
            if (a == QLatin1String("ok 2024 3"))
                ++ok;
            else
                EXPECT_EQ(a, lost) << "round " << round;
        }
        ASSERT_EQ(ok, 1) << "round " << round;
        ASSERT_EQ(month(), 3);
        ASSERT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJLX='JZ'")).toInt(), 0);
    }
}

TEST_F(AccountingRace, EightProcessesNumberMachineVouchersOfOnePrefix)
{
    constexpr int kWorkers = 8, kEach = 25;
    Workers w(kWorkers, set->params(), QStringLiteral("A0012"));
    QSet<QString> numbers;
    for (const QString &a : w.together(std::vector<QString>(kWorkers, QStringLiteral("machine %1").arg(kEach)))) {
        QStringList parts = a.split(QLatin1Char(' '));
        ASSERT_EQ(parts.takeFirst(), QStringLiteral("ok")) << a.toStdString();
        ASSERT_EQ(parts.size(), kEach);
        for (const QString &n : parts) {
            EXPECT_TRUE(n.startsWith(QStringLiteral("24033100129")));
            numbers.insert(n);
        }
    }
    EXPECT_EQ(numbers.size(), kWorkers * kEach) << "distinct numbers";
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt(), kWorkers * kEach);
    EXPECT_EQ(c->scalar(QStringLiteral("select max(PZH) from JZPZ_ZB")).toString(),
              QStringLiteral("24033100129%1").arg(kWorkers * kEach, 5, 10, QLatin1Char('0')));
}

TEST_F(AccountingRace, AnAuditRacingAClosingIsCountedOrRefused)
{
    Workers w(2, set->params(), QStringLiteral("A0012"));
    int counted = 0, refused = 0;
    for (int round = 0; round < 30; ++round) {
        const QString id = QStringLiteral("U%1").arg(round);
        revenue(id, QDate(2024, 3, 20), 10 + round, false);
        w.send(0, QStringLiteral("open ") + id);
        ASSERT_EQ(w.answer(0), QStringLiteral("ready"));
        std::vector<QString> answers;
        if (round % 3 == 2) {
            // The closing first: the audit that follows is refused.
            w.send(1, QStringLiteral("close"));
            const QString closed = w.answer(1);
            w.send(0, QStringLiteral("audit"));
            answers = {w.answer(0), closed};
        } else {
            answers = w.together({QStringLiteral("audit"), QStringLiteral("close")});
        }
        ASSERT_EQ(answers[1], QStringLiteral("ok 2024 4")) << "round " << round;
        const bool audited = c->scalar(QStringLiteral("select SH from JZPZ_ZB where ID=?"), {id}).toString() == QLatin1String("T");
        const double closed = c->scalar(QStringLiteral("select sum(M.JFJE) from JZPZ_MX M,JZPZ_ZB Z where Z.ID=M.ID "
                                                       "and Z.DJLX='JZ' and M.KMBM='5001'"))
                                  .toDouble();
        if (answers[0] == QLatin1String("ok")) {
            ++counted;
            ASSERT_TRUE(audited);
            ASSERT_DOUBLE_EQ(closed, 10 + round) << "the closing counted the audited voucher";
        } else {
            ++refused;
            ASSERT_EQ(answers[0], QStringLiteral("refused ") + accounting::texts::closedNoAudit()) << "round " << round;
            ASSERT_FALSE(audited);
            ASSERT_DOUBLE_EQ(closed, 0);
        }
        // Back to March for the next round, without this round's voucher.
        w.send(1, QStringLiteral("cancel"));
        ASSERT_EQ(w.answer(1), QStringLiteral("ok 2024 3"));
        c->exec(QStringLiteral("delete from JZPZ_MX where ID=?"), {id});
        c->exec(QStringLiteral("delete from JZPZ_ZB where ID=?"), {id});
    }
    std::printf("audits counted %d, refused %d\n", counted, refused);
    EXPECT_EQ(counted + refused, 30);
}

} // namespace
