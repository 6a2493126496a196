// Random balanced vouchers on three levels and with auxiliary items, over a
// balanced opening, closed month by month: the trial balance's pairs stay
// equal, every first-level closing agrees in the general ledger, the account
// balance list and the trial balance, and after each closing the balance
// sheet balances.
#include "AccountingFixture.h"
#include "accounting/Closing.h"
#include "accounting/Ledgers.h"
#include "accounting/Statements.h"
#include "accounting/VoucherRules.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <map>

using namespace accounting;

namespace {

// An account that random lines can be booked to. For an auxiliary item the last code in path joins
// account and item: 1122 with partner 1010001 is stored as 11221010001, while item keeps the bare
// 1010001 for the column named in itemColumn.
struct Leaf {
    QStringList path; // level codes as stored on a line (an item is the last level)
    // 借 or 贷: the side on which balancedOpening puts this leaf's amount.
    QString direction;
    QString item;     // partner or department code of an auxiliary item
    QString itemColumn;
    // False for the profit-and-loss accounts, which get no opening balance.
    bool balanceSheet = true;
};

const std::vector<Leaf> &leaves()
{
    // The table is built once and never changes, so randomVoucher can keep plain pointers to its
    // elements.
    static const std::vector<Leaf> v = [] {
        // The defaults describe a plain balance-sheet account. A profit-and-loss entry has to
        // spell out the two empty strings to reach the last argument.
        auto L = [](std::initializer_list<const char *> p, const char *fx, const char *item = "", const char *col = "",
                    bool bs = true) {
            Leaf l;
            for (const char *c : p)
                l.path << QString::fromLatin1(c);
            l.direction = QString::fromUtf8(fx);
            l.item = QString::fromLatin1(item);
            l.itemColumn = QString::fromLatin1(col);
            l.balanceSheet = bs;
            return l;
        };
        // randomVoucher picks by index into this list, so adding, removing or moving an entry
        // changes the vouchers that the fixed seed produces.
        return std::vector<Leaf>{
            L({"1001"}, "借"),
            L({"1002"}, "借"),
            L({"1012", "101201"}, "借"),
            L({"1122", "11221010001"}, "借", "1010001", "DWBM"),
            L({"1122", "11221010002"}, "借", "1010002", "DWBM"),
            L({"1405", "140501"}, "借", "01", "BMBM"),
            L({"1602"}, "贷"),
            L({"4001"}, "借"),
            L({"2202", "22021010001"}, "贷", "1010001", "DWBM"),
            L({"2221", "222101", "22210101"}, "借"),
            L({"2221", "222101", "22210102"}, "贷"),
            L({"2241"}, "贷"),
            L({"3001"}, "贷"),
            L({"5001", "500101"}, "贷", "", "", false),
            L({"5001", "500102"}, "贷", "", "", false),
            L({"5301"}, "贷", "", "", false),
            L({"5401"}, "借", "", "", false),
            L({"5601", "560101"}, "借", "", "", false),
            L({"5602", "560202"}, "借", "", "", false),
            L({"5711"}, "借", "", "", false),
        };
    }();
    return v;
}

class Property : public AccountingFixture<Property> {
protected:
    // The fixed seed repeats the same vouchers on every run and for both database kinds, as each
    // test gets its own fixture object. An extra draw anywhere shifts all later ones.
    QRandomGenerator rng{20240331};

    // bounded leaves out its upper limit, so a draw is 1 to 499999 cents. It is never zero, and no
    // booked line is empty.
    qint64 amount() { return qint64(rng.bounded(1, 500000)); } // up to 5000.00 in cents

