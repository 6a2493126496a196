/*
 * Builds a report's result table in memory and prepares it for display. A caller declares the
 * fields and the key, then runs one or more query passes; each fetched row is matched to a table
 * row by key and its sums are merged in. closeResult then derives the net and margin columns and
 * appends the totals row, and orderByKey or rankBy sets the shown order. Rows themselves stay
 * where they were appended: sorting changes only a list of row numbers, so row indexes held by the
 * key map stay valid until rows are removed.
 */
#include "ReportRules.h"

#include "core/RightsCheck.h"
#include "platform/db/Connection.h"
#include "platform/text/Decimal.h"

#include <algorithm>
#include <numeric>

namespace business {

namespace {

// closeResult writes 1 here on detail rows and 0 on the totals row. Both orderings compare it
// first, which brings the totals row to the top.
const QString kSort = QStringLiteral("Sort");
const QString kRank = QStringLiteral("IsMC");

// Goes by the stored type, not the content: a text holding digits is not numeric and is compared
// and keyed as text.
bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Empty cells sort first, numbers by value, texts as texts.
int compareCells(const QVariant &a, const QVariant &b)
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // Both sides must be numbers for a comparison by value. A number against a text falls through
    // to the text comparison, where 10 comes before "9".
    if (isNumeric(a) && isNumeric(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(a.toString(), b.toString());
}

} // namespace

// Replaces the layout and drops all rows, since their cell vectors were sized for the old fields.
// The key name survives and is resolved again here, so setKey may be called before or after.
void ReportTable::setFields(std::vector<ReportField> fields)
{
    m_fields = std::move(fields);
    m_fieldIndex.clear();
    for (int i = 0; i < int(m_fields.size()); ++i) {
        // As written and upper-cased: most callers write the name as declared.
        m_fieldIndex.insert(m_fields[std::size_t(i)].name, i);
        m_fieldIndex.insert(m_fields[std::size_t(i)].name.toUpper(), i);
    }
    m_keyColumn = fieldIndex(m_key);
    clear();
}

// The pointer goes into the field vector and is invalid after the next setFields. An unknown name
// gives nullptr.
ReportField *ReportTable::field(const QString &name)
{
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : &m_fields[std::size_t(i)];
}

// Tries the exact spelling first, then the upper-cased one, which makes names case-insensitive.
// Returns -1 for an unknown field; the callers test for that.
int ReportTable::fieldIndex(const QString &name) const
{
    const auto it = m_fieldIndex.constFind(name);
    return it != m_fieldIndex.constEnd() ? it.value() : m_fieldIndex.value(name.toUpper(), -1);
}

// Rebuilds the key map from the present rows. When several rows share a key, the last one is the
// row findKey returns.
void ReportTable::setKey(const QString &field)
{
    m_key = field;
    m_keyColumn = fieldIndex(field);
    m_keyRows.clear();
    if (m_keyColumn >= 0)
        for (int r = 0; r < rowCount(); ++r)
            m_keyRows.insert(keyText(value(r, m_keyColumn)), r);
}

void ReportTable::clear()
{
    m_rows.clear();
    m_keyRows.clear();
    m_order.clear();
}

// Every cell starts null and the row goes last in the shown order. It is not findable by key until
// setValue fills its key cell.
int ReportTable::appendRow()
{
    m_rows.emplace_back(m_fields.size());
    const int r = rowCount() - 1;
    m_order.push_back(r);
    return r;
}

QVariant ReportTable::value(int row, const QString &field) const
{
    const int i = fieldIndex(field);
    return i < 0 ? QVariant() : value(row, i);
}

void ReportTable::setValue(int row, const QString &field, const QVariant &v)
{
    setValue(row, fieldIndex(field), v);
}

// An unknown field (-1) is ignored, so callers may write columns that a report does not declare. A
// row out of range throws from at().
void ReportTable::setValue(int row, int i, const QVariant &v)
{
    if (i < 0)
        return;
    QVariant &cell = m_rows.at(std::size_t(row)).at(std::size_t(i));
    // The key map must follow the cell: the old key's entry goes before the new one is added,
    // while the cell still holds the old value.
    if (i == m_keyColumn) {
        m_keyRows.remove(keyText(cell));
        m_keyRows.insert(keyText(v), row);
    }
    cell = v;
}

// The predicate is called with the old row numbers, in ascending order. Rows already kept have
// been moved out by then, so it may read the row it is asked about but not earlier ones.
void ReportTable::keepRows(const std::function<bool(int)> &keep)
{
    // Maps old row numbers to new ones, -1 for dropped rows. With rows 0, 1, 2 and row 1 dropped
    // it holds 0, -1, 1, and a shown order of 2, 1, 0 becomes 1, 0.
    std::vector<int> newIndex(m_rows.size(), -1);
    std::vector<std::vector<QVariant>> kept;
    for (int r = 0; r < rowCount(); ++r)
        if (keep(r)) {
            newIndex[std::size_t(r)] = int(kept.size());
            kept.push_back(std::move(m_rows[std::size_t(r)]));
        }
    m_rows = std::move(kept);
    std::vector<int> order;
    for (int r : m_order)
        if (newIndex[std::size_t(r)] >= 0)
            order.push_back(newIndex[std::size_t(r)]);
    m_order = std::move(order);
    // Row numbers have shifted, so the key map is rebuilt from the kept rows.
    setKey(m_key);
}

double ReportTable::number(int row, const QString &field) const
{
    const QVariant v = value(row, field);
    return v.isNull() ? 0.0 : v.toDouble();
}

// Sums are kept to six places, so binary noise of the database's sums
// (SQLite adds its REAL values) never reaches the shown or printed cells.
void ReportTable::add(int row, const QString &field, double delta)
{
    add(row, fieldIndex(field), delta);
}

void ReportTable::add(int row, int field, double delta)
{
    if (field < 0)
        return;
    // A key cell has to go through setValue, which keeps the key map in step; the direct write
    // below would bypass it.
    if (field == m_keyColumn) {
        const QVariant v = value(row, field);
        setValue(row, field, text::roundHalfAway((v.isNull() ? 0.0 : v.toDouble()) + delta, 6));
        return;
    }
    // In place: a result of a hundred thousand rows takes millions of sums.
    QVariant &cell = m_rows.at(std::size_t(row)).at(std::size_t(field));
    cell.setValue(text::roundHalfAway((cell.isNull() ? 0.0 : cell.toDouble()) + delta, 6));
}

int ReportTable::findKey(const QVariant &key) const
{
    return m_keyRows.value(keyText(key), -1);
}

// Gives whole numbers one spelling whatever their type, so a key read as Int 12 in one pass
// matches Double 12.0 from another.
QString ReportTable::keyText(const QVariant &v)
{
    if (isNumeric(v))
        return QString::number(v.toLongLong());
    return v.toString();
}

SqlCondition dateRange(const QString &column, const QDate &from, const QDate &to)
{
    // The column name is pasted into the SQL text, while the two dates are bound. For 1 to 31
    // March the bounds are 1 March and 1 April.
    return {QStringLiteral(" and %1 >= ? and %1 < ?").arg(column), {from, to.addDays(1)}};
}

SqlCondition deptCondition(db::Connection &c, const QString &column, const QString &chosen, const QString &loginName,
                           const QString &deptRights)
{
    SqlCondition out;
    if (!chosen.isEmpty() && chosen != QLatin1String("%")) {
        out.text = QStringLiteral(" and ") + c.dialect().likeClause(column);
        // The code is escaped before the wildcard is appended, so only the final % acts as a
        // wildcard.
        out.params << db::Dialect::escapeLike(chosen) + QLatin1Char('%');
    }
    // Added even when no department was chosen: the choice can only narrow what the rights filter
    // lets through.
    out.text += core::deptFilter(column, QStringLiteral("and"), loginName, deptRights);
    return out;
}

SqlCondition categoryCondition(db::Connection &c, const QString &column, const QString &chosen)
{
    if (chosen.isEmpty() || chosen == QLatin1String("%"))
        return {};
    return {QStringLiteral(" and ") + c.dialect().likeClause(column), {db::Dialect::escapeLike(chosen) + QLatin1Char('%')}};
}

// Merges one query into the table, row by row. Each key is looked up by the cursor first and by
// the key map after it; passes build on each other, so a later pass can subtract from what an
// earlier one added.
void runPass(db::Connection &c, ReportTable &t, const Pass &p)
{
    // Fields resolved once: a pass may bring a hundred thousand rows.
    struct Target {
        int field, column;
        Move move;
        bool text;
    };
    auto resolve = [&](const std::vector<PassColumn> &cols) {
        std::vector<Target> out;
        for (const PassColumn &m : cols) {
            // Fields the table lacks are dropped here, so one pass definition can serve reports
            // with different columns.
            const int f = t.fieldIndex(m.field);
            if (f >= 0)
                out.push_back({f, m.column, m.move, t.fields().at(std::size_t(f)).kind == FieldKind::Text});
        }
        return out;
    };
    const std::vector<Target> newRow = resolve(p.newRow), values = resolve(p.values);
    // A grouped pass most often brings its keys in order, and the rows of
    // earlier passes stand in that order too: a cursor walking both finds
    // them without the key map's scattered reads. The sorted leading rows:
    const int keyField = t.fieldIndex(t.key());
    int sortedEnd = 0;
    if (keyField >= 0) {
        QString last;
        // Counts the leading rows whose keys are texts in strictly ascending order. A null, a
        // number, a repeated or a smaller key ends the run; rows beyond it are found through the
        // key map.
        for (; sortedEnd < t.rowCount(); ++sortedEnd) {
            const QVariant v = t.value(sortedEnd, keyField);
            if (v.typeId() != QMetaType::QString || (sortedEnd > 0 && v.toString() <= last))
                break;
            last = v.toString();
        }
    }
    int cursor = 0;
    QString previous;
    db::Rows rows = c.query(p.sql, p.params);
    while (rows.next()) {
        const QVariant key = rows.value(p.keyColumn);
        int r = -1;
        // With table keys A, C, E and query keys B, C, the cursor stops at C for B, finds no match
        // and leaves B to the key map; the next key C then matches at once. The cursor never moves
        // back, so it works only while the query's keys do not descend.
        if (sortedEnd > 0 && key.typeId() == QMetaType::QString) {
            const QString k = key.toString();
            if (k < previous) {
                sortedEnd = 0; // not in order: the key map alone
            } else {
                previous = k;
                while (cursor < sortedEnd && t.value(cursor, keyField).toString() < k)
                    ++cursor;
                if (cursor < sortedEnd && t.value(cursor, keyField).toString() == k)
                    r = cursor;
            }
        }
        if (r < 0)
            r = t.findKey(key);
        if (r < 0) {
            if (p.onlyExisting)
                continue;
            // Writing the key field through newRow is what enters the row in the key map. Without
            // it, a later query row with the same key would append another row. The value columns
            // below are then applied to the new row as well.
            r = t.appendRow();
            for (const Target &n : newRow)
                t.setValue(r, n.field, rows.value(n.column));
        }
        for (const Target &m : values) {
            const QVariant v = rows.value(m.column);
            // Texts are stored as they come, null included. A number field with Set takes the path
            // below instead, where null is written as 0 even if nullsUntouched is on.
            if (m.move == Move::Set && m.text) {
                t.setValue(r, m.field, v);
                continue;
            }
            // Nothing to add: only an empty cell changes, to 0.
            if (v.isNull() && m.move != Move::Set && (p.nullsUntouched || !t.value(r, m.field).isNull()))
                continue;
            // Rounded on the way in, so Set stores the same six places that add keeps.
            const double x = v.isNull() ? 0.0 : text::roundHalfAway(v.toDouble(), 6);
            switch (m.move) {
            case Move::Set:
                t.setValue(r, m.field, x);
                break;
            case Move::Add:
                t.add(r, m.field, x);
                break;
            case Move::Subtract:
                t.add(r, m.field, -x);
                break;
            }
        }
    }
}

ReportField textField(const char *name, const char *label, int width, bool visible)
{
    return {QString::fromLatin1(name), QString::fromUtf8(label), FieldKind::Text, width, visible, false};
}

ReportField numberField(const char *name, const char *label, int width, bool visible)
{
    return {QString::fromLatin1(name), QString::fromUtf8(label), FieldKind::Number, width, visible, false};
}

std::vector<ReportField> goodsFields(const QStringList &attrCaptions, int codeWidth, int nameWidth)
{
    std::vector<ReportField> f{textField("SPBM", "商品编码", codeWidth), textField("SPMC", "商品名称", nameWidth)};
    // The numbered default caption is used only when the list is too short; an empty caption in
    // the list stays empty.
    for (int i = 0; i < 3; ++i)
        f.push_back({QStringLiteral("SX0%1").arg(i + 1), attrCaptions.value(i, QStringLiteral("属性%1").arg(i + 1)),
                     FieldKind::Text, 15, true, false});
    f.push_back(textField("JLDW", "单位", 4));
    return f;
}

// The query must select these six columns side by side in this order: with first = 2, SPBM is read
// from column 2 and JLDW from column 7.
std::vector<PassColumn> goodsNewRow(int first)
{
    std::vector<PassColumn> out;
    for (const char *f : {"SPBM", "SPMC", "SX01", "SX02", "SX03", "JLDW"})
        out.push_back({QString::fromLatin1(f), first++, Move::Set});
    return out;
}

// Columns are numbered by position in the list: with firstColumn 6, the second entry reads column
// 7. A select column in between cannot be left out.
std::vector<PassColumn> passColumns(std::initializer_list<std::pair<const char *, Move>> fields, int firstColumn)
{
    std::vector<PassColumn> out;
    int c = firstColumn;
    for (const auto &[f, m] : fields)
        out.push_back({QString::fromLatin1(f), c++, m});
    return out;
}

std::optional<double> marginRate(double margin, double netAmount)
{
    // Written as a negation so that NaN also gives no rate. A margin of 25 on a net amount of 200
    // gives 12.5.
    if (!(netAmount > 0))
        return std::nullopt;
    return text::roundHalfAway(margin / netAmount * 100.0, 2);
}

// Call it once, after the last pass: a totals row already in the table would be counted as a
// detail row by a second call.
int closeResult(ReportTable &t, const Closing &c)
{
    std::vector<double> totals(std::size_t(c.summed.size()), 0.0);
    const bool hasSort = c.sortField && t.hasField(kSort);
    // Taken before the totals row is appended, which keeps that row out of the loop.
    const int details = t.rowCount();
    // Resolved once: a result may hold a hundred thousand rows.
    std::vector<int> summed;
    for (const QString &f : c.summed)
        summed.push_back(t.fieldIndex(f));
    for (int r = 0; r < details; ++r) {
        // Comes first, because the sums and the margin rate below read these net cells.
        if (c.netColumns) {
            t.setValue(r, QStringLiteral("SXSL"),
                       text::roundHalfAway(t.number(r, QStringLiteral("XSSL")) - t.number(r, QStringLiteral("THSL")), 6));
            t.setValue(r, QStringLiteral("SXJE"),
                       text::roundHalfAway(t.number(r, QStringLiteral("XSJE")) - t.number(r, QStringLiteral("THJE")), 6));
        }
        for (std::size_t i = 0; i < summed.size(); ++i) {
            if (summed[i] < 0)
                continue;
            const QVariant cell = t.value(r, summed[i]);
            const double v = cell.isNull() ? 0.0 : cell.toDouble();
            totals[i] += v;
            // An exact test is enough for cells built by add, which rounds at each step: 0.1 plus
            // 0.2 minus 0.3 ends at 0, without a binary remainder. An emptied cell still reads as
            // 0 through number().
            if (v == 0.0 && c.clearZeros && !cell.isNull())
                t.setValue(r, summed[i], QVariant());
        }
        if (c.marginRate) {
            const auto rate = marginRate(t.number(r, QStringLiteral("XSML")), t.number(r, QStringLiteral("SXJE")));
            t.setValue(r, QStringLiteral("XSMLL"), rate ? QVariant(*rate) : QVariant());
        }
        if (hasSort)
            t.setValue(r, kSort, 1);
    }
    if (!c.totalsRow)
        return -1;
    const int total = t.appendRow();
    t.setValue(total, c.totalsField, c.totalsLabel);
    // A sum of 0 leaves its totals cell empty, whether or not clearZeros is set.
    for (int i = 0; i < c.summed.size(); ++i)
        if (totals[std::size_t(i)] != 0.0)
            t.setValue(total, c.summed[i], text::roundHalfAway(totals[std::size_t(i)], 6));
    // The rate comes from the summed margin and net amount, not from the rows' rates. Both XSML
    // and SXJE must therefore be among the summed fields, or the total has no rate.
    if (c.marginRate) {
        const auto rate = marginRate(t.number(total, QStringLiteral("XSML")), t.number(total, QStringLiteral("SXJE")));
        t.setValue(total, QStringLiteral("XSMLL"), rate ? QVariant(*rate) : QVariant());
    }
    if (hasSort)
        t.setValue(total, kSort, 0);
    return total;
}

// Rows equal in Sort and key keep their table order. Without a key field only Sort decides, and
// without either the table order stands.
void orderByKey(ReportTable &t)
{
    const std::size_t n = std::size_t(t.rowCount());
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    const int sort = t.fieldIndex(kSort);
    const int key = t.fieldIndex(t.key());
    // The cells read once; text keys (the usual case) compared as texts.
    std::vector<QVariant> sorts(sort >= 0 ? n : 0), keys(n);
    // One non-null key that is not a text switches all comparisons to compareCells, so numeric
    // keys sort by value.
    bool allText = true;
    for (std::size_t r = 0; r < n; ++r) {
        if (sort >= 0)
            sorts[r] = t.value(int(r), sort);
        if (key >= 0) {
            QVariant &k = keys[r];
            k = t.value(int(r), key);
            allText = allText && (k.isNull() || k.typeId() == QMetaType::QString);
        }
    }
    std::vector<QString> texts;
    if (allText) {
        texts.resize(n);
        for (std::size_t r = 0; r < n; ++r)
            texts[r] = keys[r].toString();
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (sort >= 0) {
            const int s = compareCells(sorts[std::size_t(a)], sorts[std::size_t(b)]);
            if (s != 0)
                return s < 0;
        }
        if (key < 0)
            return false;
        if (allText) {
            const QVariant &x = keys[std::size_t(a)], &y = keys[std::size_t(b)];
            if (x.isNull() || y.isNull())
                return x.isNull() && !y.isNull();
            return QString::compare(texts[std::size_t(a)], texts[std::size_t(b)]) < 0;
        }
        return compareCells(keys[std::size_t(a)], keys[std::size_t(b)]) < 0;
    });
    t.setOrder(std::move(order));
}

void rankBy(ReportTable &t, const QString &field)
{
    const int f = t.fieldIndex(field);
    // An unknown field falls back to key order too. IsMC is not written on this path.
    if (f < 0 || field.compare(t.key(), Qt::CaseInsensitive) == 0) {
        orderByKey(t);
        return;
    }
    const int sort = t.fieldIndex(kSort);
    const int key = t.fieldIndex(t.key());
    std::vector<int> order(std::size_t(t.rowCount()));
    std::iota(order.begin(), order.end(), 0);
    // Ascending by value; equal values with the higher key first, so that
    // counting from the end gives ties their ranks in key order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (sort >= 0) {
            const int s = compareCells(t.value(a, sort), t.value(b, sort));
            if (s != 0)
                return s < 0;
        }
        const int v = compareCells(t.value(a, f), t.value(b, f));
        if (v != 0)
            return v < 0;
        return key >= 0 && compareCells(t.value(a, key), t.value(b, key)) > 0;
    });
    // For A 5, B 8, C 5 the sorted order is C, A, B; counting from the end gives B 1, A 2, C 3.
    int counter = 0;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        ++counter;
        // Rows whose Sort is not 1 get no rank. They sort before the details, so they are reached
        // last and leave no gap in the numbering.
        if (sort < 0 || t.value(*it, sort).toInt() == 1)
            t.setValue(*it, kRank, counter);
    }
    // The table must declare IsMC for any ranking by a field other than the key, since the
    // comparison below reads this column.
    const int rank = t.fieldIndex(kRank);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const bool da = sort < 0 || t.value(a, sort).toInt() == 1, db = sort < 0 || t.value(b, sort).toInt() == 1;
        // Rows that are not details go first, then the details by ascending rank.
        if (da != db)
            return !da;
        return compareCells(t.value(a, rank), t.value(b, rank)) < 0;
    });
    t.setOrder(std::move(order));
}

QString hourLabel(int hour)
{
    // Padding and then cutting to two characters gives one-digit hours the same length as
    // two-digit ones.
    return (QString::number(hour) + QStringLiteral("  ")).left(2) + QStringLiteral("点");
}

} // namespace business
