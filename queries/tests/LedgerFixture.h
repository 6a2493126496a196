// Documents of one goods item in a shared account set, written straight
// into their tables as audits leave them, for the stock ledger's tests.
#pragma once

#include "core/tests/SharedAccountSet.h"
#include "platform/db/Connection.h"

#include <QVariantMap>

namespace ledgertest {

// A row of column values: m({{"SL", 1}, {"JE", 5}}).
inline QVariantMap m(std::initializer_list<std::pair<const char *, QVariant>> v)
{
    QVariantMap out;
    for (const auto &[k, x] : v)
        out.insert(QString::fromLatin1(k), x);
    return out;
}

inline void insertRow(db::Connection &c, const QString &table, const QVariantMap &values)
{
    QStringList cols, marks;
    QVariantList params;
    for (auto it = values.begin(); it != values.end(); ++it)
        cols << it.key(), marks << QStringLiteral("?"), params << it.value();
    c.exec(QStringLiteral("insert into %1(%2) values(%3)").arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
           params);
}

// Empties the tables the ledger reads and sets up departments 01 (with the
// section 0101 and the sub-department 0102) and 02, and the goods G1.
inline void resetLedgerTables(db::Connection &c)
{
    for (const char *t : {"QCKCD_ZB", "QCKCD_MX", "RKD_ZB", "RKD_MX", "CLD_ZB", "CLD_MX", "XTD_ZB", "XTD_MX", "DBD_ZB",
                          "DBD_MX", "BYD_ZB", "BYD_MX", "XSD_ZB", "XSD_MX", "THD_ZB", "THD_MX", "PDD_ZB", "PDD_MX",
                          "BSD_ZB", "BSD_MX", "TZD_ZB", "TZD_MX", "KC_KCDTB", "BM_BM"})
        c.exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    c.exec(QStringLiteral("delete from BM_SP where BM in ('G1','G2')"));
    c.exec(QStringLiteral("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values"
                          "('01','总店','自营','*',0,'T'),('0101','一科','科室','01',1,'T'),"
                          "('0102','一柜','自营','01',1,'T'),('02','分店','自营','*',0,'T')"));
    c.exec(QStringLiteral("insert into BM_SP(BM,MC,JLDW,QY_FLAG) values('G1','毛巾','条','T'),('G2','牙刷','支','T')"));
}

struct Doc {
    QString kind; // XSD, RKD …
    QString id, rq;
    QVariantMap header;
    std::vector<QVariantMap> lines;
};

inline void insertDoc(db::Connection &c, const Doc &d)
{
    QVariantMap h = d.header;
    h.insert(QStringLiteral("ID"), d.id);
    h.insert(QStringLiteral("RQ"), d.rq);
    if (!h.contains(QStringLiteral("SH")))
        h.insert(QStringLiteral("SH"), QStringLiteral("T"));
    insertRow(c, d.kind + QStringLiteral("_ZB"), h);
    int xh = 0;
    for (QVariantMap l : d.lines) {
        l.insert(QStringLiteral("ID"), d.id);
        l.insert(QStringLiteral("XH"), ++xh);
        if (!l.contains(QStringLiteral("SPBM")))
            l.insert(QStringLiteral("SPBM"), QStringLiteral("G1"));
        insertRow(c, d.kind + QStringLiteral("_MX"), l);
    }
}

} // namespace ledgertest