    // A balanced opening on the balance-sheet leaves, stored at every level
    // with the parents holding their children, as the opening window stores it.
    void balancedOpening()
    {
        // Amounts stay whole cents until they are written, so sums over many leaves are exact.
        std::map<QString, std::pair<qint64, qint64>> byPath; // path -> (debit, credit)
        std::map<QString, QString> code, direction; // direction: the chart code whose FX counts
        qint64 debit = 0, credit = 0;
        // Adds a leaf's amount to each prefix of its path. A debit of 500 on 22210101 and a credit
        // of 300 on 22210102 leave both 2221 and 2221,222101 holding 500 debit and 300 credit.
        auto add = [&](const Leaf &l, qint64 jf, qint64 df) {
            QString path;
            for (int i = 0; i < l.path.size(); ++i) {
                // An item line's path ends with the item code, its code is the account's plus the item.
                const QString level = (i == l.path.size() - 1 && !l.item.isEmpty()) ? l.item : l.path.at(i);
                path += (i ? QStringLiteral(",") : QString()) + level;
                byPath[path].first += jf;
                byPath[path].second += df;
                code[path] = l.path.at(i);
                // An item takes its account's direction.
                direction[path] = (i == l.path.size() - 1 && !l.item.isEmpty()) ? l.path.at(i - 1) : l.path.at(i);
            }
        };
        for (const Leaf &l : leaves()) {
            // 3001 is held back because it takes the difference between the two sides at the end.
            if (!l.balanceSheet || l.path.first() == QLatin1String("3001"))
                continue;
            const qint64 a = amount();
            const bool debitSide = l.direction == QStringLiteral("借");
            add(l, debitSide ? a : 0, debitSide ? 0 : a);
            (debitSide ? debit : credit) += a;
        }
        // The dereference relies on leaves() having an entry for 3001.
        const Leaf &equity = *std::find_if(leaves().begin(), leaves().end(),
                                           [](const Leaf &l) { return l.path.first() == QLatin1String("3001"); });
        // Equity closes the gap: with 900 debit and 700 credit it gets 200 on the credit side.
        // Without it the opening, and so every later report, would not balance.
        add(equity, credit > debit ? credit - debit : 0, debit > credit ? debit - credit : 0);
        c->exec(QStringLiteral("insert into QCKMD_ZB(ID,RQ,SH) values('QC2024',?,'T')"), {day(QDate(2024, 1, 1))});
        for (const auto &[path, sums] : byPath) {
            // The direction is read from the chart because parents are written too, and a parent
            // can have children of both directions, as 222101 has.
            const QString fx = c->scalar(QStringLiteral("select FX from BM_KM where BM=?"), {direction[path]}).toString();
            const bool d = fx == QStringLiteral("借");
            // The net is taken in the account's own direction, and a negative net moves to the
            // other side. A 贷 account with 500 debit and 300 credit gives -200, stored as 200 in
            // YE_JF.
            const qint64 net = d ? sums.first - sums.second : sums.second - sums.first;
            qint64 yj = 0, yd = 0;
            (d == (net >= 0) ? yj : yd) = std::abs(net);
            const int cut = int(path.lastIndexOf(QLatin1Char(',')));
            // FL gets the parent's path, or the first digit of the code for a first-level account:
            // 1 for 1001, and 2221 for 2221,222101.
            c->exec(QStringLiteral("insert into QCKMD_MX(ID,KMID,KMBM,KMMC,FL,FX,NC_JF,NC_DF,YE_JF,YE_DF) values('QC2024',?,?,'科目',?,?,?,?,?,?)"),
                    {path, code[path], cut < 0 ? path.left(1) : path.left(cut), fx, double(sums.first) / 100.0,
                     double(sums.second) / 100.0, double(yj) / 100.0, double(yd) / 100.0});
        }
    }

    void randomVoucher(const QString &id, const QDate &date, bool audited)
    {
        // The upper limit is left out, so there are one to three debit lines and a voucher has two
        // to four lines.
        const int n = rng.bounded(1, 4); // debit lines; one more credit line balances
        struct Line {
            const Leaf *leaf;
            qint64 jf, df;
        };
        std::vector<Line> lines;
        qint64 total = 0;
        for (int i = 0; i < n; ++i) {
            const qint64 a = amount();
            total += a;
            // The same leaf may be drawn repeatedly, even for both sides of one voucher.
            lines.push_back({&leaves()[rng.bounded(int(leaves().size()))], a, 0});
        }
        // A single credit line carries the sum of the debits, which keeps the voucher balanced
        // whatever was drawn.
        lines.push_back({&leaves()[rng.bounded(int(leaves().size()))], 0, total});
        c->exec(QStringLiteral("insert into JZPZ_ZB(ID,RQ,PZZ,FJS,ZDR,SH,DJLX) values(?,?,'记',1,'张三',?,'SG')"),
                {id, day(date), audited ? QStringLiteral("T") : QStringLiteral("F")});
        int xh = 0;
        for (const Line &l : lines) {
            const QStringList &p = l.leaf->path;
            // value() gives an empty string past the end of the path, so a first-level account
            // leaves KM2BM and KM3BM empty, while KMBM takes the deepest code.
            c->exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KM2BM,KM3BM,KMBM,KMQC,JFJE,DFJE,DWBM,BMBM) "
                                   "values(?,?,'随机',?,?,?,?,'科目',?,?,?,?)"),
                    {id, ++xh, p.value(0), p.value(1), p.value(2), p.last(), double(l.jf) / 100.0, double(l.df) / 100.0,
                     l.leaf->itemColumn == QLatin1String("DWBM") ? l.leaf->item : QString(),
                     l.leaf->itemColumn == QLatin1String("BMBM") ? l.leaf->item : QString()});
        }
    }

    static qint64 centsOf(const business::ReportTable &t, int row, const char *field)
    {
        // Comparing whole cents keeps floating-point noise out of the equality checks.
        return cents(t.number(row, QLatin1String(field)));
    }
};

