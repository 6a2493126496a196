/*
 * Computes the stock ledger of one goods item from audited documents and writes corrections back
 * to the stock table. buildLedger fixes the counting period, has sourceSelect phrase one query per
 * source, gathers the rows through readSources, sorts them and hands them to closeLedger for the
 * running balances. updateStockFromLedger takes such a finished ledger but sums the documents
 * afresh inside its transaction before it writes. reapportionCost needs no ledger: it recosts one
 * document's lines and carries the summed difference into the header and the stock row within one
 * transaction. Sums are doubles rounded at fixed points, so the rounding steps are part of the
 * result.
 */
#include "StockLedger.h"

#include "business/StockPosting.h"
#include "core/NumberEntry.h"
#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

namespace queries {

namespace {

QString L(const char *s)
{
    return QString::fromLatin1(s);
}

double R2(double v)
{
    return text::roundHalfAway(v, 2);
}

// Running sums of four-place values: only the binary noise goes.
double R4(double v)
{
    // A sum such as 0.1 + 0.2 is held as 0.30000000000000004 and comes back as 0.3, so the tests
    // against zero in closeLedger see a real zero once stock has run out.
    return text::roundHalfAway(v, 4);
}

// The stored date-time as date and seconds of the day: SQLite's text is
// read digit by digit (a ledger reads thousands of rows), anything else
// through the connection's reader.
std::pair<QDate, int> dayAndSeconds(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        // Reads len digits from position from, or gives -1 at the first character that is no
        // digit; the caller must have checked the length, since s.at does not allow an index past
        // the end.
        auto n = [&s](int from, int len) {
            int x = 0;
            for (int i = from; i < from + len; ++i) {
                const int d = s.at(i).digitValue();
                if (d < 0)
                    return -1;
                x = x * 10 + d;
            }
            return x;
        };
        // The shape is yyyy-MM-dd HH:mm:ss, and whatever follows the 19th character, such as
        // fractions of a second, is ignored. Text that fails a test here falls through to the
        // general reader below.
        if (s.size() >= 19 && s.at(4) == QLatin1Char('-') && s.at(10) == QLatin1Char(' ')) {
            const QDate d(n(0, 4), n(5, 2), n(8, 2));
            const int h = n(11, 2), m = n(14, 2), sec = n(17, 2);
            if (d.isValid() && h >= 0 && m >= 0 && sec >= 0)
                return {d, h * 3600 + m * 60 + sec};
        }
    }
    const QDateTime dt = db::toDateTime(v);
    return {dt.date(), dt.time().msecsSinceStartOfDay() / 1000};
}

// Needs 64 bits: 2024-01-01 is Julian day 2460311, so its midnight is 212570870400. The key
// carries no time zone, so it orders rows by wall-clock time.
qint64 keyOf(const QDate &d, int seconds)
{
    return d.toJulianDay() * 86400 + seconds;
}

// The quantity must not be zero, which each caller tests first. A value of 10 over a quantity of 3
// becomes 3.333333333 and then 3.33 with two price decimals.
double average(double value, double qty, int priceDecimals)
{
    // Nine places first give a decimal quotient its half back.
    return text::roundHalfAway(text::roundHalfAway(value / qty, 9), priceDecimals);
}

// Keeps a database null apart from a stored 0, so that a column without a figure stays blank in
// the ledger row; orZero turns the blank into 0 for the sums.
std::optional<double> num(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toDouble();
}

double orZero(const std::optional<double> &v)
{
    return v.value_or(0);
}

// The local time of the rows. Qt asks the system zone's rules anew for
// every time it builds (and the C library the zone file, with TZ unset), so
// rows after the zone's last change before the ledger's end take its offset
// from then on, looked up once; earlier rows ask the zone.
class LocalTimes {
public:
    // The end of the ledger is the reference point: the last offset change before it is the last
    // one that can matter to any row. If m_fixed stays invalid, at() uses the zone for all rows.
    explicit LocalTimes(const QDateTime &end) : m_zone(QTimeZone::systemTimeZone())
    {
        if (!m_zone.isValid())
            return;
        const QDateTime last = QDateTime(end.date(), end.time(), m_zone);
        const QTimeZone::OffsetData change = m_zone.previousTransition(last);
        // No change found: only a zone known to have none has one offset.
        if (!change.atUtc.isValid() && (!m_zone.hasTransitions() || m_zone.hasDaylightTime()))
            return;
        const int offset = change.atUtc.isValid() ? change.offsetFromUtc : m_zone.offsetFromUtc(last);
        m_fixed = QTimeZone(offset);
        if (change.atUtc.isValid()) {
            // A day after the change: no wall-clock time from then on is
            // skipped or repeated by it.
            const QDateTime local = change.atUtc.toOffsetFromUtc(offset);
            // Rows are compared by their wall-clock key, so the change is turned into a key of the
            // same kind, using the offset that holds after it.
            m_fixedFrom = keyOf(local.date(), local.time().msecsSinceStartOfDay() / 1000) + 86400;
        }
    }
    // The key must be keyOf(day, seconds) of the same row, as it alone decides between the fixed
    // offset and the zone.
    QDateTime at(const QDate &day, int seconds, qint64 key) const
    {
        const QTime time = QTime::fromMSecsSinceStartOfDay(seconds * 1000);
        return QDateTime(day, time, m_fixed.isValid() && key >= m_fixedFrom ? m_fixed : m_zone);
    }

private:
    QTimeZone m_zone, m_fixed;
    // Stays at the lowest value when the zone has no change at all, so the fixed offset then
    // covers every row.
    qint64 m_fixedFrom = std::numeric_limits<qint64>::min();
};

// Rows as read, in blocks that never move: a long ledger's rows are moved
// once, into their order.
struct ReadRows {
    static constexpr std::size_t kBlock = 1024;
    std::vector<std::vector<LedgerRow>> blocks;
    std::size_t size = 0;

