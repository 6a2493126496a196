// Documents written straight into the tables, on both kinds, for the
// purchasing and stock report tests: departments 01 (store), its section
// 0101 (科室) and 02; categories 01 and 02; goods A, B, C (01) and D (02).
#pragma once

#include "business/ReportRules.h"
#include "core/tests/SharedAccountSet.h"
#include "platform/db/Connection.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>

// Fills the document tables directly by SQL, so that report tests control each quantity, amount
// and flag without going through the services. SetUp leaves departments, categories and goods but
// no documents and no stock. A test then writes bills with doc(), transfer() and split(), adds
// stock with stockRow(), runs a report over scope() and looks up results with cell() and rowOf().
// Nothing here posts: a bill marked as audited changes no stock row, so a test that needs both
// must write both.
template <class Suite>
class StockReportFixture : public SharedAccountSet<Suite> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(this->GetParam());
        // Without an open account set there is no connection to fill, so the inserts below are
        // left out.
        if (!this->openSet())
            return;
        for (const char *t : {"DHD_ZB", "DHD_MX", "RKD_ZB", "RKD_MX", "THD_ZB", "THD_MX", "XSD_ZB", "XSD_MX", "XTD_ZB", "XTD_MX",
                              "DBD_ZB", "DBD_MX", "BYD_ZB", "BYD_MX", "BSD_ZB", "BSD_MX", "PDD_ZB", "PDD_MX", "CLD_ZB", "CLD_MX",
                              "TZD_ZB", "TZD_MX", "QCKCD_ZB", "QCKCD_MX", "KC_KCDTB", "BM_BM", "BM_SPLB", "BM_SP"})
            exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // 0101 lies below 01 through FL and is marked 科室, which lets a test see how a report
        // treats a section beside its store.
        exec(QStringLiteral("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('01','一店','门店','*',0,'T'),"
                            "('0101','收银科','科室','01',1,'T'),('02','二店','门店','*',0,'T'),('03','三店','门店','*',0,'T')"));
        exec(QStringLiteral("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('01','食品','*',0,'T'),('02','日用','*',0,'T')"));
        // Only A has a value in SX01; the others hold an empty string, not null.
        exec(QStringLiteral("insert into BM_SP(BM,MC,SX01,LB,JLDW,QY_FLAG) values('A','商品A','红','01','个','T'),"
                            "('B','商品B','','01','个','T'),('C','商品C','','01','个','T'),('D','商品D','','02','件','T')"));
    }

    // The base class depends on the template parameter, so its members are found only through
    // this->.
    void exec(const QString &sql, const QVariantList &p = {}) { this->c->exec(sql, p); }

    // amount is the line's total, not a unit price; price() derives the latter. An omitted second
    // stays 0.
    struct Line {
        const char *goods;
        double qty, amount;
        double second = 0; // XSCB of sales lines, DBCB of transfers
    };

    // A header and its lines of a goods document. Columns by kind: sales and
    // returns carry XSCB, transfers DBCB (JE as amount), the rest JE.
    void doc(const char *kind, const char *id, const char *when, const char *dept, bool audited,
             std::initializer_list<Line> lines, const char *partner = "S1", const char *partnerName = nullptr,
             const char *deptName = nullptr)
    {
        // The kind is the prefix of the table pair: "RKD" writes RKD_ZB and RKD_MX. Codes and ids
        // are read as Latin-1, names as UTF-8 because they may be Chinese.
        const QString k = QString::fromLatin1(kind);
        const QString d = QString::fromLatin1(dept);
        // Without a given name the bill stores 部门 plus the code, such as 部门01, which differs from
        // the master data's 一店. A report that takes the name from the bill can so be told from one
        // that looks it up.
        const QString dn = deptName ? QString::fromUtf8(deptName) : QStringLiteral("部门") + d;
        const QString sh = audited ? QStringLiteral("T") : QStringLiteral("F");
        // The headers of these five kinds are written without partner and handler, so the partner
        // arguments have no effect for them. The date is spliced in as a quoted literal and has to
        // be text that both databases accept.
        if (k == QLatin1String("TZD") || k == QLatin1String("BSD") || k == QLatin1String("BYD") || k == QLatin1String("PDD") ||
            k == QLatin1String("QCKCD"))
            exec(QStringLiteral("insert into %1_ZB(ID,RQ,BMBM,BMMC,SH) values(?,'%2',?,?,?)").arg(k, QLatin1String(when)),
                 {QString::fromLatin1(id), d, dn, sh});
        else
            exec(QStringLiteral("insert into %1_ZB(ID,RQ,BMBM,BMMC,DWBM,DWMC,JBRBM,JBRMC,SH) values(?,'%2',?,?,?,?,'0007','张三',?)")
                     .arg(k, QLatin1String(when)),
                 {QString::fromLatin1(id), d, dn, QString::fromLatin1(partner),
                  partnerName ? QString::fromUtf8(partnerName) : QStringLiteral("单位") + QString::fromLatin1(partner), sh});
        int xh = 0;
        for (const Line &l : lines) {
            // Only sales and sales returns store the line's second value; for the other kinds it
            // is dropped.
            const bool sales = k == QLatin1String("XSD") || k == QLatin1String("XTD");
            // An adjustment line stores an amount alone, so the quantity given in the Line is
            // ignored.
            if (k == QLatin1String("TZD"))
                exec(QStringLiteral("insert into TZD_MX(ID,XH,SPBM,JE) values(?,?,?,?)"),
                     {QString::fromLatin1(id), ++xh, QString::fromLatin1(l.goods), l.amount});
            else if (sales)
                exec(QStringLiteral("insert into %1_MX(ID,XH,SPBM,SL,DJ,JE,XSCB) values(?,?,?,?,?,?,?)").arg(k),
                     {QString::fromLatin1(id), ++xh, QString::fromLatin1(l.goods), l.qty, price(l), l.amount, l.second});
            else
                exec(QStringLiteral("insert into %1_MX(ID,XH,SPBM,SL,DJ,JE) values(?,?,?,?,?,?)").arg(k),
                     {QString::fromLatin1(id), ++xh, QString::fromLatin1(l.goods), l.qty, price(l), l.amount});
        }
    }

    // A line with an amount but no quantity gets price 0 instead of a division by zero; 3 pieces
    // for 24 give 8.
    static double price(const Line &l) { return l.qty == 0 ? 0 : l.amount / l.qty; }

    // Confirmation (QR) and audit (SH) are separate flags, so a test can write a transfer that is
    // audited but not yet confirmed. The department names are fixed as 出 and 入.
    void transfer(const char *id, const char *when, const char *out, const char *in, bool confirmed,
                  std::initializer_list<Line> lines, bool audited = true)
    {
        exec(QStringLiteral("insert into DBD_ZB(ID,RQ,DCBMBM,DCBMMC,DRBMBM,DRBMMC,SH,QR) values(?,'%1',?,?,?,?,?,?)").arg(QLatin1String(when)),
             {QString::fromLatin1(id), QString::fromLatin1(out), QStringLiteral("出"), QString::fromLatin1(in), QStringLiteral("入"),
              audited ? QStringLiteral("T") : QStringLiteral("F"), confirmed ? QStringLiteral("T") : QStringLiteral("F")});
        int xh = 0;
        // DBCE is derived, not passed: an amount of 30 with a cost of 24 stores 6.
        for (const Line &l : lines)
            exec(QStringLiteral("insert into DBD_MX(ID,XH,SPBM,SL,JE,DBCB,DBCE) values(?,?,?,?,?,?,?)"),
                 {QString::fromLatin1(id), ++xh, QString::fromLatin1(l.goods), l.qty, l.amount, l.second, l.amount - l.second});
    }

    // A pack split: the split goods on the header, its parts as lines.
    void split(const char *id, const char *when, const char *dept, const char *goods, double qty, double amount,
               std::initializer_list<Line> parts)
    {
        // Splits are stored as audited in every case and with an empty department name. The
        // quantity and amount of the pack are independent of its parts; nothing here makes them
        // agree.
        exec(QStringLiteral("insert into CLD_ZB(ID,RQ,BMBM,BMMC,SPBM,SL,JE,SH) values(?,'%1',?,'',?,?,?,'T')").arg(QLatin1String(when)),
             {QString::fromLatin1(id), QString::fromLatin1(dept), QString::fromLatin1(goods), qty, amount});
        int xh = 0;
        for (const Line &l : parts)
            exec(QStringLiteral("insert into CLD_MX(ID,XH,SPBM,SL,JE) values(?,?,?,?,?)"),
                 {QString::fromLatin1(id), ++xh, QString::fromLatin1(l.goods), l.qty, l.amount});
    }

    // Leaves CBJJ unset and does not replace an earlier row, so call it once per department and
    // goods.
    void stockRow(const char *dept, const char *goods, double qty, double value)
    {
        exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE) values(?,?,?,?)"),
             {QString::fromLatin1(dept), QString::fromLatin1(goods), qty, value});
    }

    // The business date is set to the end of the period. A test that needs another one changes the
    // returned scope.
    business::ReportScope scope(QDate from, QDate to, const QString &dept = QStringLiteral("%"))
    {
        business::ReportScope s;
        s.from = from;
        s.to = to;
        s.dept = dept;
        s.loginName = QStringLiteral("admin");
        s.businessDate = to;
        s.qtyDecimals = 2;
        s.priceDecimals = 2;
        return s;
    }

    // A cell of the row with that key; NaN-free: an empty cell is none.
    static std::optional<double> cell(const business::ReportTable &t, const QString &key, const char *field)
    {
        // Compares the text of the table's key column and stops at the first match.
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.value(r, t.key()).toString() == key) {
                // An empty cell is a legitimate result and returns none quietly, while a missing
                // row below also fails the test.
                const QVariant v = t.value(r, QString::fromLatin1(field));
                return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
            }
        // Records the failure and lets the function go on to return a value, which a fatal
        // assertion could not do here.
        ADD_FAILURE() << "no row " << key.toStdString();
        return std::nullopt;
    }
    // Returns the first match or -1 and reports no failure, so the caller has to check the result
    // before using it as a row.
    static int rowOf(const business::ReportTable &t, const char *field, const QString &value)
    {
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.value(r, QString::fromLatin1(field)).toString() == value)
                return r;
        return -1;
    }
};
