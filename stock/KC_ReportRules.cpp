/*
 * Computes two stock reports over a date range, per goods item: opening, increases, decreases and
 * closing balance, one with quantities and amounts side by side, the other split by kind of
 * movement. Both take the same path: openingOf reads the opening lines and sets the Bounds, gather
 * adds the movements with a query built from movementKinds, goodsColumns fills in the goods data
 * and drops rows without a match, then the closing figures and a totals row follow. Rows are found
 * by goods code, and the field names in the field lists, the kinds table and the passes must
 * agree.
 */
#include "KC_ReportRules.h"

#include "core/NumberEntry.h"
#include "platform/db/Connection.h"
#include "platform/text/Decimal.h"

#include <cmath>

namespace stock {

using business::Closing;
using business::FieldKind;
using business::Move;
using business::numberField;
using business::Pass;
using business::PassColumn;
using business::SqlCondition;
using business::textField;

namespace {

const QString T = QStringLiteral("T");
const QString kAll = QStringLiteral("%");

struct Bounds {
    QDate accumulation; // first day gathered before the range
    QDate from, to;
};

// The department of a movement by code prefix, else the operator's, and
// the goods' category.
SqlCondition movementConditions(db::Connection &c, const ReportScope &s, const QString &deptColumn)
{
    // The category test names S.LB, so a query that leaves BM_SP S out may call this only when the
    // category is empty or %, as gather and openingOf do.
    SqlCondition w = business::deptCondition(c, deptColumn, s.dept, s.loginName, s.deptRights);
    w += business::categoryCondition(c, QStringLiteral("S.LB"), s.category);
    return w;
}

// How a kind's sums move the opening (before the range) and its own
// column (in the range): in adds, out subtracts, a negated kind the other way.
Move openingMove(const MovementKind &k)
{
    // A PY line with 3 adds 3 to the opening. A PK line holds -3 and is also added, which lowers
    // the opening by 3; an XS figure is subtracted.
    return k.incoming != k.negated ? Move::Add : Move::Subtract;
}

Move columnMove(const MovementKind &k)
{
    // Turns the negative PK figure round: -3 shows as 3 in its column, which movementNet then
    // subtracts.
    return k.negated ? Move::Subtract : Move::Add;
}

// What a kind brings into one field: its quantity or amount, before the
// range (folded into the opening) or in it, added or subtracted.
struct Feed {
    QString field;
    const char *figure;
    bool early;
    Move move;
};
using FeedsOf = std::function<std::vector<Feed>(const MovementKind &)>;

// Every kind in one grouped query from the accumulation start to the range
// end: a branch per kind brings each line's signed figures into the fields
// the kind feeds (0 on the other side of the range start, null in the
// fields it does not feed), summed by goods. The sums are those of one
// grouped query per kind added in turn, and a field no kind's line reaches
// stays as it was; one query spares a hundred thousand rows a kind.
void gather(db::Connection &c, ReportTable &t, const ReportScope &s, const Bounds &b, const FeedsOf &feedsOf)
{
    // False when the range starts on the accumulation's first day: nothing lies before it, so
    // early feeds become plain 0 and the date test with its parameter drops out.
    const bool before = b.from > b.accumulation;
    // The goods master joins only for a category; without one, goods it
    // lacks are dropped once, after the gathering (goodsColumns).
    const bool byCategory = s.category != kAll && !s.category.isEmpty();
    // Distinct target fields over all kinds. A field's position here is its column number in each
    // branch (F0, F1 and on), so the branches of the union line up.
    QStringList fields;
    std::vector<std::vector<Feed>> feeds;
    for (const MovementKind &k : movementKinds()) {
        feeds.push_back(feedsOf(k));
        for (const Feed &f : feeds.back())
            if (!fields.contains(f.field))
                fields << f.field;
    }
    QStringList branches;
    // Filled in the order the marks appear in the text: for each branch first the dates in the
    // select list, then the conditions' values. Another order would bind values to the wrong
    // marks.
    QVariantList params;
    for (std::size_t i = 0; i < movementKinds().size(); ++i) {
        const MovementKind &k = movementKinds()[i];
        if (feeds[i].empty())
            continue;
        // A kind without a line table, as CC, keeps goods and figures in the header, so the query
        // uses Z alone.
        const bool alone = !*k.lines;
        const QString goods = alone ? QStringLiteral("Z.SPBM") : QStringLiteral("M.SPBM");
        QString select = QStringLiteral("select ") + goods + QStringLiteral(" SPBM");
        for (int f = 0; f < fields.size(); ++f) {
            QString sum;
            for (const Feed &feed : feeds[i]) {
                if (feed.field != fields[f] || !*feed.figure)
                    continue;
                const QString figure = QStringLiteral("coalesce(%1,0)").arg(QLatin1String(feed.figure));
                QString term;
                if (!before) {
                    term = feed.early ? QStringLiteral("0") : figure;
                } else {
                    // For a range from 1 March with accumulation from 1 January, a line of 10
                    // February gives its figure to the opening field and 0 to the range's own
                    // field; a line of 5 March does the reverse.
                    term = QStringLiteral("(case when Z.RQ%1? then %2 else 0 end)")
                               .arg(feed.early ? QStringLiteral("<") : QStringLiteral(">="), figure);
                    params << b.from;
                }
                sum += (feed.move == Move::Subtract ? QStringLiteral("-") : (sum.isEmpty() ? QString() : QStringLiteral("+"))) + term;
            }
            select += QLatin1Char(',') + (sum.isEmpty() ? QStringLiteral("cast(null as numeric)") : sum) + QStringLiteral(" F") +
                      QString::number(f);
        }
        SqlCondition w{QStringLiteral(" where ") + (alone ? QString() : QStringLiteral("Z.ID=M.ID and ")) +
                           (byCategory ? goods + QStringLiteral("=S.BM and ") : QString()) + QStringLiteral("Z.SH=?"),
                       {T}};
        w += business::dateRange(QStringLiteral("Z.RQ"), before ? b.accumulation : b.from, b.to);
        w += movementConditions(c, s, QStringLiteral("Z.") + QLatin1String(k.deptColumn));
        if (*k.condition)
            w.text += QStringLiteral(" and ") + QLatin1String(k.condition);
        branches << select + QStringLiteral(" from ") + QLatin1String(k.header) + QStringLiteral(" Z") +
                        (alone ? QString() : QStringLiteral(",") + QLatin1String(k.lines) + QStringLiteral(" M")) +
                        (byCategory ? QStringLiteral(",BM_SP S") : QString()) + w.text;
        params += w.params;
    }
    Pass p;
    p.sql = QStringLiteral("select SPBM");
    for (int f = 0; f < fields.size(); ++f)
        p.sql += QStringLiteral(",sum(F%1)").arg(f);
    // union all keeps equal rows; a plain union would merge two lines with the same goods and
    // figures and lose one.
    p.sql += QStringLiteral(" from (") + branches.join(QStringLiteral(" union all ")) + QStringLiteral(") U group by SPBM");
    p.params = params;
    p.newRow = {{QStringLiteral("SPBM"), 0}};
    // The signs are already in the branches, so each sum is simply added. Column 0 is the goods
    // code, hence f + 1.
    for (int f = 0; f < fields.size(); ++f)
        p.values.push_back({fields[f], f + 1, Move::Add});
    // A sum is null when no line of the goods item feeds the field; the field then keeps what it
    // had, such as the opening that openingOf put there.
    p.nullsUntouched = true;
    business::runPass(c, t, p);
}

// Whether the end year has an audited opening-stock document.
bool openingDocumentIn(db::Connection &c, int year)
{
    return c.scalar(QStringLiteral("select count(*) from QCKCD_ZB where SH=? and RQ>=? and RQ<?"),
                    {T, QDate(year, 1, 1), QDate(year + 1, 1, 1)})
               .toInt() > 0;
}

// The opening rows and the accumulation start; false when the range is
// refused. With an opening document in the end year, that year's opening
// lines (whatever their day) and the year's movements before the range;
// without one, every earlier year's opening lines and all history.
bool openingOf(db::Connection &c, ReportTable &t, const ReportScope &s, const char *qtyField, const char *amountField,
               Bounds &b, QString &refusal)
{
    // The end date's year decides. For March 2024 with an opening document in 2024, movements from
    // 1 January to the end of February go into the opening; without one, opening lines dated
    // before 1 January 2024 and movements back to 1899 do.
    const int year = s.to.year();
    const bool byCategory = s.category != kAll && !s.category.isEmpty();
    SqlCondition w{QStringLiteral(" where Z.ID=M.ID and ") + (byCategory ? QStringLiteral("M.SPBM=S.BM and ") : QString()) +
                       QStringLiteral("Z.SH=?"),
                   {T}};
    if (openingDocumentIn(c, year)) {
        // The accumulation restarts with the year's own opening, so a range begun in an earlier
        // year cannot be worked out from it.
        if (s.from.year() != s.to.year()) {
            refusal = QStringLiteral("日期范围不能跨年度！");
            return false;
        }
        b.accumulation = QDate(s.from.year(), 1, 1);
        // The whole year, not the range: an opening document dated in May still counts for a
        // report on March.
        w += business::dateRange(QStringLiteral("Z.RQ"), QDate(year, 1, 1), QDate(year, 12, 31));
    } else {
        b.accumulation = QDate(1899, 1, 1);
        w.text += QStringLiteral(" and Z.RQ<?");
        w.params << QDate(year, 1, 1);
    }
    w += movementConditions(c, s, QStringLiteral("Z.BMBM"));
    Pass p;
    p.sql = QStringLiteral("select M.SPBM,sum(M.SL),sum(M.JE) from QCKCD_ZB Z,QCKCD_MX M") +
            (byCategory ? QStringLiteral(",BM_SP S") : QString()) + w.text +
            QStringLiteral(" group by M.SPBM");
    p.params = w.params;
    p.newRow = {{QStringLiteral("SPBM"), 0}};
    if (qtyField)
        p.values.push_back({QString::fromLatin1(qtyField), 1, Move::Add});
    if (amountField)
        p.values.push_back({QString::fromLatin1(amountField), 2, Move::Add});
    business::runPass(c, t, p);
    b.from = s.from;
    b.to = s.to;
    return true;
}

// The goods columns of every row from the goods master; rows of goods it
// does not hold (or not in the chosen category) are left out.
void goodsColumns(db::Connection &c, ReportTable &t, const ReportScope &s)
{
    SqlCondition w = business::categoryCondition(c, QStringLiteral("S.LB"), s.category);
    // The select list follows the order of goodsNewRow, as value i goes into field i; field 0 is
    // the key and is only searched for.
    db::Rows rows = c.query(QStringLiteral("select S.BM,S.MC,S.SX01,S.SX02,S.SX03,S.JLDW from BM_SP S where 1=1") + w.text, w.params);
    std::vector<char> found(std::size_t(t.rowCount()), 0);
    int fields[6];
    for (int i = 0; i < 6; ++i)
        fields[i] = t.fieldIndex(business::goodsNewRow().at(std::size_t(i)).field);
    while (rows.next()) {
        const int r = t.findKey(rows.value(0));
        if (r < 0)
            continue;
        // Marks the rows matched in the goods master; keepRows then drops the others, also those
        // gather let through without the join.
        found[std::size_t(r)] = 1;
        for (int i = 1; i < 6; ++i)
            t.setValue(r, fields[i], rows.value(i));
    }
    t.keepRows([&](int r) { return found[std::size_t(r)] != 0; });
}

double num(const ReportTable &t, int r, const char *f)
{
    return t.number(r, QString::fromLatin1(f));
}

void set(ReportTable &t, int r, const char *f, double v)
{
    // Six decimals cut the binary noise of long sums, so that a balance of zero is stored as 0.
    t.setValue(r, QString::fromLatin1(f), text::roundHalfAway(v, 6));
}

// ---- Kc005 ----

void gatherAnalysis(db::Connection &c, ReportTable &t, const ReportScope &s, const Bounds &b)
{
    gather(c, t, s, b, [](const MovementKind &k) {
        std::vector<Feed> f;
        // TZD_ZB has no quantity, so it feeds only the amount fields.
        if (*k.quantity) {
            f.push_back({QStringLiteral("QCSL"), k.quantity, true, openingMove(k)});
            f.push_back({k.incoming ? QStringLiteral("RKSL") : QStringLiteral("CKSL"), k.quantity, false, columnMove(k)});
        }
        f.push_back({QStringLiteral("QCJE"), k.amount, true, openingMove(k)});
        f.push_back({k.incoming ? QStringLiteral("RKJE") : QStringLiteral("CKJE"), k.amount, false, columnMove(k)});
        return f;
    });
}

// ---- Kc007 ----

const char *const kIn[] = {"RK", "XT", "DR", "CR", "BY", "PY"};
// Together with kIn this must cover each column name in movementKinds; a kind missing from both
// would show in its column but not in the closing figure.
const char *const kOut[] = {"XS", "TH", "DC", "BS", "PK", "CC"};

double movementNet(const ReportTable &t, int r)
{
    double v = num(t, r, "QC");
    for (const char *f : kIn)
        v += num(t, r, f);
    for (const char *f : kOut)
        v -= num(t, r, f);
    return v;
}

void gatherMovements(db::Connection &c, ReportTable &t, const ReportScope &s, int mode, const Bounds &b)
{
    gather(c, t, s, b, [mode](const MovementKind &k) {
        const char *figure = mode == 1 ? k.quantity : k.amount;
        if (!*k.column || !*figure)
            return std::vector<Feed>{};
        return std::vector<Feed>{{QStringLiteral("QC"), figure, true, openingMove(k)},
                                 {QString::fromLatin1(k.column), figure, false, columnMove(k)}};
    });
}

} // namespace

const std::vector<MovementKind> &movementKinds()
{
    // The values stand in the order column, header table, line table, quantity, amount, department
    // column, extra condition, incoming, negated. CLD_ZB and DBD_ZB serve two kinds each, once in
    // and once out: DBD_ZB counts out of DCBMBM when audited, but into DRBMBM only when QR is also
    // T. PDD_ZB is split by the sign of M.SL, so a line with 0 enters neither kind.
    static const std::vector<MovementKind> kinds = {
        {"RK", "RKD_ZB", "RKD_MX", "M.SL", "M.JE", "BMBM", "", true, false},
        {"CR", "CLD_ZB", "CLD_MX", "M.SL", "M.JE", "BMBM", "", true, false},
        {"XT", "XTD_ZB", "XTD_MX", "M.SL", "M.XSCB", "BMBM", "", true, false},
        {"DR", "DBD_ZB", "DBD_MX", "M.SL", "M.JE", "DRBMBM", "Z.QR='T'", true, false},
        {"BY", "BYD_ZB", "BYD_MX", "M.SL", "M.JE", "BMBM", "", true, false},
        {"XS", "XSD_ZB", "XSD_MX", "M.SL", "M.XSCB", "BMBM", "", false, false},
        {"TH", "THD_ZB", "THD_MX", "M.SL", "M.JE", "BMBM", "", false, false},
        {"PY", "PDD_ZB", "PDD_MX", "M.SL", "M.JE", "BMBM", "M.SL>0", true, false},
        {"PK", "PDD_ZB", "PDD_MX", "M.SL", "M.JE", "BMBM", "M.SL<0", false, true},
        {"BS", "BSD_ZB", "BSD_MX", "M.SL", "M.JE", "BMBM", "", false, false},
        {"CC", "CLD_ZB", "", "Z.SL", "Z.JE", "BMBM", "", false, false},
        {"DC", "DBD_ZB", "DBD_MX", "M.SL", "M.DBCB", "DCBMBM", "", false, false},
        {"", "TZD_ZB", "TZD_MX", "", "M.JE", "BMBM", "", false, false},
    };
    return kinds;
}

std::vector<ReportField> stockAnalysisFields(const QStringList &attrCaptions)
{
    // stockAnalysis finds its columns by these names, so a renamed field has to be changed there
    // too.
    std::vector<ReportField> f = business::goodsFields(attrCaptions, 30, 50);
    for (ReportField x : {numberField("QCSL", "期初|数量"), numberField("QCJE", "期初|金额"), numberField("RKSL", "本期增加|数量"),
                          numberField("RKJE", "本期增加|金额"), numberField("CKSL", "本期减少|数量"), numberField("CKJE", "本期减少|金额"),
                          numberField("JCSL", "结存|数量"), numberField("CBJJ", "结存|均价"), numberField("JCJE", "结存|金额"),
                          numberField("KCSL", "当前库存|数量"), numberField("KCCY", "当前库存|差异")})
        f.push_back(x);
    f.push_back(textField("BZ", "备注", 30));
    return f;
}

std::vector<ReportField> movementFields(const QStringList &attrCaptions)
{
    std::vector<ReportField> f = business::goodsFields(attrCaptions, 30, 50);
    for (ReportField x :
         {numberField("QC", "期初"), numberField("RK", "本期增加|入库"), numberField("XT", "本期增加|销退"),
          numberField("DR", "本期增加|调入"), numberField("BY", "本期增加|报溢"), numberField("CR", "本期增加|拆零"),
          numberField("PY", "本期增加|盘盈"), numberField("XS", "本期减少|销售"), numberField("TH", "本期减少|退货"),
          numberField("DC", "本期减少|调出"), numberField("BS", "本期减少|报损"), numberField("PK", "本期减少|盘亏"),
          numberField("CC", "本期减少|拆零"), numberField("QM", "期末")})
        f.push_back(x);
    return f;
}

std::optional<double> closingAverage(double value, double quantity, int priceDecimals)
{
    // Written this way the test also catches a quantity that is not a number. With zero or
    // negative stock an average has no meaning, so the field stays empty; 90 over 4 gives 22.5
    // before rounding.
    if (!(quantity > 0))
        return std::nullopt;
    const double avg = value / quantity;
    if (!std::isfinite(avg) || std::fabs(avg) >= 1e12)
        return std::nullopt; // beyond the field: left empty
    return core::roundDigits(priceDecimals, QString(), avg, false, false);
}

bool stockAnalysis(db::Connection &c, ReportTable &t, const ReportScope &s, QString &refusal, const std::function<void()> &step)
{
    Bounds b;
    if (!openingOf(c, t, s, "QCSL", "QCJE", b, refusal))
        return false;
    gatherAnalysis(c, t, s, b);
    if (step)
        step();
    goodsColumns(c, t, s);
    if (step)
        step();
    // KC_KCDTB holds the stock as it is now, so it can be compared only with a range ending on the
    // current business date.
    const bool checkStock = s.to == s.businessDate;
    if (checkStock) {
        SqlCondition w = movementConditions(c, s, QStringLiteral("K.BMBM"));
        Pass p;
        p.sql = QStringLiteral("select K.SPBM,round(sum(K.KCSL),4) from KC_KCDTB K,BM_SP S where K.SPBM=S.BM") + w.text +
                QStringLiteral(" group by K.SPBM having round(sum(K.KCSL),4)<>0");
        p.params = w.params;
        p.newRow = {{QStringLiteral("SPBM"), 0}};
        p.values = {{QStringLiteral("KCSL"), 1, Move::Add}};
        // Rows past this count were added by the stock pass: goods in stock without an opening or
        // movement row. They get the note, and goodsColumns, which has already run, does not drop
        // them.
        const int before = t.rowCount();
        business::runPass(c, t, p);
        for (int r = before; r < t.rowCount(); ++r)
            t.setValue(r, QStringLiteral("BZ"), QStringLiteral("该编码在业务单据中不存在！"));
    }
    if (step)
        step();
    // Fields resolved once: one row per goods item.
    auto at = [&](const char *f) { return t.fieldIndex(QString::fromLatin1(f)); };
    const int qcsl = at("QCSL"), rksl = at("RKSL"), cksl = at("CKSL"), qcje = at("QCJE"), rkje = at("RKJE"), ckje = at("CKJE"),
              jcslField = at("JCSL"), jcjeField = at("JCJE"), cbjj = at("CBJJ"), kcsl = at("KCSL"), kccy = at("KCCY");
    // Fields no pass reached are null and count as 0.
    auto n = [&](int r, int f) {
        const QVariant v = t.value(r, f);
        return v.isNull() ? 0.0 : v.toDouble();
    };
    for (int r = 0; r < t.rowCount(); ++r) {
        // Opening 10, in 5 and out 3 close at 12; with 11 in stock KCCY shows -1.
        const double jcsl = text::roundHalfAway(n(r, qcsl) + n(r, rksl) - n(r, cksl), 6);
        const double jcje = text::roundHalfAway(n(r, qcje) + n(r, rkje) - n(r, ckje), 6);
        t.setValue(r, jcslField, jcsl);
        t.setValue(r, jcjeField, jcje);
        const auto avg = closingAverage(jcje, jcsl, s.priceDecimals);
        t.setValue(r, cbjj, avg ? QVariant(*avg) : QVariant());
        if (checkStock) {
            const double d = core::roundDigits(s.qtyDecimals, QString(), n(r, kcsl) - jcsl, false, false);
            t.setValue(r, kccy, d != 0 ? QVariant(d) : QVariant());
        }
    }
    Closing cl;
    cl.summed = {QStringLiteral("QCSL"), QStringLiteral("QCJE"), QStringLiteral("RKSL"), QStringLiteral("RKJE"),
                 QStringLiteral("CKSL"), QStringLiteral("CKJE"), QStringLiteral("JCSL"), QStringLiteral("CBJJ"),
                 QStringLiteral("JCJE"), QStringLiteral("KCSL"), QStringLiteral("KCCY")};
    cl.sortField = false;
    cl.totalsField = QStringLiteral("SPMC");
    cl.totalsLabel = QStringLiteral("合  计");
    const int total = business::closeResult(t, cl);
    // closeResult has summed the averages too, and a sum of averages says nothing, so the cell is
    // emptied. It must happen before orderByKey, which may move the row.
    t.setValue(total, QStringLiteral("CBJJ"), QVariant());
    business::orderByKey(t);
    return true;
}

bool analysisRowShown(const ReportTable &t, int row, int filter)
{
    switch (filter) {
    case 1:
        return t.number(row, QStringLiteral("JCSL")) != 0;
    case 2:
        return t.number(row, QStringLiteral("KCCY")) != 0;
    default:
        return true;
    }
}

bool movementAnalysis(db::Connection &c, ReportTable &t, const ReportScope &s, int mode, QString &refusal,
                      const std::function<void()> &step)
{
    Bounds b;
    // Mode 1 reports quantities, other modes amounts; the opening and gatherMovements have to be
    // given the same choice.
    if (!openingOf(c, t, s, mode == 1 ? "QC" : nullptr, mode == 1 ? nullptr : "QC", b, refusal))
        return false;
    gatherMovements(c, t, s, mode, b);
    if (step)
        step();
    goodsColumns(c, t, s);
    if (step)
        step();
    for (int r = 0; r < t.rowCount(); ++r)
        set(t, r, "QM", movementNet(t, r));
    Closing cl;
    for (const char *f : {"QC", "RK", "XT", "DR", "BY", "CR", "PY", "XS", "TH", "DC", "BS", "PK", "CC", "QM"})
        cl.summed << QString::fromLatin1(f);
    cl.sortField = false;
    cl.totalsField = QStringLiteral("SPMC");
    cl.totalsLabel = QStringLiteral("合  计");
    business::closeResult(t, cl);
    business::orderByKey(t);
    return true;
}

} // namespace stock