    void push(LedgerRow &&row)
    {
        // A full block is never grown. The new one reserves all its room at once, so its rows stay
        // in place, and growth of the outer vector moves the blocks' handles and not the rows.
        if (blocks.empty() || blocks.back().size() == kBlock) {
            blocks.emplace_back();
            blocks.back().reserve(kBlock);
        }
        blocks.back().push_back(std::move(row));
        ++size;
    }
    // Plain division works because every block but the last is full: row 1500 is in block 1 at
    // place 476. The index must be below size.
    LedgerRow &at(std::size_t i) { return blocks[i / kBlock][i % kBlock]; }
};

// Rows of every source of the ledger's goods, range and department, in
// source order.
void readSources(db::Connection &c, const Ledger &l, const business::SqlCondition &dept,
                 const std::function<void(int)> &progress, ReadRows &out)
{
    // Goods, start and end of the ledger must be set before this call; they bound both the queries
    // and the time zone lookup.
    const LocalTimes times(l.end);
    int step = 0;
    for (const LedgerSource &s : ledgerSources()) {
        const business::SqlCondition q = sourceSelect(c, s, l.goods, l.start, l.end, dept);
        const QString caption = QString::fromUtf8(s.caption);
        c.forEachRow(q.text, q.params, [&](const QStringList &, const std::vector<QVariant> &r) {
            LedgerRow row;
            row.SORT = s.sort;
            row.LX = caption;
            // The places r[0] to r[7] follow the select list of sourceSelect; a column added or
            // moved there has to be followed here.
            row.ID = r[0].toString();
            auto [day, seconds] = dayAndSeconds(r[1]);
            // Sales drop any time of day before the key is built, so they sort at midnight, ahead
            // of that day's timed documents.
            if (s.dateOnly)
                seconds = 0;
            row.at = keyOf(day, seconds);
            row.RQ = times.at(day, seconds, row.at);
            const std::optional<double> qty = num(r[2]), price = num(r[3]), amount = num(r[4]);
            bool in = s.inbound;
            // A stocktake line holds a signed difference. A quantity of 3 is entered as received,
            // while -3 with an amount of -30 becomes an issue of 3 worth 30, so the issue columns
            // hold the amount taken away.
            if (s.sort == 9)
                in = orZero(qty) > 0;
            if (in) {
                row.RKSL = qty, row.RKDJ = price, row.RKJE = amount;
            } else if (s.sort == 9) {
                row.CKSL = -orZero(qty), row.CKDJ = price, row.CKJE = -orZero(amount);
            } else {
                // The adjustment, source 13, also comes this way: its quantity is null and its
                // amount stands on the issue side, so a positive amount lowers the running value
                // and leaves the quantity alone.
                row.CKSL = qty, row.CKDJ = price, row.CKJE = amount;
            }
            const QString summary = r[5].toString(), other = r[6].toString();
            QString &zy = row.ZY;
            zy.reserve(summary.size() + other.size() + 8);
            zy += summary;
            // The two transfer sources are worded by direction: the receiving row names the
            // department the goods came from, the sending row the one they went to.
            if (s.sort == 5)
                zy += QStringLiteral("-从[") + other + QStringLiteral("]调入");
            else if (s.sort == 12)
                zy += QStringLiteral("-调出至[") + other + QStringLiteral("]");
            else
                zy += QLatin1Char('-') + other;
            row.JBRMC = r[7].toString();
            out.push(std::move(row));
        });
        if (progress)
            progress(++step);
    }
}

// The rows read in index order (RQ, SORT, ID), with room for the totals row.
std::vector<LedgerRow> sortedRows(ReadRows &rows)
{
    // The keys are sorted apart from the rows, which are moved once: a
    // ledger of many rows outgrows the cache, and a sort reaching into the
    // rows at every step waits on memory. Only rows of one time and source
    // (a day's sales) are told apart by their number, among themselves.
    struct Key {
        qint64 at;
        int sort;
        std::size_t row;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size);
    for (std::size_t i = 0; i < rows.size; ++i)
        keys.push_back({rows.at(i).at, rows.at(i).SORT, i});
    auto sameTime = [](const Key &a, const Key &b) { return a.at == b.at && a.sort == b.sort; };
    // The first pass compares numbers and touches no row. Rows with equal time and source end up
    // side by side, which the second pass relies on.
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        return a.at != b.at ? a.at < b.at : a.sort < b.sort;
    });
    for (auto first = keys.begin(); first != keys.end();) {
        auto end = first + 1;
        while (end != keys.end() && sameTime(*end, *first))
            ++end;
        // IDs are compared as text, so 10 comes before 9 unless the numbers are padded to one
        // width. Equal IDs, as with two lines of one document, keep the order in which they were
        // read.
        if (end - first > 1)
            std::stable_sort(first, end, [&rows](const Key &a, const Key &b) { return rows.at(a.row).ID < rows.at(b.row).ID; });
        first = end;
    }
    std::vector<LedgerRow> sorted;
    // The extra place lets closeLedger append the totals row without moving all the rows again.
    sorted.reserve(rows.size + 1);
    // From here on the rows in the blocks are emptied by the move and must not be read again.
    for (const Key &k : keys)
        sorted.push_back(std::move(rows.at(k.row)));
    return sorted;
}

