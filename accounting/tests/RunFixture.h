// Documents of the twenty booked kinds written straight into their tables
// (audited unless told), for the voucher run's tests and races.
#pragma once

#include "AccountingFixture.h"
#include "accounting/VoucherRun.h"

#include <QVariantMap>

// A test writes a document with doc(), adds rows with js() and mx(), starts a run with request()
// and ticked(), and reads the outcome through linesOf() and pzh().
template <class Suite>
class RunFixture : public AccountingFixture<Suite> {
protected:
    void prepare() override
    {
        // The table names come from the kind rules, so a new rule is covered without a change
        // here. Tables that do not exist are passed over, as the delete would fail on them.
        for (const accounting::KindRule &k : accounting::kindRules())
            for (const QString &t : {k.headerTable(), k.settlementTable(), k.lineTable()})
                if (this->c->tableExists(t))
                    this->c->exec(QStringLiteral("delete from ") + t);
    }

    // A header of the kind: ID, RQ (date or date-time), SH 'T' and the given columns.
    void doc(const QString &kind, const QString &id, const QDateTime &rq, const QVariantMap &cols, bool audited = true)
    {
        // Names and values grow side by side, so each column keeps its value. cols must not repeat
        // ID, RQ or SH, because SQL rejects a column named twice in an insert.
        QStringList names{QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("SH")};
        QVariantList values{id, this->c->toDb(rq), audited ? QStringLiteral("T") : QStringLiteral("F")};
        for (auto it = cols.begin(); it != cols.end(); ++it) {
            names << it.key();
            values << it.value();
        }
        insert(kind + QStringLiteral("_ZB"), names, values);
    }
    // A settlement row (account code, amount) or a line row (columns) of the document.
    void js(const QString &kind, const QString &id, int xh, const QString &kmbm, double jsje)
    {
        // The code fills both KM1BM and KMBM, and the name is derived from it: 1001 becomes
        // 科目1001, which is easy to recognise in the output of linesOf().
        insert(kind + QStringLiteral("_JS"),
               {QStringLiteral("ID"), QStringLiteral("XH"), QStringLiteral("KM1BM"), QStringLiteral("KMBM"),
                QStringLiteral("KMQC"), QStringLiteral("JSJE")},
               {id, xh, kmbm, kmbm, QStringLiteral("科目") + kmbm, jsje});
    }
    // The caller names the amount column; otherwise the row is built like a settlement row.
    void mx(const QString &kind, const QString &id, int xh, const QString &kmbm, const QString &amountColumn, double amount)
    {
        insert(kind + QStringLiteral("_MX"),
               {QStringLiteral("ID"), QStringLiteral("XH"), QStringLiteral("KM1BM"), QStringLiteral("KMBM"),
                QStringLiteral("KMQC"), amountColumn},
               {id, xh, kmbm, kmbm, QStringLiteral("科目") + kmbm, amount});
    }
    // Table and column names are put into the text because SQL cannot bind them; the values are
    // bound, one mark for each name. Three names give values(?,?,?), so both lists need the same
    // length.
    void insert(const QString &table, const QStringList &names, const QVariantList &values)
    {
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        this->c->exec(QStringLiteral("insert into %1(%2) values(%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                      values);
    }

    // Returns the full list of kinds in its usual order and overwrites each default tick. A kind
    // not named is unticked, and a name not in the list has no effect.
    std::vector<accounting::KindChoice> ticked(const QStringList &kinds)
    {
        std::vector<accounting::KindChoice> out;
        for (accounting::KindChoice k : accounting::voucherKindList(*this->c)) {
            k.ticked = kinds.contains(k.kind);
            out.push_back(k);
        }
        return out;
    }
    accounting::VoucherRun::Request request(const QDate &day)
    {
        accounting::VoucherRun::Request r;
        r.day = day;
        r.operatorCode = this->session.login.OperatorCode;
        r.operatorName = this->session.login.OperatorName;
        // Matches the fixture, whose account set is enabled.
        r.periodChecked = true;
        return r;
    }

    // The lines of a voucher as "借 KMBM 1000.00 KMQC DWBM BMBM", in XH order.
    QStringList linesOf(const QString &id)
    {
        QStringList out;
        for (db::Rows r = this->c->query(
                 QStringLiteral("select JFJE,DFJE,KMBM,KMQC,DWBM,BMBM,KM1BM,KM2BM from JZPZ_MX where ID=? order by XH"), {id});
             r.next();) {
            const double jf = r.value(0).toDouble(), df = r.value(1).toDouble();
            // A line is 贷 if DFJE is not zero, or if JFJE is NULL and DFJE is zero; a stored zero
            // in JFJE still counts as 借. The amount is JFJE unless that is zero, then DFJE.
            // Trimming removes the blanks left at the end by empty DWBM and BMBM, but an empty
            // DWBM before a filled BMBM leaves two spaces.
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(df != 0 || (jf == 0 && r.value(0).isNull()) ? QStringLiteral("贷") : QStringLiteral("借"),
                            r.value(2).toString(), QString::number(jf != 0 ? jf : df, 'f', 2), r.value(3).toString(),
                            r.value(4).toString(), r.value(5).toString())
                       .trimmed();
        }
        return out;
    }
    // Reads the source document's header, not JZPZ_ZB; kind is the prefix of the table name.
    QString pzh(const QString &kind, const QString &id)
    {
        return this->c->scalar(QStringLiteral("select PZH from %1_ZB where ID=?").arg(kind), {id}).toString();
    }
};
