/*
 * Turns what an operator enters in a condition dialog into SQL conditions with bound values, and
 * keeps those conditions per operator and report. Items come from loadItems; buildRows turns one
 * item plus its input into rows holding both the value to bind and a readable fragment;
 * conditionOf joins the rows into text with placeholders and a parallel list of values.
 * saveConditions stores only the shown texts, so loadSaved has to work out each bound value again
 * by the item's type, and must mirror buildRows. Column names are the one stored part that goes
 * into SQL as text, which is why isDictionaryColumn is asked in building, joining and loading
 * alike.
 */
#include "CX_TJRules.h"

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

#include <QRegularExpression>

namespace queries {

namespace {

// Doubles inner quotes so that unquoted can restore the text: O'Neil becomes 'O''Neil' and comes
// back as O'Neil. The result serves the display fragment, not the SQL that conditionOf returns.
QString quoted(const QString &v)
{
    QString s = v;
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The value between the first and the last quote of a fragment shown.
QString unquoted(const QString &fragment)
{
    // Taking the outermost quotes keeps doubled ones inside the value. With no quote, or just one,
    // b <= a holds and the result is empty.
    const int a = fragment.indexOf(QLatin1Char('\'')), b = fragment.lastIndexOf(QLatin1Char('\''));
    if (a < 0 || b <= a)
        return {};
    return fragment.mid(a + 1, b - a - 1).replace(QStringLiteral("''"), QStringLiteral("'"));
}

// Finds an item by caption; the first match wins when captions repeat. The pointer refers into the
// caller's vector, so it is good only while that vector stays unchanged.
const ConditionItem *itemOf(const std::vector<ConditionItem> &items, const QString &xm)
{
    for (const ConditionItem &i : items)
        if (i.xm == xm)
            return &i;
    return nullptr;
}

// The fragment of a row with its placeholder.
QString fragment(db::Connection &c, const ConditionItem &item, const QString &fh)
{
    // Both pattern operators share one clause from the dialect. Whether the match is "begins with"
    // or "contains" lies in the % signs of the bound value, not here.
    if (fh == QStringLiteral("属于") || fh == QStringLiteral("包含"))
        return c.dialect().likeClause(item.zd);
    if (fh == QLatin1String(">="))
        return item.zd + QStringLiteral(" >= ?");
    // Goes with the addDays(1) in buildRows and loadSaved: an end date of 2024-03-31 is bound as
    // 2024-04-01 and compared with <, so every time on the 31st is included. Changing one side
    // alone shifts the range by a day.
    if (fh == QLatin1String("<="))
        return item.zd + QStringLiteral(" < ?"); // up to the end of the last day
    if (fh == QLatin1String("<") || fh == QLatin1String(">"))
        return item.zd + QLatin1Char(' ') + fh + QStringLiteral(" ?");
    return item.zd + QStringLiteral(" = ?");
}

} // namespace

bool isDictionaryColumn(db::Connection &c, const QString &zd)
{
    // Group 1 is the column without its alias, so "Z.BMBM" is looked up as BMBM. The alias, at
    // most ten characters, is checked for its shape only.
    static const QRegularExpression shape(QStringLiteral("^(?:[A-Za-z][A-Za-z0-9_]{0,9}\\.)?([A-Za-z_][A-Za-z0-9_]*)$"));
    const QRegularExpressionMatch m = shape.match(zd);
    if (!m.hasMatch())
        return false;
    // The query runs only for names that passed the pattern. Upper-casing both sides makes the
    // lookup independent of case.
    return c.scalar(QStringLiteral("select count(*) from GG_TB_MX where upper(MC)=?"), {m.captured(1).toUpper()}).toInt() > 0;
}

// Has two modes: without a dataset it returns the stored items of the report code; with one it
// returns at most one item per dataset column, in column order, taken from the PUBLIC items
// whatever the report code is.
std::vector<ConditionItem> loadItems(db::Connection &c, const QString &reportCode, const db::Dataset *fields, const QStringList &labels)
{
    auto read = [&](const QString &code) {
        std::vector<ConditionItem> out;
        db::Rows r = c.query(QStringLiteral("select XM,LX,Z1,Z2,ZD from GG_CXXM where BB=? order by XH"), {code});
        while (r.next())
            out.push_back({r.text(QStringLiteral("XM")), r.text(QStringLiteral("LX")), r.text(QStringLiteral("Z1")),
                           r.text(QStringLiteral("Z2")), r.text(QStringLiteral("ZD"))});
        return out;
    };
    const QString code = reportCode.isEmpty() ? QStringLiteral("PUBLIC") : reportCode;
    if (!fields)
        return read(code);
    // Items for the caller's columns from the shared ones whose caption holds the column's title.
    const std::vector<ConditionItem> shared = read(QStringLiteral("PUBLIC"));
    std::vector<ConditionItem> out;
    for (int i = 0; i < fields->columnCount(); ++i) {
        // A column beyond the end of labels falls back to its own name, while a label that is
        // present but empty leaves the column out.
        const QString label = labels.value(i, fields->columnName(i));
        if (label.isEmpty() || label == QStringLiteral("单位"))
            continue;
        for (const ConditionItem &s : shared)
            if (s.xm.contains(label)) {
                // The item takes the column's label as caption but the shared item's type and
                // lists. The shared column wins if it has one; otherwise the dataset's column name
                // is tested. The break after it lets the first match in XH order decide.
                out.push_back({label, s.lx, s.z1, s.z2, s.zd.isEmpty() ? fields->columnName(i) : s.zd});
                break;
            }
    }
    return out;
}

std::vector<std::pair<QString, QString>> valueList(const QString &z2)
{
    std::vector<std::pair<QString, QString>> out;
    const QStringList parts = z2.split(QLatin1Char(';'));
    for (int i = 0; i + 1 < parts.size(); ++i) { // the part after the last ';' has none
        // Only the first dash separates, so "03-A-B" gives the code "03" and the name "A-B". A
        // part without a dash is skipped.
        const int dash = parts[i].indexOf(QLatin1Char('-'));
        if (dash < 0)
            continue;
        out.emplace_back(parts[i].left(dash), parts[i].mid(dash + 1));
    }
    return out;
}

// Each row carries three forms of the input: z1 as shown, value as bound, and display as a
// readable fragment. loadSaved reads z1 or display back by type, so a change to their format here
// must be made there too.
std::vector<ConditionRow> buildRows(db::Connection &c, const ConditionItem &item, const QString &code, const QString &name,
                                    const QString &op, const QDate &from, const QDate &to)
{
    if (!isDictionaryColumn(c, item.zd))
        return {};
    const QString &lx = item.lx;
    if (lx == QLatin1String("date")) {
        if (!from.isValid() || !to.isValid())
            return {};
        const QString a = from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
        const QString b = to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
        // A date range becomes two rows with the same caption. The second shows 23:59:59 of the
        // last day but binds the next day, matching the "< ?" that fragment writes for "<=".
        return {{item.xm, QStringLiteral(">="), a, from, item.zd + QStringLiteral(" >= ") + quoted(a)},
                {item.xm, QStringLiteral("<="), b, to.addDays(1), item.zd + QStringLiteral(" <= ") + quoted(b)}};
    }
    if (code.trimmed().isEmpty())
        return {};
    if (lx == QLatin1String("numeric")) {
        bool ok = false;
        // The text must parse as a whole number or decimal, otherwise no row is built. The parsed
        // double is bound, while the typed text is kept for display.
        const double v = code.toDouble(&ok);
        if (!ok)
            return {};
        const QString fh = op.isEmpty() ? QStringLiteral("=") : op;
        return {{item.xm, fh, code, v, item.zd + fh + code}};
    }
    if (lx == QLatin1String("string"))
        return {{item.xm, QStringLiteral("包含"), code, db::Dialect::containsPattern(code),
                 item.zd + QStringLiteral(" like ") + quoted(QLatin1Char('%') + code + QLatin1Char('%'))}};
    // A prefix match: code "01" is bound as "01%" and so also finds "0101". The bound code is
    // escaped but the displayed one is not, because loadSaved takes the code from the display text
    // and escapes it again.
    if (lx == QLatin1String("Lookup4"))
        return {{item.xm, QStringLiteral("属于"), name.trimmed(), db::Dialect::escapeLike(code) + QLatin1Char('%'),
                 item.zd + QStringLiteral(" like ") + quoted(code + QLatin1Char('%'))}};
    // Lookup3 compares the column with the shown name; the remaining types compare it with the
    // code. In both cases the row shows the name.
    const QString compared = lx == QLatin1String("Lookup3") ? name.trimmed() : code;
    return {{item.xm, QStringLiteral("="), name.trimmed(), compared, item.zd + QStringLiteral(" = ") + quoted(compared)}};
}

BuiltCondition conditionOf(db::Connection &c, const std::vector<ConditionItem> &items, const std::vector<ConditionRow> &rows)
{
    BuiltCondition out;
    QStringList parts;
    for (const ConditionRow &r : rows) {
        const ConditionItem *item = itemOf(items, r.xm);
        // The column is checked again since its name is about to be joined into the SQL text.
        if (!item || !isDictionaryColumn(c, item->zd))
            continue;
        // Fragment and value are added together or skipped together; the placeholders are
        // positional, so a row that added just one of them would shift the values after it.
        parts << fragment(c, *item, r.fh);
        out.params << r.value;
    }
    out.text = parts.join(QStringLiteral(" and "));
    return out;
}

std::vector<ConditionRow> loadSaved(db::Connection &c, const std::vector<ConditionItem> &items, const QString &operatorCode,
                                    const QString &reportCode)
{
    std::vector<ConditionRow> stored, out;
    {
        // The rows are collected in a block of their own, so this result is gone before the loop
        // below sends its dictionary queries on the same connection.
        db::Rows r = c.query(QStringLiteral("select XM,FH,Z1,Z2 from GG_CXTJ where CZYBM=? and BB=? order by XH"), {operatorCode, reportCode});
        while (r.next())
            stored.push_back({r.text(QStringLiteral("XM")), r.text(QStringLiteral("FH")), r.text(QStringLiteral("Z1")), {},
                              r.text(QStringLiteral("Z2"))});
    }
    for (ConditionRow row : stored) {
        const ConditionItem *item = itemOf(items, row.xm);
        if (!item || !isDictionaryColumn(c, item->zd))
            continue;
        const QString &lx = item->lx;
        if (lx == QLatin1String("date")) {
            // The first ten characters drop the time: "2024-03-31 23:59:59" gives 2024-03-31, and
            // a "<=" row then gets the extra day as in buildRows.
            const QDate d = QDate::fromString(row.z1.left(10), QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid())
                continue;
            row.value = row.fh == QLatin1String("<=") ? d.addDays(1) : d;
        } else if (lx == QLatin1String("numeric")) {
            bool ok = false;
            row.value = row.z1.toDouble(&ok);
            if (!ok)
                continue;
        } else if (lx == QLatin1String("string")) {
            row.value = db::Dialect::containsPattern(row.z1);
        } else if (lx == QLatin1String("Lookup4")) {
            // The code survives only in the display fragment, as z1 holds the name. A fragment
            // that no longer ends in %, for instance one cut before its closing quote, drops the
            // row.
            QString code = unquoted(row.display);
            if (!code.endsWith(QLatin1Char('%')))
                continue;
            code.chop(1);
            row.value = db::Dialect::escapeLike(code) + QLatin1Char('%');
        } else {
            row.value = unquoted(row.display);
        }
        out.push_back(row);
    }
    return out;
}

bool saveConditions(db::Connection &c, const QString &operatorCode, const QString &reportCode, const std::vector<ConditionRow> &rows,
                    bool keep)
{
    try {
        db::Transaction t(c);
        // Old rows go first even when keep is false, which is how saved conditions are cleared.
        // The commit follows the last insert, so an exception on the way skips it.
        c.exec(QStringLiteral("delete from GG_CXTJ where CZYBM=? and BB=?"), {operatorCode, reportCode});
        // XH numbers the rows from 1 in their given order, and loadSaved sorts by it.
        int xh = 0;
        if (keep)
            for (const ConditionRow &r : rows)
                c.exec(QStringLiteral("insert into GG_CXTJ(CZYBM,BB,XH,XM,FH,Z1,Z2) values(?,?,?,?,?,?,?)"),
                       {operatorCode, reportCode, ++xh, r.xm, r.fh, r.z1.left(100), r.display.left(200)});
        t.commit();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace queries