// Does the year of `year` hold an audited opening-stock document?
bool openedInYear(db::Connection &c, int year)
{
    const business::SqlCondition range = business::dateRange(L("RQ"), QDate(year, 1, 1), QDate(year, 12, 31));
    return c.query(c.dialect().limit(QStringLiteral("select 1 from QCKCD_ZB where SH='T'") + range.text, 1), range.params)
        .next();
}

// The balance of the documents alone, from start to the end of `to`.
std::pair<double, double> balanceOf(db::Connection &c, const Ledger &shape, const business::SqlCondition &dept)
{
    // Goods, start and end come from the shape, its rows are not looked at, and the department
    // condition is the caller's. Sums do not depend on order, so the sort is left out.
    ReadRows read;
    readSources(c, shape, dept, {}, read);
    double q = 0, v = 0;
    for (const std::vector<LedgerRow> &block : read.blocks)
        for (const LedgerRow &r : block) {
            q += orZero(r.RKSL) - orZero(r.CKSL);
            v += orZero(r.RKJE) - orZero(r.CKJE);
        }
    return {R4(q), R4(v)};
}

// Both sides become decimals of four places before the comparison, so a difference in the binary
// tail does not count as a changed ledger.
bool same(double a, double b)
{
    return text::Decimal::of(a, 4) == text::Decimal::of(b, 4);
}

