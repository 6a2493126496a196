// Settlement documents written straight into the tables for the report
// tests: headers with their settlement rows, and one partner's year of
// every kind the statement reads.
#pragma once

#include "core/tests/SharedAccountSet.h"
#include "platform/db/Connection.h"
#include "settlement/JS_ReportRules.h"

#include <gtest/gtest.h>

using business::ReportTable;

// Stands for "the cell must be null" in expectCells. It is compared exactly, so it must not be
// used as a real expected amount.
constexpr double none = -999999;

// No service runs here: head and money write the rows as they are given, with no check and no
// posting, so amounts that belong together and the partners' balances have to be made to agree by
// hand. rowWith, shown and expectCells then read the finished report.
template <class Suite>
class SettlementReportFixture : public SharedAccountSet<Suite> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(this->GetParam());
        // The deletes need an open account set, so the setup ends here without one.
        if (!this->openSet())
            return;
        // BM_WLDW is emptied whole, so the partners a report can find are those the test inserts.
        for (const char *t : {"XSD_ZB", "XSD_JS", "XTD_ZB", "XTD_JS", "XDD_ZB", "XDD_JS", "RKD_ZB", "RKD_JS", "THD_ZB", "THD_JS",
                              "DHD_ZB", "DHD_JS", "SKD_ZB", "SKD_JS", "FKD_ZB", "FKD_JS", "HXD_ZB", "CZD_ZB", "CZD_JS", "SRD_ZB",
                              "SRD_JS", "ZCD_ZB", "ZCD_JS", "FSD_ZB", "FSD_JS", "QCWLD_ZB", "QCWLD_MX", "BM_WLDW"})
            this->c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    }
    // A header with the given columns (ID, RQ, DWBM, BMBM, SH 'T' and names by default).
    void head(const char *kind, const char *id, const char *when, const char *partner,
              std::initializer_list<std::pair<const char *, QVariant>> more = {}, bool audited = true)
    {
        // The kind is the table's prefix: "XSD" writes to XSD_ZB. These columns get defaults,
        // which the pairs in more can replace.
        QStringList cols{QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("BMBM"), QStringLiteral("BMMC"), QStringLiteral("SH"),
                         QStringLiteral("JBRBM"), QStringLiteral("JBRMC"), QStringLiteral("ZDR"), QStringLiteral("SHR")};
        QVariantList vals{QString::fromLatin1(id), QString::fromLatin1(when), QStringLiteral("01"), QStringLiteral("一店"),
                          audited ? QStringLiteral("T") : QStringLiteral("F"), QStringLiteral("0007"), QStringLiteral("张三"),
                          QStringLiteral("张三"), QStringLiteral("李四")};
        // An FSD header is written without partner columns; for that kind the partner argument is
        // ignored.
        if (QLatin1String(kind) != QLatin1String("FSD")) {
            cols << QStringLiteral("DWBM") << QStringLiteral("DWMC");
            vals << QString::fromLatin1(partner) << QStringLiteral("单位") + QString::fromLatin1(partner);
        }
        // A column that is already in the list gets its value replaced, because an insert may not
        // name a column twice; a new one is appended with its value. Names are matched with their
        // case, so "rq" would be appended beside RQ.
        for (const auto &[col, v] : more) {
            const int at = int(cols.indexOf(QLatin1String(col)));
            if (at >= 0)
                vals[at] = v;
            else
                cols << QLatin1String(col), vals << v;
        }
        // Counted only after the merge, so there is one mark per column, appended ones included.
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << QStringLiteral("?");
        this->c->exec(QStringLiteral("insert into %1_ZB(%2) values(%3)").arg(QLatin1String(kind), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                vals);
    }
    void money(const char *kind, const char *id, int xh, const char *method, const char *name, double amount, int lx = 0)
    {
        // With lx 0 the LX column is left out and keeps the table's default; otherwise column,
        // mark and value are added together, so "SKD" with lx 1 gives (ID,XH,BM,MC,JSJE,LX) and
        // six marks. The name is read as UTF-8 because it may be Chinese; the codes are plain
        // Latin-1.
        this->c->exec(QStringLiteral("insert into %1_JS(ID,XH,BM,MC,JSJE%2) values(?,?,?,?,?%3)")
                    .arg(QLatin1String(kind), lx ? QStringLiteral(",LX") : QString(), lx ? QStringLiteral(",?") : QString()),
                lx ? QVariantList{QString::fromLatin1(id), xh, QString::fromLatin1(method), QString::fromUtf8(name), amount, lx}
                   : QVariantList{QString::fromLatin1(id), xh, QString::fromLatin1(method), QString::fromUtf8(name), amount});
    }
    business::ReportScope scope(QDate from, QDate to)
    {
        // The business date is the last day of the period, not the current day, so the results do
        // not move with the calendar.
        business::ReportScope s;
        s.from = from;
        s.to = to;
        s.loginName = QStringLiteral("admin");
        s.businessDate = to;
        return s;
    }
    static int rowWith(const ReportTable &t, const char *field, const QString &v)
    {
        // Gives the index of the stored row, not its shown position, and the first one when
        // several match. The -1 for no match is caught by expectCells.
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.value(r, QString::fromLatin1(field)).toString() == v)
                return r;
        return -1;
    }
    static QStringList shown(const ReportTable &t, const char *field)
    {
        // Walks the shown order: rowAt turns position p into a stored row. The result therefore
        // tests the sorting, which rowWith cannot see.
        QStringList out;
        for (int p = 0; p < int(t.order().size()); ++p)
            out << t.value(t.rowAt(p), QString::fromLatin1(field)).toString();
        return out;
    }
    static void expectCells(const ReportTable &t, int r, std::initializer_list<std::pair<const char *, double>> cells,
                            const std::string &what)
    {
        // A missing row ends this helper, not the calling test, which goes on with its next
        // statement.
        ASSERT_GE(r, 0) << what;
        for (const auto &[f, want] : cells) {
            const QVariant v = t.value(r, QString::fromLatin1(f));
            // Null has to be asked for by name: a null converts to 0, so a wanted 0 accepts an
            // empty cell as well as a stored 0.
            if (want == none)
                EXPECT_TRUE(v.isNull()) << what << " " << f << " = " << v.toDouble();
            else
                EXPECT_NEAR(v.toDouble(), want, 1e-9) << what << " " << f;
        }
    }

    // One partner's year: a sale by card and cash, a recharge, receipts,
    // payments, receipts and returns, the five offsets, income, expense
    // and orders; another partner's receipt; an unaudited sale.
    void partnerYear()
    {
        head("CZD", "C1", "2026-03-01 10:00:00", "P1", {{"HJ", 200}});
        // The amounts fit together: 100 = 90 paid now + 10 open, and 80 of the 90 come from the
        // card, which leaves 10 in cash.
        head("XSD", "S1", "2026-04-01 10:00:00", "P1", {{"YJS", 100}, {"XJS", 90}, {"WJS", 10}, {"CZJE", 80}});
        // ZJE is the sum of the two parts: 10 + (-20) = -10. With BJ 'F' it is no advance, while
        // K2 below, with 'T', is one and stays open with its 30.
        head("SKD", "K1", "2026-04-05 10:00:00", "P1", {{"BJ", QStringLiteral("F")}, {"ZJE", -10}, {"YSE", 10}, {"YFE", -20}});
        head("SKD", "K2", "2026-04-06 10:00:00", "P1", {{"BJ", QStringLiteral("T")}, {"ZJE", 30}, {"WJS", 30}});
        head("FKD", "F1", "2026-04-07 10:00:00", "P1", {{"BJ", QStringLiteral("T")}, {"ZJE", 50}, {"WJS", 50}});
        head("RKD", "R1", "2026-04-08 10:00:00", "P1", {{"YJS", 70}, {"XJS", 20}, {"WJS", 50}});
        head("XTD", "X1", "2026-04-09 10:00:00", "P1", {{"YJS", 15}, {"XJS", 15}, {"WJS", 0}, {"CZJE", 5}});
        // Types 0 to 4 get the amounts 1 to 5, so a type that is left out or counted twice shows
        // by its own amount. The temporary behind constData lives until head returns, which is
        // long enough.
        for (int lx = 0; lx < 5; ++lx)
            head("HXD", QStringLiteral("H%1").arg(lx).toLatin1().constData(), "2026-04-10 10:00:00", "P1", {{"LX", lx}, {"ZJE", lx + 1}});
        head("SRD", "I1", "2026-04-11 10:00:00", "P1", {{"ZJE", 40}, {"XJS", 0}, {"WJS", 40}});
        head("ZCD", "E1", "2026-04-12 10:00:00", "P1", {{"ZJE", 25}, {"XJS", 25}, {"WJS", 0}});
        head("DHD", "O1", "2026-04-13 10:00:00", "P1", {{"YJS", 60}, {"WJS", 60}});
        // An order with the amount 0 and no WJS, to show what becomes of a document that moves
        // nothing.
        head("DHD", "O2", "2026-04-13 11:00:00", "P1", {{"YJS", 0}});
        head("XDD", "D1", "2026-04-14 10:00:00", "P1", {{"YJS", 12}, {"WJS", 12}});
        // Has no partner code, so it must not turn up among P1's rows.
        head("SRD", "I2", "2026-04-14 10:00:00", "", {{"ZJE", 9}, {"WJS", 9}});
        head("RKD", "R2", "2026-04-08 10:00:00", "P2", {{"YJS", 7}, {"XJS", 0}, {"WJS", 7}});
        // The 999 is far from the other amounts, so an unaudited document that slips into a total
        // is noticed at once.
        head("XSD", "S9", "2026-04-02 10:00:00", "P1", {{"YJS", 999}, {"WJS", 999}}, false);
        // Nothing was posted, so the balances are typed in and need care when a row above changes.
        // WLYE is YINSYE + YUFYE - YUSYE - YINFYE: for P1 36 + 128 - 166 - 45 = -47, for P2 0 - 7
        // = -7.
        this->c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,YINSYE,YINFYE,YUSYE,YUFYE,WLYE) values"
                               "('P1','客户一',4,36,45,166,128,-47),('P2','供货商二',1,0,7,0,0,-7)"));
    }
};
