/*
 * Computes the profit statement and the balance sheet from their stored definition lines and fills
 * a report table with the result. Amounts are added as whole cents in qint64 and become cell
 * values through shownAmount at the end, so no floating-point error builds up. The profit
 * statement queries the vouchers for each account line and carries running totals downwards. The
 * balance sheet first spreads the year's movements and openings over the rows, then walks the rows
 * to work out formulas. Both depend on the lines being in ID order.
 */
#include "Statements.h"

#include "Ledgers.h"
#include "VoucherRules.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"

#include <QDateTime>
#include <map>

namespace accounting {

using business::FieldKind;
using business::ReportField;
using business::ReportTable;

namespace {

// An invalid QTime with a valid date means midnight, so the value is the start of that day.
QVariant day(db::Connection &c, const QDate &d)
{
    return c.toDb(QDateTime(d, QTime()));
}

ReportField field(const char *name, const char *label, FieldKind kind, int width, bool visible = true)
{
    return ReportField{QLatin1String(name), QString::fromUtf8(label), kind, width, visible};
}

// A line number shown empty when it is 0 or missing.
QVariant shownLine(int hc)
{
    return hc == 0 ? QVariant() : QVariant(hc);
}

} // namespace

// ---- Profit statement ----

std::vector<ReportField> profitFields()
{
    return {field("ID", "序号", FieldKind::Integer, 4, false), field("XM", "项目", FieldKind::Text, 40),
            field("HC", "行次", FieldKind::Integer, 6),       field("BQ", "本期数", FieldKind::Number, 14),
            field("LJ", "本年累计数", FieldKind::Number, 14), field("KMBM", "科目编码", FieldKind::Text, 20, false),
            field("YSF", "运算符", FieldKind::Text, 4, false)};
}

std::optional<QString> runProfitStatement(db::Connection &c, const QDate &from, const QDate &to, ReportTable &t)
{
    t.clear();
    if (auto r = yearRefusal(from, to))
        return r;
    // The year's figures start on 1 January of the start date's year: a range of 1 to 31 March
    // gives LJ from 1 January to 31 March.
    const QDate j(from.year(), 1, 1);
    const Chart chart = loadChart(c, from.year(), false, false);
    QHash<QString, int> byUpper;
    for (int i = 0; i < int(chart.accounts.size()); ++i)
        byUpper.insert(chart.accounts[std::size_t(i)].code.toUpper(), i);
    // Returns debit and credit in cents. The column becomes part of the SQL text and must be one
    // of the four fixed names chosen below; the code is bound. The upper bound is the start of the
    // next day, exclusive, so a voucher stamped 15:00 on the last day still counts. Without a
    // matching voucher the sums are null and read as 0.
    auto sums = [&](const QString &column, const QString &code, const QDate &a, const QDate &b) {
        db::Rows r = c.query(QStringLiteral("select sum(M.JFJE),sum(M.DFJE) from JZPZ_ZB Z,JZPZ_MX M where Z.ID=M.ID "
                                            "and M.%1=? and Z.DJLX<>'JZ' and Z.SH='T' and Z.RQ>=? and Z.RQ<?")
                                 .arg(column),
                             {code, day(c, a), day(c, b.addDays(1))});
        std::pair<qint64, qint64> out{0, 0};
        if (r.next())
            out = {cents(r.value(0).toDouble()), cents(r.value(1).toDouble())};
        return out;
    };
    // The definition is read whole first: one statement's rows at a time.
    struct Line {
        QVariant id, xm;
        int hc = 0;
        QString code, op;
    };
    std::vector<Line> lines;
    for (db::Rows l = c.query(QStringLiteral("select ID,XM,HC,KMBM,YSF from GG_LRB order by ID")); l.next();)
        lines.push_back({l.value(0), l.value(1), l.value(2).toInt(), l.value(3).toString().trimmed(), l.value(4).toString().trimmed()});
    // Both totals run through the whole statement. A = line does not reset them, so a later = line
    // also includes what stands above the earlier one.
    qint64 range = 0, year = 0;
    for (const Line &l : lines) {
        const int row = t.appendRow();
        t.setValue(row, QStringLiteral("ID"), l.id);
        t.setValue(row, QStringLiteral("XM"), l.xm);
        t.setValue(row, QStringLiteral("HC"), shownLine(l.hc));
        const QString &code = l.code;
        const QString &op = l.op;
        t.setValue(row, QStringLiteral("KMBM"), code);
        t.setValue(row, QStringLiteral("YSF"), op);
        // A line without an account shows amounts only when its operator is =; otherwise it is a
        // caption and leaves the totals alone.
        if (code.isEmpty()) {
            if (op == QLatin1String("=")) {
                t.setValue(row, QStringLiteral("BQ"), shownAmount(range));
                t.setValue(row, QStringLiteral("LJ"), shownAmount(year));
            }
            continue;
        }
        const QVariant cc = c.scalar(QStringLiteral("select CC from BM_KM where BM=?"), {code});
        // CC picks the voucher column to compare: 0 the first-level code, 1 the second, 2 the
        // third. An account missing from BM_KM counts as level 3 and is matched on KMBM.
        const int level = cc.isValid() ? cc.toInt() : 3;
        const QString column = level == 0 ? QStringLiteral("KM1BM")
                             : level == 1 ? QStringLiteral("KM2BM")
                             : level == 2 ? QStringLiteral("KM3BM")
                                          : QStringLiteral("KMBM");
        const bool plus = op == QLatin1String("+");
        const auto [jf, df] = sums(column, code, from, to);
        // The shown amount follows the operator, but the total grows by credit minus debit either
        // way. A + line with credit 1000 shows 1000 and brings range to 1000; a - line with debit
        // 300 shows 300 and brings it to 700, which a following = line shows.
        const qint64 bq = plus ? df - jf : jf - df;
        range += plus ? bq : -bq;
        t.setValue(row, QStringLiteral("BQ"), shownAmount(bq));
        // An account the chart does not list has no openings.
        const auto it = byUpper.constFind(code.toUpper());
        const ChartAccount *a = it == byUpper.cend() ? nullptr : &chart.accounts[std::size_t(*it)];
        const qint64 nc = a ? a->netOpening() : 0;
        const auto [yjf, ydf] = sums(column, code, j, to);
        // The opening, the chart's accumulated amount on the operator's side and the net movement
        // since 1 January. For a + line with nc 0, ljDf 200, ydf 1000 and yjf 50 this gives 1150.
        const qint64 lj = plus ? nc + (a ? a->ljDf : 0) + ydf - yjf : nc + (a ? a->ljJf : 0) + yjf - ydf;
        year += plus ? lj : -lj;
        t.setValue(row, QStringLiteral("LJ"), shownAmount(lj));
    }
    return std::nullopt;
}

// ---- Balance sheet ----

std::vector<ReportField> balanceSheetFields()
{
    return {field("ID", "序号", FieldKind::Integer, 4, false),
            field("KMMC1", "资产", FieldKind::Text, 30),
            field("HC1", "行次", FieldKind::Integer, 5),
            field("NC1", "年初数", FieldKind::Number, 13),
            field("YE1", "期末数", FieldKind::Number, 13),
            field("KMMC2", "负债及所有者权益", FieldKind::Text, 30),
            field("HC2", "行次", FieldKind::Integer, 5),
            field("NC2", "年初数", FieldKind::Number, 13),
            field("YE2", "期末数", FieldKind::Number, 13),
            field("JF1", "借方发生额", FieldKind::Number, 13, false),
            field("DF1", "贷方发生额", FieldKind::Number, 13, false),
            field("JF2", "借方发生额", FieldKind::Number, 13, false),
            field("DF2", "贷方发生额", FieldKind::Number, 13, false),
            field("FX1", "方向", FieldKind::Text, 2, false),
            field("FX2", "方向", FieldKind::Text, 2, false)};
}

// Reads term by term: a sign, H or h, then one to six digits. Only the first term may omit its
// sign. H1+H2-H5 gives (1,1), (1,2), (-1,5); H1H2, a trailing + and an empty text give none.
std::optional<std::vector<std::pair<int, int>>> parseFormula(const QString &text)
{
    QString s = text;
    s.remove(QLatin1Char(' '));
    std::vector<std::pair<int, int>> terms;
    int i = 0;
    const int n = int(s.size());
    if (n == 0)
        return std::nullopt;
    while (i < n) {
        int sign = 1;
        if (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')) {
            sign = s[i] == QLatin1Char('-') ? -1 : 1;
            ++i;
        } else if (i > 0) {
            return std::nullopt;
        }
        if (i >= n || s[i].toUpper() != QLatin1Char('H'))
            return std::nullopt;
        ++i;
        const int digits = i;
        // QChar::isDigit also accepts digits of other scripts, hence the ASCII bound. The
        // six-digit limit below keeps toInt from overflowing.
        while (i < n && s[i].isDigit() && s[i].unicode() < 128)
            ++i;
        if (i == digits || i - digits > 6)
            return std::nullopt;
        terms.emplace_back(sign, s.mid(digits, i - digits).toInt());
    }
    return terms;
}

bool listNames(const QString &list, const QString &code)
{
    // Without this, an entry of blanks, trimmed to nothing, would match an empty code.
    if (code.isEmpty())
        return false;
    for (const QString &entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (entry.trimmed() == code)
            return true;
    return false;
}

int sideOf(const QString &code)
{
    if (code.isEmpty())
        return 0;
    const QChar d = code.at(0);
    if (d == QLatin1Char('1') || d == QLatin1Char('4'))
        return 1;
    if (d == QLatin1Char('2') || d == QLatin1Char('3'))
        return 2;
    return 0;
}

namespace {

// One half of a definition row: list, caption, formula and line number come from the definition,
// while direction and amounts are gathered from the chart and the movements.
struct SheetSide {
    QString list, caption, formula, direction;
    int hc = 0;
    qint64 nc = 0, jf = 0, df = 0;
};
struct SheetRow {
    int id = 0;
    SheetSide side[2];
};

// Figures kept under a line number for formulas. The closing amount is stored separately because
// the terms of a formula may have different directions, so it cannot be derived from summed debits
// and credits.
struct Slot {
    qint64 nc = 0, jf = 0, df = 0, ye = 0;
};

// The first row (in ID order) whose list on the side names the code.
int rowNaming(const std::vector<SheetRow> &rows, int side, const QString &code)
{
    for (int i = 0; i < int(rows.size()); ++i)
        if (listNames(rows[std::size_t(i)].side[side - 1].list, code))
            return i;
    return -1;
}

} // namespace

std::optional<QString> runBalanceSheet(db::Connection &c, const QDate &end, ReportTable &t)
{
    t.clear();
    const QDate j(end.year(), 1, 1);
    std::vector<SheetRow> rows;
    for (db::Rows r = c.query(QStringLiteral("select ID,KMBM1,KMMC1,HC1,GS1,KMBM2,KMMC2,HC2,GS2 from GG_ZCFZB order by ID"));
         r.next();) {
        SheetRow row;
        row.id = r.value(0).toInt();
        // Four columns per side: s = 0 reads columns 1 to 4, s = 1 reads 5 to 8.
        for (int s = 0; s < 2; ++s) {
            row.side[s].list = r.value(1 + 4 * s).toString();
            row.side[s].caption = r.value(2 + 4 * s).toString();
            row.side[s].hc = r.value(3 + 4 * s).toInt();
            row.side[s].formula = r.value(4 + 4 * s).toString().trimmed();
        }
        rows.push_back(std::move(row));
    }
    // Movements of the year up to the date, closing vouchers included.
    for (const Movement &m : movements(c, j, end)) {
        const int side = sideOf(m.km1);
        if (side == 0)
            continue;
        // The level is tried before the row: a row naming the first-level code wins even over an
        // earlier row naming the second-level one. The break makes a movement count once.
        for (const QString *code : {&m.km1, &m.km2, &m.km3}) {
            if (code->isEmpty())
                continue;
            const int i = rowNaming(rows, side, *code);
            if (i < 0)
                continue;
            rows[std::size_t(i)].side[side - 1].jf += m.jfIn;
            rows[std::size_t(i)].side[side - 1].df += m.dfIn;
            break;
        }
    }
    // An account's opening goes where its movements go: the first row naming
    // its first-, else second-, else third-level code. Openings are stored at
    // every level with the parents holding their children, so an account
    // reached through a listed parent is already in the parent's opening.
    const Chart chart = loadChart(c, end.year(), false, false);
    for (const ChartAccount &a : chart.accounts) {
        const int side = sideOf(a.code);
        if (side == 0)
            continue;
        QStringList codes;
        // An auxOnly account takes its parent's path with its own code added last, so a listed
        // ancestor is still found first.
        if (a.auxOnly) {
            if (const auto p = chart.byPath.constFind(a.parentPath); p != chart.byPath.cend())
                codes = chart.accounts[std::size_t(*p)].path.split(QLatin1Char(','), Qt::SkipEmptyParts);
            codes << a.code;
        } else {
            codes = a.path.split(QLatin1Char(','), Qt::SkipEmptyParts);
        }
        for (const QString &code : codes) {
            const int i = rowNaming(rows, side, code);
            if (i < 0)
                continue;
            // When the row names an ancestor instead, nothing is added and the search still ends;
            // going on to a lower level could count the amount again in another row.
            if (code == a.code) {
                SheetSide &s = rows[std::size_t(i)].side[side - 1];
                s.direction = a.direction;
                s.nc += a.netOpening();
                s.jf += a.ljJf;
                s.df += a.ljDf;
            }
            break;
        }
    }
    std::map<int, Slot> lineSlots[2];
    for (const SheetRow &row : rows) {
        const int r = t.appendRow();
        t.setValue(r, QStringLiteral("ID"), row.id);
        for (int s = 0; s < 2; ++s) {
            const SheetSide &side = row.side[s];
            const QString n = QString::number(s + 1);
            t.setValue(r, QStringLiteral("KMMC") + n, side.caption);
            t.setValue(r, QStringLiteral("HC") + n, shownLine(side.hc));
            t.setValue(r, QStringLiteral("FX") + n, side.direction);
            // Without a positive line number a row shows no amounts and no formula can reach it.
            if (side.hc <= 0)
                continue;
            Slot &slot = lineSlots[s][side.hc];
            if (!side.formula.isEmpty()) {
                // Unknown terms (and lines of later rows) count 0.
                for (const auto &[sign, line] : parseFormula(side.formula).value_or(std::vector<std::pair<int, int>>{})) {
                    const auto it = lineSlots[s].find(line);
                    if (it == lineSlots[s].end())
                        continue;
                    const Slot term = it->second;
                    slot.nc += sign * term.nc;
                    slot.jf += sign * term.jf;
                    slot.df += sign * term.df;
                    slot.ye += sign * term.ye;
                }
                t.setValue(r, QStringLiteral("JF") + n, shownAmount(slot.jf));
                t.setValue(r, QStringLiteral("DF") + n, shownAmount(slot.df));
            } else {
                slot.nc = side.nc;
                slot.jf = side.jf;
                slot.df = side.df;
                // With nc 100, jf 50 and df 30 a debit direction gives 120. Any other direction,
                // an empty one included, takes the second branch and gives 80.
                slot.ye = side.direction.trimmed() == QStringLiteral("借") ? side.nc + side.jf - side.df
                                                                            : side.nc + side.df - side.jf;
                t.setValue(r, QStringLiteral("JF") + n, shownAmount(side.jf));
                t.setValue(r, QStringLiteral("DF") + n, shownAmount(side.df));
            }
            t.setValue(r, QStringLiteral("NC") + n, shownAmount(slot.nc));
            t.setValue(r, QStringLiteral("YE") + n, shownAmount(slot.ye));
        }
    }
    return std::nullopt;
}

std::optional<QString> checkBalanceSheetDefinition(const db::Dataset &rows)
{
    if (rows.rowCount() == 0)
        return std::nullopt;
    // The last row's right-hand line number limits both sides: with 60 there, a line number 61 or
    // a term H61 is refused in any row.
    int last = rows.value(rows.rowCount() - 1, QStringLiteral("HC2")).toInt();
    if (last == -1)
        last = 200;
    // Rows are counted from 1 in messages. The callers apply arg to their own literal before
    // joining it on, so a % in a caption is not taken for a placeholder.
    auto where = [&](int r, int side) {
        const QString caption = rows.value(r, side == 1 ? QStringLiteral("KMMC1") : QStringLiteral("KMMC2")).toString().trimmed();
        return QStringLiteral("第%1行[%2]").arg(r + 1).arg(caption);
    };
    for (int r = 0; r < rows.rowCount(); ++r)
        for (int side = 1; side <= 2; ++side) {
            const QString n = QString::number(side);
            const int hc = rows.value(r, QStringLiteral("HC") + n).toInt();
            if (hc < 0 || hc > last)
                return where(r, side) + QStringLiteral("的行次[%1]超出范围(0-%2)！").arg(hc).arg(last);
            const QString gs = rows.value(r, QStringLiteral("GS") + n).toString().trimmed();
            if (gs.isEmpty())
                continue;
            // This is the parser the run uses, so a formula that passes here is also readable
            // there.
            const auto terms = parseFormula(gs);
            if (!terms)
                return where(r, side) + QStringLiteral("的计算公式[%1]不正确，应为以+或-连接的H行次，如H1+H2-H5！").arg(gs);
            for (const auto &term : *terms)
                if (term.second < 0 || term.second > last)
                    return where(r, side) + QStringLiteral("的计算公式[%1]引用的行次[%2]超出范围(0-%3)！").arg(gs).arg(term.second).arg(last);
        }
    return std::nullopt;
}

} // namespace accounting
