// Both kinds, one demonstration account set per kind, emptied of the
// documents the settlement reads and writes before each test. A customer C1
// and a supplier S1 (both balances 0, contact department 01, person 0007), a
// member M1, the operator 张三 (login "zhang", code 0007, department 01) in
// session, cash method 1 as the default. Sources that other windows make are
// inserted as audited rows of their tables.
#pragma once

#include "business/DocumentService.h"
#include "core/PartnerPosting.h"
#include "core/tests/SharedAccountSet.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <memory>

// A suite passes itself as Suite, puts extra rows into prepare and ends with SETTLE_KINDS. The
// usual path of a test: addSource or addOpening writes what is to be settled, started turns a
// service into a new document, auditOf saves and audits it, and balance and value read back what
// was posted.
template <class Suite>
class SettleFixture : public SharedAccountSet<Suite> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(this->GetParam());
        this->openSet();
        // The base class depends on Suite, so its members are found only through this->; the local
        // pointer spares that below.
        db::Connection *c = this->c;
        for (const char *t : {"SKD_ZB", "SKD_MX", "SKD_JS", "FKD_ZB", "FKD_MX", "FKD_JS", "HXD_ZB", "HXD_MX",
                              "CZD_ZB", "CZD_JS", "SRD_ZB", "SRD_MX", "SRD_JS", "ZCD_ZB", "ZCD_MX", "ZCD_JS",
                              "ZZD_ZB", "FSD_ZB", "FSD_MX", "FSD_JS", "TXD_ZB", "TXD_MX", "RKD_ZB", "THD_ZB",
                              "DHD_ZB", "XSD_ZB", "XTD_ZB", "XDD_ZB", "QCWLD_ZB", "QCWLD_MX", "GG_LSH"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // Only the fixture's own codes go, so other partners of the account set stay; without the
        // delete the insert below would meet the rows of the test before.
        c->exec(QStringLiteral("delete from BM_WLDW where BM in ('C1','S1','M1')"));
        c->exec(QStringLiteral("delete from BM_YG where BM='0007'"));
        // The balances are written as 0, not left null, so a test can expect the posted amount
        // itself as the new balance. M1 has neither department nor handler.
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,JP,DWLX,LLBM,LLR,YUSYE,YINSYE,YINFYE,YUFYE,WLYE,CARD_CZ,CARD_YE,"
                               "QY_FLAG) values"
                               "('C1','客户甲','KHJ',2,'01','0007',0,0,0,0,0,0,0,'T'),"
                               "('S1','供应商乙','GYSY',1,'01','0007',0,0,0,0,0,0,0,'T'),"
                               "('M1','会员丙','HYB',3,'','',0,0,0,0,0,0,0,'T')"));
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('0007','张三','01','T')"));
        // The setting goes into a file in the temporary directory, so a test neither reads nor
        // changes a real Default.ini.
        ini = std::make_unique<ini::IniFile>(home.filePath(QStringLiteral("Default.ini")));
        ini->writeString(QStringLiteral("Public"), QStringLiteral("JSFS"), QStringLiteral("1"));
        session.connection = c;
        session.defaultIni = ini.get();
        session.login.LoginName = QStringLiteral("zhang");
        session.login.OperatorName = QStringLiteral("张三");
        session.login.OperatorCode = QStringLiteral("0007");
        session.login.OperatorDept = QStringLiteral("01");
        session.login.ZTNo = QStringLiteral("1");
        // A fixed day, the same that started gives its documents, so no result depends on the day
        // the tests run.
        session.login.ServerDate = QDate(2026, 5, 4);
        session.options.PriceDecimals = 2;
        // Comes last, so that an override finds the connection, the emptied tables and the session
        // ready.
        prepare();
    }
    virtual void prepare() {}

    // The service's new document, dated 2026-05-04 10:00.
    template <class S>
    std::unique_ptr<S> started(std::unique_ptr<S> s)
    {
        // One number serves the opening and the new document. The date is set after startNew, so
        // it stands over whatever startNew put there. The service is taken over and handed back,
        // which lets a caller wrap the construction in the call.
        const QString number = s->newNumber();
        s->openHeader(number);
        s->openRest();
        s->startNew(number);
        s->header().setValue(0, "RQ", QDateTime(QDate(2026, 5, 4), QTime(10, 0)));
        return s;
    }
    // The partner's stored row, as the picker hands it over.
    std::unique_ptr<db::Dataset> partner(const QString &code)
    {
        // The row is read anew at this call and does not follow later changes of the table. The
        // caller owns the dataset and must keep it while a service uses the pointer from get().
        auto p = std::make_unique<db::Dataset>(*this->c, QStringLiteral("BM_WLDW"), QStringList{QStringLiteral("BM")});
        p->load(QStringLiteral("select * from BM_WLDW where BM=?"), {code});
        return p;
    }
    // Refusal of the save before an audit, or the audit's failure; empty when audited.
    template <class S>
    QString auditOf(S &s)
    {
        // Two ways of failing become one text: save returns its refusal, audit throws
        // PostingRefused. After a refusal the audit is not tried. Any other exception passes
        // through and fails the test.
        const auto r = s.save(business::SaveFor::Audit);
        if (r.refusal)
            return r.refusal->text;
        try {
            s.audit();
        } catch (const core::PostingRefused &e) {
            return e.message();
        }
        return {};
    }

    double balance(const QString &partner, const char *column)
    {
        // A column name cannot be bound as a parameter, so it is put into the statement's text;
        // the partner code is bound. A null reads as 0, so an expected 0 does not prove that
        // something was stored.
        return this->c->scalar(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QLatin1String(column)), {partner})
            .toDouble();
    }
    double value(const QString &table, const QString &id, const char *column)
    {
        return this->c->scalar(QStringLiteral("select %1 from %2 where ID=?").arg(QLatin1String(column), table), {id})
            .toDouble();
    }
    // An audited business document with an open amount: YJS (or ZJE for
    // the kinds that list it), EJS 0, WJS = the amount.
    void addSource(const QString &table, const QString &id, const QString &partner, double amount,
                   const QDate &date = QDate(2026, 5, 1), const QString &dept = QStringLiteral("01"), bool advance = false)
    {
        const bool byZJE = table == QLatin1String("SRD_ZB") || table == QLatin1String("ZCD_ZB")
                           || table == QLatin1String("SKD_ZB") || table == QLatin1String("FKD_ZB");
        // The columns and the values run in parallel: a column added here needs its value at the
        // same place below. The number of question marks is taken from the columns, after the
        // optional ones are appended.
        QStringList cols{QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("DWBM"), QStringLiteral("BMBM"),
                         QStringLiteral("SH"), QStringLiteral("ZDR"), QStringLiteral("JBRMC"), QStringLiteral("ZY"),
                         byZJE ? QStringLiteral("ZJE") : QStringLiteral("YJS"), QStringLiteral("EJS"), QStringLiteral("WJS")};
        QVariantList values{id, QDateTime(date, QTime(9, 0)), partner, dept, QStringLiteral("T"), QStringLiteral("张三"),
                            QStringLiteral("张三"), QStringLiteral("源单"), amount, 0, amount};
        // Not all of the tables have XJS, so the column is looked up first. The case is ignored
        // because PostgreSQL folds unquoted names to lower case.
        if (this->c->columnNames(table).contains(QStringLiteral("XJS"), Qt::CaseInsensitive))
            cols << QStringLiteral("XJS"), values << 0;
        // Marks a receipt or payment as an advance; the offset tests use it for the SKD and FKD
        // rows they expect on side 1.
        if (advance)
            cols << QStringLiteral("BJ"), values << QStringLiteral("T");
        this->c->exec(QStringLiteral("insert into %1(%2) values(%3)")
                          .arg(table, cols.join(QLatin1Char(',')), QStringList(cols.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                      values);
    }
    // An audited opening-balance document with one row per (partner, kind, amount).
    void addOpening(const QString &id, const QDate &date,
                    const std::vector<std::tuple<QString, QString, double, QString>> &rows, const QString &sh = QStringLiteral("T"))
    {
        this->c->exec(QStringLiteral("insert into QCWLD_ZB(ID,RQ,SH,ZDR) values(?,?,?,'张三')"),
                      {id, QDateTime(date, QTime(0, 0)), sh});
        // Rows count from 1, and the count is part of the row's document number: the first row of
        // Q1 gets DJID "QCQ1-1", which the offset lists show.
        int xh = 0;
        for (const auto &[partner, kind, amount, dept] : rows) {
            ++xh;
            // The amount is bound twice, as YJS and as WJS, with EJS 0 between them: nothing of
            // the row is settled yet.
            this->c->exec(QStringLiteral("insert into QCWLD_MX(ID,XH,DJLX,DJID,DJRQ,DWBM,KXLX,YJS,EJS,WJS,BMBM,ZY) "
                                         "values(?,?,'期初',?,?,?,?,?,0,?,?,'')"),
                          {id, xh, QStringLiteral("QC%1-%2").arg(id).arg(xh), QDateTime(date, QTime(0, 0)), partner, kind,
                           amount, amount, dept});
        }
    }

    // The order of these fields matters at the end of a test: they are destroyed from the last to
    // the first, so the session goes before the ini file it points to, and the directory goes
    // last.
    QTemporaryDir home;
    std::unique_ptr<ini::IniFile> ini;
    business::DocumentSession session;
};

// Runs the suite's tests once on SQLite and once on PostgreSQL. It has to stand where the suite's
// name is visible, so the test files put it inside their namespace, after the tests.
#define SETTLE_KINDS(suite)                                                                                  \
    INSTANTIATE_TEST_SUITE_P(Kinds, suite, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName)
