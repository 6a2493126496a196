/*
 * Works out a month's wage lines and their totals. PayItems::load maps the item table to columns
 * F1, F2 and on for pay and K1, K2 and on for deductions; calculateLines reads those columns, runs
 * calculateLine on each row and writes the result columns back. monthTotals sums the written
 * figures, so it belongs after calculateLines. Sums are rounded to cents before other figures are
 * derived from them, which keeps the stored amounts consistent with each other.
 */
#include "PayrollRules.h"

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"

#include <QRegularExpression>
#include <cmath>

namespace membership {

namespace {

// Returns the highest number found, not how many columns there are, so it relies on numbering
// without gaps. The anchored pattern keeps out names such as FYLX that merely start with the
// letter.
int numberedColumns(db::Connection &c, QChar letter)
{
    const QRegularExpression re(QStringLiteral("^%1([0-9]+)$").arg(letter), QRegularExpression::CaseInsensitiveOption);
    int n = 0;
    for (const QString &col : c.columnNames(QStringLiteral("GZ_MX"))) {
        const auto m = re.match(col);
        if (m.hasMatch())
            n = std::max(n, m.captured(1).toInt());
    }
    return n;
}

} // namespace

double cents(double v)
{
    return text::roundHalfAway(v, 2);
}

// monthTotals compares FYLX with this exact text, so changing it would move stored lines to the
// other expense total.
QString managementExpense()
{
    return QStringLiteral("管理费用");
}

QString salesExpense()
{
    return QStringLiteral("营业费用");
}

int payColumnCount(db::Connection &c)
{
    return numberedColumns(c, QLatin1Char('F'));
}

int deductionColumnCount(db::Connection &c)
{
    return numberedColumns(c, QLatin1Char('K'));
}

// Pay and deductions are counted separately: pay, deduction, pay become F1, K1, F2. Columns follow
// position, so reordering or removing an item changes which column the later ones of its kind use.
PayItems PayItems::fromList(const std::vector<PayItem> &inOrder)
{
    PayItems items;
    for (PayItem it : inOrder) {
        std::vector<PayItem> &kind = it.deduction ? items.deductions : items.pay;
        it.column = (it.deduction ? QStringLiteral("K") : QStringLiteral("F")) + QString::number(kind.size() + 1);
        kind.push_back(it);
    }
    return items;
}

PayItems PayItems::load(db::Connection &c)
{
    std::vector<PayItem> list;
    db::Rows r = c.query(QStringLiteral("select XH,XM,KCXM,SHOW from GZ_XM order by XH"));
    while (r.next()) {
        PayItem it;
        it.xh = r.value(0).toInt();
        it.name = r.value(1).toString();
        it.deduction = r.value(2).toString() == QLatin1String("T");
        // Anything but "F" counts as shown, a null included, whereas only "T" makes an item a
        // deduction.
        it.shown = r.value(3).toString() != QLatin1String("F");
        list.push_back(it);
    }
    PayItems items = fromList(list);
    // An item beyond the existing columns would have nowhere to be stored, so loading throws
    // instead of dropping it.
    const int payRoom = payColumnCount(c), deductionRoom = deductionColumnCount(c);
    if (int(items.pay.size()) > payRoom)
        throw Refused(QStringLiteral("应发项目最多只能有%1个，请在[工资项目]中删除多余的项目！").arg(payRoom));
    if (int(items.deductions.size()) > deductionRoom)
        throw Refused(QStringLiteral("扣除项目最多只能有%1个，请在[工资项目]中删除多余的项目！").arg(deductionRoom));
    return items;
}

QStringList PayItems::payColumns() const
{
    QStringList out;
    for (const PayItem &it : pay)
        out << it.column;
    return out;
}

QStringList PayItems::deductionColumns() const
{
    QStringList out;
    for (const PayItem &it : deductions)
        out << it.column;
    return out;
}

QStringList PayItems::lineFields() const
{
    QStringList f{QStringLiteral("ND"), QStringLiteral("YF"), QStringLiteral("BM"), QStringLiteral("MC")};
    f << payColumns() << QStringLiteral("YFXMHJ") << deductionColumns();
    f << QStringLiteral("SDS") << QStringLiteral("KCXMHJ") << QStringLiteral("SFGZ") << QStringLiteral("FYLX");
    return f;
}

std::vector<TaxBracket> loadBrackets(db::Connection &c)
{
    std::vector<TaxBracket> out;
    db::Rows r = c.query(QStringLiteral("select JS,SX,XX,SL,SSKCS from GZ_SL order by JS"));
    while (r.next()) {
        TaxBracket b;
        b.js = r.value(0).toInt();
        b.lower = r.value(1).toDouble();
        b.upper = r.value(2).toDouble();
        b.rate = r.value(3).toDouble();
        b.quickDeduction = r.value(4).toDouble();
        out.push_back(b);
    }
    return out;
}

double incomeTax(double taxable, const std::vector<TaxBracket> &brackets)
{
    // Written as a negation so that NaN also ends here with no tax.
    if (!(taxable > 0))
        return 0;
    for (const TaxBracket &b : brackets) {
        // Both bounds are inclusive and the first match wins, so an amount on a shared bound takes
        // the bracket with the smaller JS. An upper bound of 0 means open-ended.
        if (b.lower <= taxable && (b.upper >= taxable || b.upper == 0)) {
            // The product has at most eight decimals; taking them first keeps
            // a binary tail from turning a half cent into more than a half.
            const double exact = text::roundHalfAway(taxable * b.rate / 100 - b.quickDeduction, 8);
            // Half cents go to the even cent: 4.10 at 25% with no quick deduction is 1.025 and
            // gives 1.02. Adding 0.0 turns a negative zero into a plain one.
            return text::roundHalfEven(exact, 2) + 0.0;
        }
    }
    return 0;
}

// deductions stays without tax and totalDeductions includes it. Pay below deductions plus the
// allowance makes taxable negative, which incomeTax answers with 0; net itself may be negative.
LineFigures calculateLine(const std::vector<double> &pay, const std::vector<double> &deductions, bool withTax,
                          const std::vector<TaxBracket> &brackets)
{
    LineFigures f;
    for (double v : pay)
        f.pay += v;
    for (double v : deductions)
        f.deductions += v;
    f.pay = cents(f.pay);
    f.deductions = cents(f.deductions);
    const double taxable = cents(f.pay - f.deductions - kTaxFreeAllowance);
    f.tax = withTax ? incomeTax(taxable, brackets) : 0;
    f.totalDeductions = cents(f.deductions + f.tax);
    f.net = cents(f.pay - f.deductions - f.tax);
    return f;
}

// Column positions are looked up once before the loop. A missing input column counts as 0 and a
// missing result column is skipped. The two value buffers are reused, with every slot overwritten
// for each row.
void calculateLines(db::Dataset &lines, const PayItems &items, bool withTax, const std::vector<TaxBracket> &brackets)
{
    std::vector<int> payCols, deductionCols;
    for (const PayItem &it : items.pay)
        payCols.push_back(lines.columnIndex(it.column));
    for (const PayItem &it : items.deductions)
        deductionCols.push_back(lines.columnIndex(it.column));
    const int cPay = lines.columnIndex(QStringLiteral("YFXMHJ")), cTax = lines.columnIndex(QStringLiteral("SDS"));
    const int cDed = lines.columnIndex(QStringLiteral("KCXMHJ")), cNet = lines.columnIndex(QStringLiteral("SFGZ"));
    std::vector<double> pay(payCols.size()), deductions(deductionCols.size());
    for (int row = 0; row < lines.rowCount(); ++row) {
        for (std::size_t i = 0; i < payCols.size(); ++i)
            pay[i] = payCols[i] < 0 ? 0 : lines.value(row, payCols[i]).toDouble();
        for (std::size_t i = 0; i < deductionCols.size(); ++i)
            deductions[i] = deductionCols[i] < 0 ? 0 : lines.value(row, deductionCols[i]).toDouble();
        const LineFigures f = calculateLine(pay, deductions, withTax, brackets);
        // Unchanged figures are left alone, so a second 计算 writes nothing.
        auto put = [&](int col, double v) {
            if (col >= 0 && !db::sameValue(lines.value(row, col), v))
                lines.setValue(row, col, v);
        };
        put(cPay, f.pay);
        put(cTax, f.tax);
        put(cDed, f.totalDeductions);
        put(cNet, f.net);
    }
}

MonthTotals monthTotals(const db::Dataset &lines)
{
    MonthTotals t;
    const int cNet = lines.columnIndex(QStringLiteral("SFGZ")), cTax = lines.columnIndex(QStringLiteral("SDS"));
    const int cType = lines.columnIndex(QStringLiteral("FYLX"));
    for (int row = 0; row < lines.rowCount(); ++row) {
        const double net = cNet < 0 ? 0 : lines.value(row, cNet).toDouble();
        // Only an exact match goes to glfy; an empty or unknown type, or no FYLX column at all,
        // falls to yyfy, so no net pay is left out of the total.
        if (cType >= 0 && lines.value(row, cType).toString() == managementExpense())
            t.glfy += net;
        else
            t.yyfy += net;
        t.sds += cTax < 0 ? 0 : lines.value(row, cTax).toDouble();
    }
    // Whole cents, so the voucher's payable line is the sum of its wage lines.
    t.glfy = cents(t.glfy);
    t.yyfy = cents(t.yyfy);
    t.sds = cents(t.sds);
    t.zje = cents(t.glfy + t.yyfy);
    return t;
}

// row is both loop counter and result: it stays on the first faulty line, or becomes -1 when there
// is none. When name and code are both blank, the name is reported.
QString lineError(const db::Dataset &lines, int &row)
{
    for (row = 0; row < lines.rowCount(); ++row) {
        const bool noCode = lines.value(row, QStringLiteral("BM")).toString().trimmed().isEmpty();
        const bool noName = lines.value(row, QStringLiteral("MC")).toString().trimmed().isEmpty();
        if (noName)
            return QStringLiteral("当前行[姓名]还没有填呢！");
        if (noCode)
            return QStringLiteral("当前行[编码]还没有填呢！");
    }
    row = -1;
    return {};
}

namespace payrollTexts {

QString changedMeanwhile()
{
    return QStringLiteral("本月工资数据已被他人改变，请重新打开！");
}

// action is the verb put into the sentence, so it must be text fit to show.
QString auditedNoChange(const QString &action)
{
    return QStringLiteral("本月工资数据已审核，不能%1！").arg(action);
}

QString zeroNetPay()
{
    return QStringLiteral("本月实发工资为零,审核不能通过！");
}

QString unauditAfterAccrual()
{
    return QStringLiteral("本月工资已生成计提工资凭证，取消审核前，请先删除计提工资凭证！");
}

QString auditRight()
{
    return QStringLiteral("GZ_SH");
}

} // namespace payrollTexts

} // namespace membership
