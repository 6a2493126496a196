// Both kinds, one demonstration account set per kind, emptied of vouchers,
// templates, opening account balances and serials before each test; the set
// is enabled in March 2024 and an operator 张三 (code A0012) is in session.
#pragma once

#include "business/DocumentService.h"
#include "core/tests/SharedAccountSet.h"
#include "platform/db/Connection.h"

#include <QDateTime>
#include <initializer_list>
#include <tuple>

// One voucher line for voucher(). The codes are read as Latin-1, so they must not contain Chinese
// characters. dwbm comes last with a default, so most postings can leave it out.
struct Posting {
    const char *km1, *km2, *km3, *kmbm;
    double debit, credit;
    const char *dwbm = "";
};

// SetUp() runs in a fixed order: open the set, empty the tables, write the period, fill the
// session, then call prepare(). Members of the base need this-> because the base depends on the
// template parameter.
template <class Suite>
class AccountingFixture : public SharedAccountSet<Suite> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(this->GetParam());
        this->openSet();
        db::Connection *c = this->c;
        for (const char *t : {"JZPZ_ZB", "JZPZ_MX", "BM_PZMB", "JZPZ_MB", "QCKMD_ZB", "QCKMD_MX", "GG_LSH"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // The period is held twice, in GG_XTBL and in session.options below. Both must say 2024,
        // first month 1, current month 3.
        setPeriod(2024, 1, 3);
        session.connection = c;
        session.login.LoginName = QStringLiteral("admin");
        session.login.OperatorName = QStringLiteral("张三");
        session.login.OperatorCode = QStringLiteral("A0012");
        session.login.ZTNo = QStringLiteral("1");
        session.login.ServerDate = QDate(2024, 3, 15);
        session.options.AccountSetEnabled = true;
        session.options.StartYear = 2024;
        session.options.StartMonth = 1;
        session.options.CurrentMonth = 3;
        // Called last, so an override finds the connection, the period and the session ready.
        prepare();
    }
    virtual void prepare() {}

    // Changes the database alone. A test that moves the period and also uses session.options has
    // to adjust those itself.
    void setPeriod(int year, int firstMonth, int month, bool enabled = true)
    {
        this->c->exec(QStringLiteral("update GG_XTBL set QYBJ=?,QYND=?,QYYF=?,DQYF=?"),
                      {enabled ? QStringLiteral("T") : QStringLiteral("F"), year, firstMonth, month});
    }
    // Midnight at the start of the day, in the form the connection stores.
    QVariant day(const QDate &d) { return this->c->toDb(QDateTime(d, QTime())); }

    // A voucher written straight into the tables.
    void voucher(const QString &id, const QDate &date, std::initializer_list<Posting> lines, bool audited = true,
                 const QString &kind = QStringLiteral("SG"))
    {
        db::Connection *c = this->c;
        // PZH stays empty for kind SG; for another kind it receives the voucher's own ID.
        c->exec(QStringLiteral("insert into JZPZ_ZB(ID,RQ,PZZ,FJS,ZDR,SH,DJLX,PZH) values(?,?,'记',1,'张三',?,?,?)"),
                {id, day(date), audited ? QStringLiteral("T") : QStringLiteral("F"), kind,
                 kind == QLatin1String("SG") ? QString() : id});
        // Lines are numbered from 1 in the order given, so two postings get XH 1 and 2.
        int xh = 0;
        for (const Posting &p : lines)
            c->exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KM2BM,KM3BM,KMBM,KMQC,JFJE,DFJE,DWBM) "
                                   "values(?,?,'摘要',?,?,?,?,'科目',?,?,?)"),
                    {id, ++xh, QString::fromLatin1(p.km1), QString::fromLatin1(p.km2), QString::fromLatin1(p.km3),
                     QString::fromLatin1(p.kmbm), p.debit, p.credit, QString::fromLatin1(p.dwbm)});
    }

    // An audited opening document of the year; each line (path, code, direction,
    // year-opening debit, credit) is stored as given (the caller rolls parents up).
    void opening(int year, std::initializer_list<std::tuple<const char *, const char *, const char *, double, double>> lines)
    {
        db::Connection *c = this->c;
        // The ID comes from the year alone, as in QC2024, so put all lines of a year into one
        // call.
        const QString id = QStringLiteral("QC%1").arg(year);
        c->exec(QStringLiteral("insert into QCKMD_ZB(ID,RQ,SH) values(?,?,'T')"), {id, day(QDate(year, 1, 1))});
        for (const auto &[path, code, fx, jf, df] : lines) {
            const QString p = QString::fromLatin1(path);
            // The part before the last comma is the parent: 1001,02 gives 1001. A path without a
            // comma takes its first character instead, so 1001 gives 1.
            const int cut = int(p.lastIndexOf(QLatin1Char(',')));
            const bool debit = QString::fromUtf8(fx) == QStringLiteral("借");
            // The net balance is positive when it lies on the account's own side. A debit account
            // with 1000 debit and 1200 credit has net -200, which goes to yd as 200. A credit
            // account with 500 debit and 800 credit has net 300, which goes to yd as 300.
            const double net = debit ? jf - df : df - jf;
            double yj = 0, yd = 0;
            (debit == (net >= 0) ? yj : yd) = std::abs(net);
            c->exec(QStringLiteral("insert into QCKMD_MX(ID,KMID,KMBM,KMMC,FL,FX,NC_JF,NC_DF,YE_JF,YE_DF) "
                                   "values(?,?,?,'科目',?,?,?,?,?,?)"),
                    {id, p, QString::fromLatin1(code), cut < 0 ? p.left(1) : p.left(cut), QString::fromUtf8(fx), jf, df,
                     yj, yd});
        }
    }

    business::DocumentSession session;
};
