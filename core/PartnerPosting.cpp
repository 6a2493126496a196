/*
 * Moves partner balances, member totals, points, card amounts and levels in BM_WLDW.
 * PartnerPostings first gathers steps in memory without touching the database; post then runs them
 * in one transaction. There the rows are locked and read, either by one PostgreSQL statement that
 * also writes the sums or by a plain locking select, and the steps are replayed in order on the
 * copies in memory. The replay decides refusals and the final values, and rows that differ from
 * what is stored are written back. A refusal is an exception, which undoes the whole unit.
 * AdjustPartnerBalance is the direct way for a single balance.
 */
#include "PartnerPosting.h"

#include "platform/db/Connection.h"
#include "platform/db/BulkRows.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"

#include <QDateTime>
#include <QHash>
#include <cstdint>
#include <stdexcept>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace core {

// The base class carries the text as UTF-8 for what(), while m_message keeps the QString itself.
PostingRefused::PostingRefused(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString missingPartnerText(const QString &partnerCode)
{
    return QStringLiteral("往来单位[") + partnerCode + QStringLiteral("]不存在！");
}

// Rounding half away from zero is symmetric, so an amount and its reversal round to the same size
// and cancel out.
double balanceAmount(double amount)
{
    return text::roundHalfAway(amount, kBalancePlaces);
}

// The SQL counterpart of balanceAmount. The expression is pasted in as it is, so it must be SQL
// built by code, with values left as placeholders.
QString storedBalance(const QString &expr)
{
    return QStringLiteral("ROUND(") + expr + QLatin1Char(',') + QString::number(kBalancePlaces) + QLatin1Char(')');
}

namespace {

const QStringList &balanceColumns()
{
    static const QStringList c{QStringLiteral("YINSYE"), QStringLiteral("YUSYE"), QStringLiteral("YINFYE"),
                               QStringLiteral("YUFYE")};
    return c;
}

// A null balance counts as zero; without this one null would make the whole sum null.
QString col(const QString &name)
{
    return QStringLiteral("COALESCE(%1,0)").arg(name);
}

// WLYE from the four balances, with one of them replaced by an expression.
QString totalBalance(const QString &changed, const QString &changedExpr)
{
    // The right-hand sides of an update see the old column values, so the moved balance has to
    // enter the total as its expression. With YINSYE 100, YUSYE 30, YINFYE 20 and YUFYE 5 the
    // total is 55; adding 10 to YINSYE must store 65, which the bare column would miss.
    const auto term = [&](const QString &name) { return name == changed ? changedExpr : col(name); };
    return QStringLiteral("%1-%2-%3+%4")
        .arg(term(QStringLiteral("YINSYE")), term(QStringLiteral("YUSYE")), term(QStringLiteral("YINFYE")),
             term(QStringLiteral("YUFYE")));
}

QString stored(const QString &expr)
{
    return storedBalance(expr);
}

} // namespace

// Moves one balance and the total WLYE in a single update, with no prior read. An amount that
// rounds to zero returns before the database is asked, so a missing partner is not noticed then.
void AdjustPartnerBalance(db::Connection &c, const QString &partnerCode, const QString &column, bool add,
                          double amount)
{
    const QString name = column.trimmed().toUpper();
    // The name is pasted into the SQL text, so nothing but the four balance columns may get past
    // here.
    if (!balanceColumns().contains(name))
        throw std::invalid_argument("AdjustPartnerBalance: not a balance column");
    const double delta = balanceAmount(add ? amount : -amount);
    if (delta == 0)
        return;
    // This fragment holds one placeholder and lands in the statement twice, in the balance itself
    // and in the total, which is why delta is bound twice before the code.
    const QString moved = QStringLiteral("(%1+?)").arg(col(name));
    if (c.exec(QStringLiteral("update BM_WLDW set %1=%2,WLYE=%3 where BM=?")
                   .arg(name, stored(moved), stored(totalBalance(name, moved))),
               {delta, delta, partnerCode})
        == 0)
        throw PostingRefused(missingPartnerText(partnerCode));
}

void PostMemberConsumption(db::Connection &c, const QString &partnerCode, const MemberDocument &doc, int mode,
                           const QDate &serverDate, int pointsDecimals)
{
    // A queue of one step, so a single document goes through the same locking, refusals and level
    // rules as a batch.
    PartnerPostings p;
    p.postMember(partnerCode, doc, mode, serverDate);
    p.post(c, pointsDecimals);
}

void PartnerPostings::adjustBalance(const QString &partnerCode, const QString &column, bool add, double amount)
{
    const QString name = column.trimmed().toUpper();
    if (!balanceColumns().contains(name))
        throw std::invalid_argument("AdjustPartnerBalance: not a balance column");
    // Each step is rounded by itself before it is queued. One that comes to zero is dropped, so it
    // neither locks the partner nor checks that it exists.
    const double delta = balanceAmount(add ? amount : -amount);
    if (delta != 0)
        m_steps.push_back({Way::Balance, partnerCode, name, delta, {}, 0, {}});
}

// Unlike adjustBalance this checks and rounds nothing yet: post rounds the delta, and postedColumn
// throws there for an unknown column. A zero delta is still queued, so its partner must exist when
// missing ones are refused. The total WLYE is not recomputed for such a step.
void PartnerPostings::addToColumn(const QString &partnerCode, const QString &column, double delta)
{
    m_steps.push_back({Way::Direct, partnerCode, column.trimmed().toUpper(), delta, {}, 0, {}});
}

// Queued whatever the partner's kind, which is not known until post has read the row. Mode 0 takes
// the document back, other modes add it, and mode 1 also checks the card balance.
void PartnerPostings::postMember(const QString &partnerCode, const MemberDocument &doc, int mode, const QDate &serverDate)
{
    m_steps.push_back({Way::Member, partnerCode, {}, 0, doc, mode, serverDate});
}

namespace {

// The columns a posting reads under the row's lock and may write.
const QStringList &postedColumns()
{
    // The position in this list is used as index into Locked::values, as bit number in the 32-bit
    // change masks and as offset in the result rows. LJXF, for instance, is position 5 and bit 32.
    // The order is free as long as everything takes it from here, but the list must not outgrow
    // the masks.
    static const QStringList c{QStringLiteral("YUSYE"), QStringLiteral("YUFYE"), QStringLiteral("YINSYE"), QStringLiteral("YINFYE"),
                               QStringLiteral("WLYE"),  QStringLiteral("LJXF"),  QStringLiteral("LJJF"),   QStringLiteral("DXJF"),
                               QStringLiteral("SYJF"),  QStringLiteral("CARD_CZ"), QStringLiteral("CARD_XF"), QStringLiteral("CARD_YE"),
                               QStringLiteral("ZJXFRQ"), QStringLiteral("HYJB"), QStringLiteral("SYJG"),   QStringLiteral("SYZK")};
    return c;
}

// A column's place in postedColumns.
int postedColumn(const QString &column)
{
    // Built once on first use from postedColumns, so the two cannot drift apart.
    static const QHash<QString, int> at = [] {
        QHash<QString, int> h;
        for (int i = 0; i < postedColumns().size(); ++i)
            h.insert(postedColumns()[i], i);
        return h;
    }();
    const auto it = at.constFind(column);
    if (it == at.cend())
        throw std::invalid_argument("PartnerPostings: not a posted column");
    return *it;
}

// A partner row as locked, with what the steps changed.
struct Locked {
    // The partner's name, used in the texts of refusals.
    QString name;
    int kind = 0; // DWLX
    bool autoLevel = false;
    // One value per posted column, in the order of postedColumns.
    std::vector<QVariant> values = std::vector<QVariant>(std::size_t(postedColumns().size()));
    // Bit i is raised when column i is set, even to the value it had; writePartners picks its
    // columns from these bits.
    std::uint32_t changedColumns = 0;

    bool changed(int column) const { return changedColumns & (1u << column); }
    const QVariant &value(int column) const { return values[std::size_t(column)]; }
    // A null reads as 0 here, as coalesce does in the SQL.
    double number(const QString &column) const { return value(postedColumn(column)).toDouble(); }
    void set(const QString &column, const QVariant &v)
    {
        const int i = postedColumn(column);
        values[std::size_t(i)] = v;
        changedColumns |= 1u << i;
    }
    // Stored to the balance columns' places, as both kinds keep them.
    void add(const QString &column, double delta) { set(column, balanceAmount(number(column) + delta)); }
    // Must follow the change of a balance, since it reads the values held now. It is the same
    // formula as totalBalance.
    void recomputeTotal()
    {
        set(QStringLiteral("WLYE"), balanceAmount(number(QStringLiteral("YINSYE")) - number(QStringLiteral("YUSYE"))
                                                  - number(QStringLiteral("YINFYE")) + number(QStringLiteral("YUFYE"))));
    }
};

struct Level {
    // The three values copied to the member's row when this level applies.
    QVariant code, price, discount;
    double from = 0, to = 0;
    bool usable = false; // neither bound null
};

// The highest level whose lower bound the points reach (BM_HYJB read once).
const Level *levelFor(const std::vector<Level> &levels, double points)
{
    const Level *best = nullptr;
    for (const Level &l : levels) {
        // The range includes its lower bound and excludes its upper one, and an upper bound of 0
        // means no limit. With levels 0 to 1000, 1000 to 5000 and 5000 to 0, a member with 1000
        // points gets the second and one with 7000 the third. A level with both bounds 0 is passed
        // over.
        if (!l.usable || !(l.from + l.to > 0) || !(l.from <= points) || !(l.to > points || l.to == 0))
            continue;
        // Overlapping levels are settled by the higher lower bound, equal ones by the smaller
        // code, so the result does not depend on the order the rows were read in.
        if (!best || l.from > best->from || (l.from == best->from && l.code.toString() < best->code.toString()))
            best = &l;
    }
    // Null when no range fits; the member then keeps the level it has.
    return best;
}

// Rows are locked in code order, so two postings on the same partners
// cannot deadlock. A partner with only a member posting is locked only when
// it is a member: the rest (an ordinary customer every counter sells to)
// changes nothing and is not held.
std::map<QString, Locked> lockPartners(db::Connection &c, const QStringList &codes, const QSet<QString> &always)
{
    std::map<QString, Locked> out;
    const QString columns = postedColumns().join(QLatin1Char(','));
    // Groups of 400 keep the parameter list bounded: 900 codes take three selects of 400, 400 and
    // 100. The codes arrive sorted, so the groups are locked in the same sequence by each posting.
    for (qsizetype from = 0; from < codes.size(); from += 400) {
        const QStringList part = codes.mid(from, 400);
        QStringList marks, held;
        QVariantList p, heldParams;
        for (const QString &code : part) {
            marks << QStringLiteral("?"), p << code;
            if (always.contains(code))
                held << QStringLiteral("?"), heldParams << code;
        }
        // Three cases: members only when no code is held regardless of kind, no filter when all
        // are, and otherwise members plus the listed codes.
        QString which = QStringLiteral(" and DWLX=3");
        if (held.size() == part.size()) {
            which.clear();
            // The condition that used these parameters is gone, so they must go too or the counts
            // would not match.
            heldParams.clear();
        } else if (!held.isEmpty()) {
            which = QStringLiteral(" and (DWLX=3 or BM in (%1))").arg(held.join(QLatin1Char(',')));
        }
        // The parameters follow the placeholders: first all codes of the group, then the held
        // ones.
        db::Rows r = c.query(QStringLiteral("select BM,MC,DWLX,SJ_FLAG,%1 from BM_WLDW where BM in (%2)%3 order by BM")
                                     .arg(columns, marks.join(QLatin1Char(',')), which)
                                 + c.dialect().forUpdate(),
                             p + heldParams);
        while (r.next()) {
            Locked l;
            l.name = r.value(1).toString();
            l.kind = r.value(2).toInt();
            // Trimmed because a fixed-width column may come back padded with spaces.
            l.autoLevel = r.value(3).toString().trimmed() == QLatin1String("T");
            for (int i = 0; i < postedColumns().size(); ++i)
                l.values[std::size_t(i)] = r.value(4 + i);
            out.emplace(r.value(0).toString(), std::move(l));
        }
    }
    return out;
}

// Of the codes, those the table holds (read without a lock).
QSet<QString> existing(db::Connection &c, const QStringList &codes)
{
    QSet<QString> out;
    for (qsizetype from = 0; from < codes.size(); from += 400) {
        const QStringList part = codes.mid(from, 400);
        QStringList marks;
        QVariantList p;
        for (const QString &code : part)
            marks << QStringLiteral("?"), p << code;
        db::Rows r = c.query(QStringLiteral("select BM from BM_WLDW where BM in (%1)").arg(marks.join(QLatin1Char(','))), p);
        while (r.next())
            out.insert(r.value(0).toString());
    }
    return out;
}

// Every changed row that is due written back (db::updateRows).
void writePartners(db::Connection &c, const std::map<QString, Locked> &rows, const std::function<bool(const QString &)> &due)
{
    QStringList columns{QStringLiteral("BM")};
    std::vector<int> at;
    std::uint32_t changed = 0;
    // The columns changed in any due row together form one column list for all of them. A row that
    // did not change one of these columns gets back the value it holds from the locked read.
    for (const auto &[code, l] : rows)
        if (due(code))
            changed |= l.changedColumns;
    for (int i = 0; i < postedColumns().size(); ++i)
        if (changed & (1u << i)) {
            columns << postedColumns()[i];
            at.push_back(i);
        }
    // Only the key is in the list, so no due row has a change.
    if (columns.size() == 1)
        return;
    auto typeOf = [](const QString &col) {
        if (col == QLatin1String("ZJXFRQ"))
            return QStringLiteral("timestamp");
        return col == QLatin1String("HYJB") || col == QLatin1String("SYJG") || col == QLatin1String("BM") ? QStringLiteral("varchar")
                                                                                                         : QStringLiteral("numeric");
    };
    std::vector<QVariantList> values;
    for (const auto &[code, l] : rows) {
        if (!l.changedColumns || !due(code))
            continue;
        QVariantList &v = values.emplace_back();
        v << code;
        for (const int i : at)
            v << c.toDb(l.value(i));
    }
    QStringList types;
    for (const QString &col : columns)
        types << typeOf(col);
    // A different row count means that some row was not written; the exception undoes the
    // transaction rather than leave part of a posting.
    if (db::updateRows(c, QStringLiteral("BM_WLDW"), columns, types, 1, values) != int(values.size()))
        throw db::DbError(QStringLiteral("往来单位未能全部写入"));
}

// One code's steps summed for the server kind's statement: per posted
// column, what is always added (balances, direct) and what a member adds.
struct Sums {
    // Both maps go from a column's place in postedColumns to its summed delta. They stay apart
    // because the member part may count only once the statement has seen the row's kind.
    std::map<int, double> always, member;
    // Whether the total is recomputed for any kind or just for a member, and whether the remaining
    // points are.
    bool totalAlways = false, totalMember = false, points = false;
    QVariant day; // the last purchase day a member's step sets
    void add(std::map<int, double> &to, const QString &column, double delta)
    {
        double &sum = to[postedColumn(column)];
        // Rounded after each addition, as Locked::add does, so the sum does not gather binary
        // remainders that the replay would not have.
        sum = balanceAmount(sum + delta);
    }
};

// What the one statement leaves: the rows it locked as they were, the codes
// the table holds, and each row as the statement wrote it.
struct Moved {
    // Rows holds the values before the update, on which the caller replays the steps; written
    // holds the values after it, in the order of postedColumns.
    std::map<QString, Locked> rows;
    QSet<QString> present;
    std::map<QString, std::vector<QVariant>> written;
};

// The server kind: one statement locks the members and the partners whose
// balances move, in code order, reads them, moves each by the sums of its
// steps as the rules do (balances, member totals, the total balance and the
// remaining points recomputed, the last purchase day) and tells which of
// the codes exist. The caller applies the steps to what was read, in their
// turn, and writes what the statement did not leave as the rules make it (a
// level, an order of steps the sums cannot follow).
Moved moveInOne(db::Connection &c, const QStringList &codes, const QSet<QString> &always, std::map<QString, Sums> &sums,
                int pointsDecimals)
{
    const QStringList &posted = postedColumns();
    // One column list has to serve every code, so a column is included as soon as any code moves
    // it.
    std::vector<bool> summed(std::size_t(posted.size()));
    for (const auto &[code, s] : sums)
        for (const auto *to : {&s.always, &s.member})
            for (const auto &[i, d] : *to)
                summed[std::size_t(i)] = true;
    // After the code come the flag to lock whatever the kind, the bit masks of columns moved for
    // any kind and for members, the two flags for the total, the flag for the points and the
    // purchase day. The pairs of deltas follow.
    QStringList columns{QStringLiteral("BM"), QStringLiteral("AL"), QStringLiteral("TA"), QStringLiteral("TM"), QStringLiteral("WA"),
                        QStringLiteral("WM"), QStringLiteral("SY"), QStringLiteral("ZR")};
    QStringList types{QStringLiteral("varchar"), QStringLiteral("integer"), QStringLiteral("integer"), QStringLiteral("integer"),
                      QStringLiteral("integer"), QStringLiteral("integer"), QStringLiteral("integer"), QStringLiteral("timestamp")};
    for (int i = 0; i < posted.size(); ++i)
        if (summed[std::size_t(i)]) {
            columns << QStringLiteral("A_") + posted[i] << QStringLiteral("M_") + posted[i];
            types << QStringLiteral("numeric") << QStringLiteral("numeric");
        }
    std::vector<QVariantList> values;
    for (const QString &code : codes) {
        const Sums &s = sums[code];
        // The masks tell a column that is not moved from one moved by zero. Without them a null in
        // an untouched column would be rewritten as 0 just because another code moves that column.
        int ta = 0, tm = 0;
        for (const auto &[i, d] : s.always)
            ta |= 1 << i;
        for (const auto &[i, d] : s.member)
            tm |= 1 << i;
        QVariantList &v = values.emplace_back();
        v << code << (always.contains(code) ? 1 : 0) << ta << tm << (s.totalAlways ? 1 : 0) << (s.totalMember ? 1 : 0)
          << (s.points ? 1 : 0) << c.toDb(s.day);
        for (int i = 0; i < posted.size(); ++i)
            if (summed[std::size_t(i)]) {
                const auto a = s.always.find(i), m = s.member.find(i);
                // A column this code does not move is filled with zeros, to keep all source rows
                // the same width.
                v << (a == s.always.end() ? 0.0 : a->second) << (m == s.member.end() ? 0.0 : m->second);
            }
    }
    const db::RowSource source = db::pgRowSource(QStringLiteral("S"), columns, types, values);
    // N: the summed columns moved; M: the total balance, the remaining
    // points and the purchase day the rules set from them.
    QStringList read, held, written, next, set, fits;
    // With precision 12 and scale 2 the condition becomes abs(value) < 10000000000. A row failing
    // it is not updated, comes back without written values, and so is written by writePartners.
    auto fit = [&](const QString &expr, const QString &column) {
        // A value past its column is left for the rules' own write to refuse, naming it.
        if (const db::ColumnSpec *spec = c.columnSpec(QStringLiteral("BM_WLDW"), column); spec && spec->precision > 0 && spec->scale >= 0)
            fits << QStringLiteral(" and abs(coalesce(%1,0))<1%2").arg(expr, QString(spec->precision - spec->scale, QLatin1Char('0')));
    };
    // These columns are assigned from the second stage below. They are kept out of the general
    // assignments because PostgreSQL refuses an update that sets one column twice.
    const QStringList derived{QStringLiteral("WLYE"), QStringLiteral("SYJF"), QStringLiteral("ZJXFRQ")};
    for (int i = 0; i < posted.size(); ++i) {
        const QString &p = posted[i];
        read << QStringLiteral("W.") + p;
        held << QStringLiteral("L.") + p;
        written << QStringLiteral("U.") + p;
        if (!summed[std::size_t(i)]) {
            next << QStringLiteral("L.") + p;
            continue;
        }
        // The member delta counts only for DWLX 3. A YUSYE of 50 with an unconditional delta of 20
        // and a member delta of -15 becomes 55 for a member and 70 for anyone else.
        next << QStringLiteral("case when (V.TA&%2)<>0 or ((V.TM&%2)<>0 and L.DWLX=3) then round(coalesce(L.%1,0)+V.A_%1+"
                               "case when L.DWLX=3 then V.M_%1 else 0 end,2) else L.%1 end as %1")
                    .arg(p)
                    .arg(1 << i);
        if (!derived.contains(p)) {
            set << p + QStringLiteral("=M.") + p;
            fit(QStringLiteral("M.") + p, p);
        }
    }
    set << QStringLiteral("WLYE=M.WLYE_") << QStringLiteral("SYJF=M.SYJF_") << QStringLiteral("ZJXFRQ=M.ZJXFRQ_");
    fit(QStringLiteral("M.WLYE_"), QStringLiteral("WLYE"));
    fit(QStringLiteral("M.SYJF_"), QStringLiteral("SYJF"));
    // V is the list of deltas, L locks and reads the old rows, N moves the summed columns, M
    // derives the total, points and day from the moved values, and U writes them. The final left
    // joins give a line for each code: no L.BM means the row was not held, and no U.BM means it
    // was held but not updated.
    const QString sql =
        QStringLiteral("with V as (select * from %1), "
                       "L as (select W.BM,W.MC,W.DWLX,W.SJ_FLAG,%2 from BM_WLDW W join V on W.BM=V.BM where W.DWLX=3 or V.AL=1 "
                       "order by W.BM for update of W), "
                       "N as (select L.BM,L.DWLX,V.WA,V.WM,V.SY,V.ZR,%3 from L join V on V.BM=L.BM), "
                       "M as (select N.*,"
                       "case when N.WA=1 or (N.WM=1 and N.DWLX=3) then round(coalesce(N.YINSYE,0)-coalesce(N.YUSYE,0)-"
                       "coalesce(N.YINFYE,0)+coalesce(N.YUFYE,0),2) else N.WLYE end as WLYE_,"
                       "case when N.SY=1 and N.DWLX=3 then round(coalesce(N.LJJF,0)-coalesce(N.DXJF,0),%8) else N.SYJF end as SYJF_,"
                       "case when N.ZR is not null and N.DWLX=3 then N.ZR else N.ZJXFRQ end as ZJXFRQ_ from N), "
                       "U as (update BM_WLDW set %4 from M where BM_WLDW.BM=M.BM%5 returning BM_WLDW.*) "
                       "select V.BM,L.BM,U.BM,exists(select 1 from BM_WLDW X where X.BM=V.BM),L.MC,L.DWLX,L.SJ_FLAG,%6,%7 "
                       "from V left join L on L.BM=V.BM left join U on U.BM=V.BM")
            .arg(source.sql, read.join(QLatin1Char(',')), next.join(QLatin1Char(',')), set.join(QLatin1Char(',')), fits.join(QString()),
                 held.join(QLatin1Char(',')), written.join(QLatin1Char(',')))
            .arg(pointsDecimals);
    Moved out;
    const std::size_t n = std::size_t(posted.size());
    // Seven leading values are followed by the 16 old columns from place 7 and the 16 written ones
    // from place 23, so the offsets depend on the length of postedColumns.
    c.forEachRow(sql, source.params, [&](const QStringList &, const std::vector<QVariant> &v) {
        const QString code = v[0].toString();
        if (v[3].toBool())
            out.present.insert(code);
        if (v[1].isNull())
            return;
        Locked l;
        l.name = v[4].toString();
        l.kind = v[5].toInt();
        l.autoLevel = v[6].toString().trimmed() == QLatin1String("T");
        for (std::size_t i = 0; i < n; ++i)
            l.values[i] = v[7 + i];
        out.rows.emplace(code, std::move(l));
        // A row left out by the fit conditions gets no entry here, which is how post knows that it
        // still has to be written.
        if (!v[2].isNull())
            out.written[code] = std::vector<QVariant>(v.begin() + std::ptrdiff_t(7 + n), v.begin() + std::ptrdiff_t(7 + 2 * n));
    });
    return out;
}

} // namespace

// Applies the queued steps as one unit. Any exception, from a refusal or from the database, leaves
// through runInTransaction and undoes what was written, including the rows the one statement has
// already moved.
void PartnerPostings::post(db::Connection &c, int pointsDecimals, Missing missing)
{
    if (m_steps.empty())
        return;
    db::runInTransaction(c, [&] {
        QStringList codes;
        QSet<QString> always; // partners whose balances move whatever their kind
        for (const Step &s : m_steps) {
            if (!codes.contains(s.partner))
                codes << s.partner;
            if (s.way != Way::Member)
                always.insert(s.partner);
        }
        // Sorted so that postings sharing partners take their locks in the same sequence.
        std::sort(codes.begin(), codes.end());
        std::map<QString, Locked> rows;
        // Not held and not a member, or gone: only a refusal needs to know which.
        std::optional<QSet<QString>> present;
        std::map<QString, std::vector<QVariant>> moved;
        // The steps summed by code, for the server kind's one statement.
        auto summed = [&] {
            // Has to follow the same arithmetic as the replay below; a change to one without the
            // other makes rows differ and be written a second time.
            std::map<QString, Sums> out;
            for (const Step &s : m_steps) {
                Sums &sum = out[s.partner];
                if (s.way == Way::Balance) {
                    sum.add(sum.always, s.column, s.delta);
                    sum.totalAlways = true;
                } else if (s.way == Way::Direct) {
                    sum.add(sum.always, s.column, balanceAmount(s.delta));
                } else {
                    const double sign = s.mode == 0 ? -1.0 : 1.0;
                    auto signedAmount = [&](double v) { return balanceAmount(sign * v); };
                    sum.add(sum.member, QStringLiteral("LJXF"), signedAmount(s.doc.YJS));
                    sum.add(sum.member, QStringLiteral("LJJF"), signedAmount(s.doc.BCJF));
                    sum.add(sum.member, QStringLiteral("DXJF"), signedAmount(s.doc.DXJF));
                    if (s.mode != 0)
                        sum.day = QDateTime(s.day, QTime(0, 0));
                    // A card payment of 30 in mode 1 gives CARD_XF +30, CARD_YE -30 and YUSYE -30,
                    // and the total rises by 30 because YUSYE is subtracted in it. Mode 0 turns
                    // all the signs round.
                    if (s.doc.CZJE > 0) {
                        const double czje = signedAmount(s.doc.CZJE);
                        sum.add(sum.member, QStringLiteral("CARD_XF"), czje);
                        sum.add(sum.member, QStringLiteral("CARD_YE"), -czje);
                        sum.add(sum.member, QStringLiteral("YUSYE"), -czje);
                        sum.totalMember = true;
                    }
                    sum.points = true;
                }
            }
            return out;
        };
        // A bill's few partners in one statement; a replayed batch's many are
        // locked by index and written by one bulk statement.
        if (c.kind() == db::Kind::PostgreSQL && std::size_t(codes.size()) <= db::kListedRows) {
            std::map<QString, Sums> sums = summed();
            Moved m = moveInOne(c, codes, always, sums, pointsDecimals);
            rows = std::move(m.rows);
            present = std::move(m.present);
            moved = std::move(m.written);
        } else {
            rows = lockPartners(c, codes, always);
            // Codes in always are read whatever their kind, so one that did not come back is
            // missing. The others may just be no members, which takes a second look.
            if (missing == Missing::Refuse) {
                QStringList unheld;
                for (const QString &code : codes)
                    if (!rows.count(code) && !always.contains(code))
                        unheld << code;
                if (!unheld.isEmpty())
                    present = existing(c, unheld);
            }
        }
        std::optional<std::vector<Level>> levels;
        // Replayed step by step rather than by sums, because a refusal depends on the balance
        // reached at that step.
        for (const Step &s : m_steps) {
            const auto it = rows.find(s.partner);
            if (it == rows.end()) {
                // A partner that exists but was not held is no member and has only member steps,
                // so it is passed over without a refusal.
                const bool gone = always.contains(s.partner) || !present || !present->contains(s.partner);
                if (missing == Missing::Refuse && gone)
                    throw PostingRefused(missingPartnerText(s.partner));
                continue;
            }
            Locked &l = it->second;
            if (s.way == Way::Balance) {
                l.add(s.column, s.delta);
                l.recomputeTotal();
                continue;
            }
            if (s.way == Way::Direct) {
                // The total is left alone here, so a later balance step takes this change into it
                // while an earlier one does not.
                l.add(s.column, balanceAmount(s.delta));
                continue;
            }
            if (l.kind != 3)
                continue; // not a member: nothing to post
            const MemberDocument &doc = s.doc;
            const double sign = s.mode == 0 ? -1.0 : 1.0;
            auto signedAmount = [&](double v) { return balanceAmount(sign * v); };
            l.add(QStringLiteral("LJXF"), signedAmount(doc.YJS));
            l.add(QStringLiteral("LJJF"), signedAmount(doc.BCJF));
            l.add(QStringLiteral("DXJF"), signedAmount(doc.DXJF));
            if (s.mode != 0)
                l.set(QStringLiteral("ZJXFRQ"), c.toDb(QDateTime(s.day, QTime(0, 0))));
            if (doc.CZJE > 0) {
                const double czje = signedAmount(doc.CZJE);
                l.add(QStringLiteral("CARD_XF"), czje);
                l.add(QStringLiteral("CARD_YE"), -czje);
                l.add(QStringLiteral("YUSYE"), -czje);
                l.recomputeTotal();
            }
            const QString who = l.name + QLatin1Char('(') + s.partner + QLatin1Char(')');
            const double ljjf = l.number(QStringLiteral("LJJF"));
            // Computed after this document's points are in. With LJJF 100 and DXJF 80, a document
            // that earns 10 and redeems 40 leaves 110 - 120 = -10 and is refused.
            const double syjf = text::roundHalfAway(ljjf - l.number(QStringLiteral("DXJF")), pointsDecimals);
            if (doc.DXJF > 0 && syjf < 0)
                throw PostingRefused(who + QStringLiteral("没有足够的[剩余积分]兑现！"));
            // Checked for mode 1 alone; the other modes may leave the card below zero.
            if (s.mode == 1 && doc.CZJE > 0 && l.number(QStringLiteral("CARD_YE")) < 0)
                throw PostingRefused(who + QStringLiteral("的卡中没有足够的金额支付！"));
            l.set(QStringLiteral("SYJF"), syjf);
            if (!l.autoLevel)
                continue;
            // Read when the first member with automatic level turns up and kept for the rest of
            // this posting.
            if (!levels) {
                levels.emplace();
                db::Rows r = c.query(QStringLiteral("select BM,JG,ZK,SX,XX from BM_HYJB"));
                while (r.next())
                    levels->push_back({r.value(0), r.value(1), r.value(2), r.value(3).toDouble(), r.value(4).toDouble(),
                                       !r.value(3).isNull() && !r.value(4).isNull()});
            }
            // The level goes by the points ever collected, not by those remaining, so redeeming
            // points does not lower it.
            if (const Level *level = levelFor(*levels, ljjf)) {
                l.set(QStringLiteral("HYJB"), level->code);
                l.set(QStringLiteral("SYJG"), level->price);
                l.set(QStringLiteral("SYZK"), level->discount);
            }
        }
        // What the statement wrote and the rules make of the steps agree but
        // for a level or an order the sums cannot follow: those rows, and
        // every row the statement did not move, are written as the rules say.
        std::set<QString> due;
        for (auto &[code, l] : rows) {
            // After the plain locking read moved is empty, so each row counts as due;
            // writePartners then skips those without a changed column.
            const auto it = moved.find(code);
            if (it == moved.end()) {
                due.insert(code);
                continue;
            }
            for (int i = 0; i < postedColumns().size(); ++i)
                if (!db::sameValue(it->second[std::size_t(i)], l.value(i))) {
                    // Sets the value to itself to raise its change bit, so that writePartners
                    // includes the column. For example, YINSYE and WLYE are 100; a balance step
                    // adds 10 to YINSYE, then a direct step adds 5 to YUSYE. The replay keeps WLYE
                    // at 110, the statement made it 105, and 110 is written.
                    l.set(postedColumns()[i], l.value(i));
                    due.insert(code);
                }
        }
        writePartners(c, rows, [&](const QString &code) { return due.count(code) > 0; });
    });
    // Reached only when the transaction's work ended without an exception; after a refusal the
    // steps are still queued.
    m_steps.clear();
}

} // namespace core