// Thrown inside the transaction of updateStockFromLedger to leave it before the stock row is
// updated, and caught there to become a message.
class Changed {};

} // namespace

// A transfer appears twice because it moves goods in two departments: it is received at DJ and JE
// once QR is 'T', and sent at CBJJ and DBCB without that condition. A split also appears twice,
// with its lines received and the item in its header issued. The numbers 5, 9 and 12 are tested in
// readSources, so renumbering a source means changing that code too.
const std::vector<LedgerSource> &ledgerSources()
{
    // The order is the ledger's SORT: within one day the sales (dated
    // without a time) come first, then the sources in this order.
    static const std::vector<LedgerSource> sources = {
        {1, "期初库存单", "QCKCD_ZB", "QCKCD_MX", "BMBM", true, "M.SL", "M.DJ", "M.JE", false, "", "BMMC", false},
        {2, "采购入库单", "RKD_ZB", "RKD_MX", "BMBM", true, "M.SL", "M.DJ", "M.JE", false, "", "DWMC", true},
        {3, "拆零单", "CLD_ZB", "CLD_MX", "BMBM", true, "M.SL", "M.DJ", "M.JE", false, "", "BMMC", true},
        {4, "销售退货单", "XTD_ZB", "XTD_MX", "BMBM", true, "M.SL", "M.CBJJ", "M.XSCB", true, "", "DWMC", true},
        {5, "调拨单", "DBD_ZB", "DBD_MX", "DRBMBM", true, "M.SL", "M.DJ", "M.JE", false, " and Z.QR='T'", "DCBMMC", true},
        {6, "报溢单", "BYD_ZB", "BYD_MX", "BMBM", true, "M.SL", "M.DJ", "M.JE", false, "", "BMMC", true},
        {7, "销售出库单", "XSD_ZB", "XSD_MX", "BMBM", false, "M.SL", "M.CBJJ", "M.XSCB", true, "", "DWMC", true},
        {8, "采购退货单", "THD_ZB", "THD_MX", "BMBM", false, "M.SL", "M.DJ", "M.JE", false, "", "DWMC", true},
        {9, "盘点单", "PDD_ZB", "PDD_MX", "BMBM", true, "M.SL", "M.DJ", "M.JE", false, "", "BMMC", true},
        {10, "报损单", "BSD_ZB", "BSD_MX", "BMBM", false, "M.SL", "M.DJ", "M.JE", false, "", "BMMC", true},
        {11, "拆零单", "CLD_ZB", nullptr, "BMBM", false, "Z.SL", "Z.DJ", "Z.JE", false, "", "BMMC", true},
        {12, "调拨单", "DBD_ZB", "DBD_MX", "DCBMBM", false, "M.SL", "M.CBJJ", "M.DBCB", false, "", "DRBMMC", true},
        {13, "库存调整单", "TZD_ZB", "TZD_MX", "BMBM", false, "null", "null", "M.JE", false, "", "BMMC", true},
    };
    return sources;
}

// The question marks are filled by position, so goods, date range and department must be added to
// the text and to the parameters in the same order.
business::SqlCondition sourceSelect(db::Connection &c, const LedgerSource &s, const QString &goods,
                                    const QDateTime &start, const QDateTime &end, const business::SqlCondition &dept)
{
    business::SqlCondition out;
    out.text = QStringLiteral("select Z.ID,Z.RQ,%1,%2,%3,Z.ZY,Z.%4,%5 from %6 Z")
                   .arg(L(s.qty), L(s.price), L(s.amount), L(s.summary), s.handler ? L("Z.JBRMC") : L("null"), L(s.header));
    if (s.lines)
        out.text += QStringLiteral(",%1 M where Z.ID=M.ID and M.SPBM=?").arg(L(s.lines));
    else
        out.text += QStringLiteral(" where Z.SPBM=?");
    out.params << goods;
    out.text += QStringLiteral(" and Z.SH='T'");
    out += business::dateRange(QStringLiteral("Z.RQ"), start.date(), end.date());
    // The department condition is written for Z.BMBM; a source names its own column.
    business::SqlCondition d = dept;
    // For the receiving side of a transfer Z.BMBM turns into Z.DRBMBM. A condition that writes the
    // column differently would not be redirected.
    d.text.replace(QStringLiteral("Z.BMBM"), QStringLiteral("Z.") + L(s.deptColumn));
    out += d;
    out.text += L(s.extra);
    Q_UNUSED(c);
    return out;
}

// Rows must already be in order, and the function may run once per ledger, because a second run
// would count the totals row as a movement. After 10 received for 100 and 4 issued for 40, the
// second row shows 6, 60 and an average of 10.
void closeLedger(Ledger &l, int priceDecimals)
{
    double inQ = 0, inA = 0, outQ = 0, outA = 0;
    for (LedgerRow &r : l.rows) {
        inQ += orZero(r.RKSL), inA += orZero(r.RKJE), outQ += orZero(r.CKSL), outA += orZero(r.CKJE);
        // The rounded balance goes into the row while the sums run on unrounded, so rounding does
        // not build up over a long ledger.
        const double q = R4(inQ - outQ), v = R4(inA - outA);
        r.JCSL = q != 0 ? std::optional<double>(q) : std::nullopt;
        r.JCJE = v != 0 ? std::optional<double>(v) : std::nullopt;
        // There is no average for an empty or negative balance; the quantity and value themselves
        // are still shown when negative.
        r.CBJJ = q > 0.0001 ? std::optional<double>(average(v, q, priceDecimals)) : std::nullopt;
    }
    l.closingQty = R4(inQ - outQ);
    l.closingValue = R4(inA - outA);
    LedgerRow t;
    t.SORT = 99;
    t.RQ = l.end;
    t.at = keyOf(l.end.date(), 86399);
    t.LX = QStringLiteral("合  计");
    // A total that is zero or negative is left blank in the totals row, unlike the closing value
    // below, which is shown with its sign.
    auto positive = [](double v) { return v > 0 ? std::optional<double>(R4(v)) : std::nullopt; };
    t.RKSL = positive(inQ), t.RKJE = positive(inA), t.CKSL = positive(outQ), t.CKJE = positive(outA);
    if (inQ > 0)
        t.RKDJ = average(inA, inQ, priceDecimals);
    if (outQ > 0)
        t.CKDJ = average(outA, outQ, priceDecimals);
    // Tested apart from the quantity, since value can be left over when the stock is already zero.
    if (l.closingValue != 0)
        t.JCJE = l.closingValue;
    if (l.closingQty > 0.0001) {
        t.JCSL = l.closingQty;
        t.CBJJ = average(l.closingValue, l.closingQty, priceDecimals);
    }
    l.rows.push_back(std::move(t));
}

Ledger buildLedger(db::Connection &c, const LedgerQuery &q, const std::function<void(int)> &progress)
{
    Ledger l;
    l.goods = q.goods;
    l.dept = q.dept.isEmpty() ? QStringLiteral("%") : q.dept;
    l.to = q.to;
    l.end = QDateTime(q.to, QTime(23, 59, 59));
    if (openedInYear(c, q.to.year())) {
        // With an opening document in the year, counting restarts on 1 January, so earlier rows
        // are never read and a range beginning in the year before could not be shown. The refused
        // ledger keeps built false and has no rows.
        if (q.from.year() != q.to.year()) {
            l.refusal = QStringLiteral("日期范围不能跨年度！");
            return l;
        }
        l.start = QDateTime(QDate(q.to.year(), 1, 1), QTime(0, 0));
    } else {
        l.start = QDateTime(QDate(1899, 1, 1), QTime(0, 0));
    }
    const business::SqlCondition dept =
        business::deptCondition(c, QStringLiteral("Z.BMBM"), l.dept, q.loginName, q.deptRights);
    ReadRows read;
    readSources(c, l, dept, progress, read);
    l.rows = sortedRows(read);
    closeLedger(l, q.priceDecimals);
    // Hiding comes after the balance is closed. For a ledger shown from 1 March, the January and
    // February rows are hidden, yet the first balance in March includes them.
    const qint64 shownFrom = keyOf(q.from, 0);
    for (LedgerRow &r : l.rows)
        r.shown = r.SORT == 99 || r.at >= shownFrom;
    l.built = true;
    return l;
}

// The department itself comes first even when it has no sections. The search goes one level down,
// so sections of a section are not found.
QStringList postingDepartments(db::Connection &c, const QString &dept)
{
    QStringList out{dept};
    db::Rows r = c.query(QStringLiteral("select BM from BM_BM where FL=? and LX=? order by BM"), {dept, QStringLiteral("科室")});
    while (r.next())
        out << r.value(0).toString();
    return out;
}

RepairResult updateStockFromLedger(db::Connection &c, const Ledger &shown, const QDate &businessDate, int priceDecimals)
{
    RepairResult out;
    // A ledger that was refused or never built ends here with written false and no message.
    if (!shown.built || shown.rows.empty())
        return out;
    if (shown.dept.isEmpty() || shown.dept == QLatin1String("%")) {
        out.message = QStringLiteral("请先选择具体的[部门]作为汇总条件！");
        return out;
    }
    if (shown.to < businessDate) {
        out.message = QStringLiteral("台帐的截止日期早于当前日期[") + businessDate.toString(QStringLiteral("yyyy-MM-dd"))
                      + QStringLiteral("]，不能以之更新库存！");
        return out;
    }
    const QStringList depts = postingDepartments(c, shown.dept);
    business::SqlCondition exact;
    {
        QStringList marks;
        for (const QString &d : depts)
            marks << QStringLiteral("?"), exact.params << d;
        // Written for Z.BMBM like the screen's condition, so sourceSelect can put each source's
        // own department column in its place.
        exact.text = QStringLiteral(" and Z.BMBM in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    try {
        db::runInTransaction(c, [&] {
            // The row is made and locked first: an audit of the goods in this
            // department waits until the balance below is written.
            c.exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values(?,?,0,0,0) on conflict do nothing"),
                   {shown.dept, shown.goods});
            db::Rows row = c.query(QStringLiteral("select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM=?")
                                       + c.dialect().forUpdate(),
                                   {shown.dept, shown.goods});
            row.next();
            // The old cost is kept for the case below where too little stock is left to divide by.
            const double oldCost = row.value(2).toDouble();
            const auto [qty, value] = balanceOf(c, shown, exact);
            // If the screen shows 12 pieces and the documents now give 10, nothing is updated. The
            // same happens when the shown ledger covers departments outside the list built above.
            if (!same(qty, shown.closingQty) || !same(value, shown.closingValue))
                throw Changed{};
            const double cost = qty > 0.0001 ? average(value, qty, priceDecimals) : oldCost;
            db::execOne(c, QStringLiteral("update KC_KCDTB set KCSL=?,KCJE=?,CBJJ=? where BMBM=? and SPBM=?"),
                        {c.roundToColumn(QStringLiteral("KC_KCDTB"), QStringLiteral("KCSL"), qty),
                         c.roundToColumn(QStringLiteral("KC_KCDTB"), QStringLiteral("KCJE"), value),
                         c.roundToColumn(QStringLiteral("KC_KCDTB"), QStringLiteral("CBJJ"), cost), shown.dept,
                         shown.goods});
        });
    } catch (const Changed &) {
        out.message = QStringLiteral("台帐与该部门现有的单据不符(单据已有变动，或台帐含下级部门的单据)，库存未更新！\n\n请重新汇总。");
        return out;
    }
    out.written = true;
    return out;
}

QString reapportionOnlyText()
{
    return QStringLiteral("[重摊成本]仅适用于销售出库单.销售退货单.调拨单.报损单.报溢单.盘点单及期初库存单！");
}

QString bookedText()
{
    return QStringLiteral("该单据已记帐,不能再重新分摊成本！");
}

// Both transfer rows of the ledger lead to DBD. A caption such as 采购入库单 gives an empty kind, which
// reapportionCost refuses.
QString reapportionKind(const QString &caption)
{
    static const std::pair<const char *, const char *> kinds[] = {
        {"销售出库单", "XSD"}, {"销售退货单", "XTD"}, {"报损单", "BSD"}, {"报溢单", "BYD"},
        {"盘点单", "PDD"},     {"调拨单", "DBD"},     {"期初库存单", "QCKCD"}};
    for (const auto &[c, k] : kinds)
        if (caption == QString::fromUtf8(c))
            return L(k);
    return {};
}

void reapportionCost(db::Connection &c, const Reapportion &r, int priceDecimals)
{
    static const QStringList known{L("XSD"), L("XTD"), L("BSD"), L("BYD"), L("PDD"), L("DBD"), L("QCKCD")};
    // The kind becomes part of table names in the SQL text, where no parameter can be bound, so it
    // must be a known code before any statement is built.
    if (!known.contains(r.kind))
        throw core::PostingRefused(reapportionOnlyText());
    const QString header = r.kind + L("_ZB"), lines = r.kind + L("_MX");
    const bool sale = r.kind == L("XSD") || r.kind == L("XTD");
    const bool transfer = r.kind == L("DBD");
    db::runInTransaction(c, [&] {
        db::Rows h = c.query(QStringLiteral("select * from ") + header + QStringLiteral(" where ID=?") + c.dialect().forUpdate(),
                             {r.id});
        if (!h.next())
            throw core::PostingRefused(QStringLiteral("该单据已不存在！"));
        if (h.text(L("SH")).trimmed() != QLatin1String("T"))
            throw core::PostingRefused(QStringLiteral("该单据已取消审核，不能重新分摊成本！"));
        // A header table without a PZH column skips the booking test, both here and in the later
        // update, which could not name the column.
        const bool hasVoucher = h.indexOf(L("PZH")) >= 0;
        if (hasVoucher && !h.text(L("PZH")).trimmed().isEmpty())
            throw core::PostingRefused(bookedText());
        // A transfer is corrected at its sending department. CostDept turns the document's
        // department into the one whose stock row is changed.
        const QString stockDept = business::CostDept(c, h.text(transfer ? L("DCBMBM") : L("BMBM")));
        const double ZCB = h.value(L("ZCB")).toDouble(), ZML = h.value(L("ZML")).toDouble(),
                     ZCE = h.value(L("ZCE")).toDouble(), ZJE = h.value(L("ZJE")).toDouble();

        // The first column is the cost to be replaced. The second, present for sales and
        // transfers, is the figure that must take up the difference.
        const QString costColumns = transfer ? L("DBCB,DBCE") : sale ? L("XSCB,XSML") : L("JE");
        db::Rows m = c.query(QStringLiteral("select XH,SL,") + costColumns + QStringLiteral(" from ") + lines
                                 + QStringLiteral(" where ID=? and SPBM=? order by XH"),
                             {r.id, r.goods});
        struct Line {
            QVariant xh;
            double a, b;
        };
        std::vector<Line> changed;
        double D = 0;
        while (m.next()) {
            const double SL = m.value(1).toDouble(), v = m.value(2).toDouble();
            // d is old cost minus new cost. For 10 pieces at 50 and a new unit cost of 6, d is
            // -10: the cost becomes 60, and a sale's XSML of 30 becomes 20.
            const double d = R2(v - SL * r.cost);
            D += d;
            changed.push_back({m.value(0), R2(v - d), transfer || sale ? R2(m.value(3).toDouble() + d) : 0.0});
        }
        // The header and the stock row both use this one rounded sum of line differences, so they
        // move by the same amount as the lines.
        D = R2(D);
        for (const Line &l : changed) {
            if (transfer)
                c.exec(QStringLiteral("update DBD_MX set CBJJ=?,DBCB=?,DBCE=? where ID=? and XH=?"), {r.cost, l.a, l.b, r.id, l.xh});
            else if (sale)
                c.exec(QStringLiteral("update ") + lines + QStringLiteral(" set CBJJ=?,XSCB=?,XSML=? where ID=? and XH=?"),
                       {r.cost, l.a, l.b, r.id, l.xh});
            else
                c.exec(QStringLiteral("update ") + lines + QStringLiteral(" set DJ=?,JE=? where ID=? and XH=?"),
                       {r.cost, l.a, r.id, l.xh});
        }
        // The header's state is tested again where it is written.
        const QString booked = hasVoucher ? QStringLiteral(" and (PZH is null or PZH='')") : QString();
        const QString where = QStringLiteral(" where ID=? and SH='T'") + booked;
        // Cost falls by D and its counterpart rises by D, so their sum is unchanged. With D at -10
        // the cost total goes up by 10 and the other goes down by 10.
        if (transfer)
            db::execOne(c, QStringLiteral("update DBD_ZB set ZCB=?,ZCE=?") + where, {R2(ZCB - D), R2(ZCE + D), r.id});
        else if (sale)
            db::execOne(c, QStringLiteral("update ") + header + QStringLiteral(" set ZCB=?,ZML=?") + where,
                        {R2(ZCB - D), R2(ZML + D), r.id});
        else
            db::execOne(c, QStringLiteral("update ") + header + QStringLiteral(" set ZJE=?") + where, {R2(ZJE - D), r.id});

        // Only the side posted at the cost moves: a transfer's receiving
        // department took the goods at JE, which stays.
        const bool out = r.kind == L("XSD") || r.kind == L("BSD") || transfer;
        c.exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values(?,?,0,0,0) on conflict do nothing"),
               {stockDept, r.goods});
        db::Rows k = c.query(QStringLiteral("select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM=?") + c.dialect().forUpdate(),
                             {stockDept, r.goods});
        k.next();
        const double KCSL = k.value(0).toDouble();
        // Goods that left at a higher cost take more value out of stock: D of -10 lowers it by 10,
        // while the same D on a received document raises it by 10. A stocktake loss fits the
        // second case through its sign: -3 pieces at -30 recosted to 12 give D of 6, and the stock
        // value falls by 6.
        const double KCJE = R2(k.value(1).toDouble() + (out ? D : -D));
        double CBJJ = k.value(2).toDouble();
        // Quantity is untouched by recosting, so the average follows from the new value alone.
        // Without positive stock the stored average stays as it was.
        if (KCSL > 0)
            CBJJ = core::roundDigits(priceDecimals, QStringLiteral("成本均价"), text::roundHalfAway(KCJE / KCSL, 9), false, true);
        db::execOne(c, QStringLiteral("update KC_KCDTB set KCJE=?,CBJJ=? where BMBM=? and SPBM=?"),
                    {c.roundToColumn(QStringLiteral("KC_KCDTB"), QStringLiteral("KCJE"), KCJE),
                     c.roundToColumn(QStringLiteral("KC_KCDTB"), QStringLiteral("CBJJ"), CBJJ), stockDept, r.goods});
    });
}

} // namespace queries