// Each month adds twelve vouchers, closes, then runs the reports from the database. Openings and
// earlier months stay in place, so a disagreement can also come from what was carried forward.
TEST_P(Property, TrialBalanceLedgersAndBalanceSheetAgreeMonthByMonth)
{
    setPeriod(2024, 1, 1);
    balancedOpening();
    PeriodShown period{2024, 1, 1};
    for (int month = 1; month <= 4; ++month) {
        // Going one month ahead and one day back finds the month's end, 29 for February 2024.
        const QDate first(2024, month, 1), last = first.addMonths(1).addDays(-1);
        // Vouchers 4 and 9 of each month are left unaudited, so a report that counted them would
        // disagree with one that did not.
        for (int i = 0; i < 12; ++i)
            randomVoucher(QStringLiteral("R%1-%2").arg(month).arg(i), first.addDays(rng.bounded(first.daysInMonth())),
                          i % 5 != 4);
        ClosingRequest r;
        r.period = period;
        r.summary = texts::closingSummary(month);
        r.operatorName = QStringLiteral("张三");
        r.operatorCode = QStringLiteral("A0012");
        // The closing runs before the reports because the balance sheet balances only once the
        // profit has left the 5xxx accounts. The returned period is what the next closing must
        // present.
        period = closePeriod(*c, r);

        business::ReportTable trial, balances, ledger, sheet;
        trial.setFields(trialFields());
        balances.setFields(balanceFields());
        ledger.setFields(ledgerFields(false));
        sheet.setFields(balanceSheetFields());
        ASSERT_FALSE(runTrialBalance(*c, first, last, trial));
        ASSERT_FALSE(runAccountBalances(*c, first, last, balances));
        // The last row holds the totals; the account rows are those before it.
        const int total = trial.rowCount() - 1;
        for (auto [a, b] : {std::pair{"QCJFYE", "QCDFYE"}, std::pair{"BQJFJE", "BQDFJE"}, std::pair{"QMJFYE", "QMDFYE"}})
            ASSERT_EQ(centsOf(trial, total, a), centsOf(trial, total, b)) << "month " << month << " " << a;
        // Guards against three equal pairs that are all zero.
        ASSERT_GT(centsOf(trial, total, "BQJFJE"), 0);

        QHash<QString, int> balanceRow;
        for (int row = 0; row < balances.rowCount(); ++row)
            balanceRow.insert(balances.value(row, QStringLiteral("KMBM")).toString(), row);
        for (int row = 0; row < total; ++row) {
            const QString code = trial.value(row, QStringLiteral("KMBM")).toString();
            const bool debit = trial.value(row, QStringLiteral("FX")).toString() == QStringLiteral("借");
            // The side is chosen by the row's own direction, and the same side is then read from
            // the account balance list.
            const qint64 closing = debit ? centsOf(trial, row, "QMJFYE") : centsOf(trial, row, "QMDFYE");
            ASSERT_TRUE(balanceRow.contains(code)) << code.toStdString();
            const int b = balanceRow.value(code);
            EXPECT_EQ(debit ? centsOf(balances, b, "QMYE_JF") : centsOf(balances, b, "QMYE_DF"), closing)
                << "科目余额表 " << code.toStdString() << " month " << month;
            LedgerRequest lr{code, {}, {}, {}, first, last, false};
            ASSERT_FALSE(runLedger(*c, lr, ledger));
            // The ledger's last row has the balance including the opening; the row above it nets
            // the period's movements alone.
            const int end = ledger.rowCount() - 1;
            EXPECT_EQ(centsOf(ledger, end, "YE"), closing) << "总账 " << code.toStdString() << " month " << month;
        }
        ASSERT_FALSE(runBalanceSheet(*c, last, sheet));
        const int totalsRow = sheet.rowCount() - 1;
        // Makes sure the row compared below is the grand total, so a changed definition fails here
        // first.
        ASSERT_EQ(sheet.value(totalsRow, QStringLiteral("KMMC1")).toString(), QStringLiteral("资产总计"));
        EXPECT_EQ(centsOf(sheet, totalsRow, "YE1"), centsOf(sheet, totalsRow, "YE2")) << "month " << month;
        // The year's opening columns must agree as well, and do so because balancedOpening evened
        // out the sides.
        EXPECT_EQ(centsOf(sheet, totalsRow, "NC1"), centsOf(sheet, totalsRow, "NC2"));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Property, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace
