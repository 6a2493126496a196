/*
 * Builds small SQL statements around table and column names supplied by the caller, binds the
 * values, and turns the answers into plain strings, combo entries or rows of a db::Dataset. The
 * single-value functions pass their result through text(), so a missing row and a null field both
 * come back as an empty string. The list functions load a dataset first and then reshape it in
 * memory: names are indented by level, and an "all" row may be put on top. OpenAccountTree instead
 * works on rows its caller has already loaded and merges yearly balances into them.
 */
#include "Lookups.h"

#include "BLL_2.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"

#include <QComboBox>
#include <QDateTime>

namespace core {

namespace {

QString text(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Despite its name this puts the row at position 0, above the loaded ones. Its code "%" is a value
// OpenStaffList accepts as a department prefix meaning no limit. withMz must be false for a list
// that was loaded without an MZ column.
void appendAll(db::Dataset &list, bool withMz)
{
    list.insertRow(0);
    list.setValue(0, QStringLiteral("BM"), QStringLiteral("%"));
    list.setValue(0, QStringLiteral("MC"), QStringLiteral("全部"));
    if (withMz)
        list.setValue(0, QStringLiteral("MZ"), QStringLiteral("全部"));
}

} // namespace

QString LookupName(db::Connection &c, const QString &table, const QVariant &code)
{
    if (!code.isValid() || code.isNull())
        return {};
    // Only the query can throw here. A caller therefore cannot tell a database error from a code
    // without a row, while LookupField lets the error through.
    try {
        return text(c.scalar(QStringLiteral("select MC from %1 where BM=?").arg(table), {code}));
    } catch (const db::DbError &) {
        return {};
    }
}

QString LookupField(db::Connection &c, const QString &table, const QString &field, const QString &keyField,
                    const QVariant &value)
{
    return text(c.scalar(QStringLiteral("select %1 from %2 where %3=?").arg(field, table, keyField), {value}));
}

bool RecordExists(db::Connection &c, const QString &table, const QString &field, const QVariant &value)
{
    db::Rows r = c.query(QStringLiteral("select 1 from %1 where %2=?").arg(table, field), {value});
    return r.next();
}

bool CodeExists(QWidget *window, db::Connection &c, const QString &table, const QString &code)
{
    if (!RecordExists(c, table, QStringLiteral("BM"), code))
        return false;
    BLL_2::ShowMsg(window, QStringLiteral("该编码已存在!"));
    return true;
}

QString AccountCodeByName(db::Connection &c, const QString &roleName)
{
    // The "%" stands only in front, so the name has to end with roleName, and escapeLike keeps
    // wildcards inside roleName literal. When several names match, the lowest ID wins.
    return text(c.scalar(QStringLiteral("select KMBM from GG_KM where KMMC like ? escape '\\' order by ID"),
                         {QStringLiteral("%") + db::Dialect::escapeLike(roleName)}));
}

void FillDistinctCombo(db::Connection &c, const QString &expression, QComboBox *combo)
{
    combo->clear();
    // The expression is everything after "select distinct", including its from clause; the first
    // selected column fills the combo.
    db::Rows r = c.query(QStringLiteral("select distinct ") + expression);
    while (r.next()) {
        const QString v = text(r.value(0));
        if (!v.isEmpty())
            combo->addItem(v);
    }
}

void OpenStaffList(db::Dataset &list, const QString &deptPrefix, const QString &all, bool limitByDept)
{
    const bool withAll = all == QLatin1String("ALL");
    QString sql = QStringLiteral("select BM,MC from BM_YG where QY_FLAG=?");
    QVariantList params{QStringLiteral("T")};
    // An empty prefix or "%" means every department, so no condition is added. Otherwise a prefix
    // "01" becomes the pattern "01%" and takes in the departments below it.
    if (limitByDept && !deptPrefix.isEmpty() && deptPrefix != QLatin1String("%")) {
        sql += QStringLiteral(" and BMBM like ? escape '\\'");
        params << db::Dialect::escapeLike(deptPrefix) + QLatin1Char('%');
    }
    sql += withAll ? QStringLiteral(" order by BM") : QStringLiteral(" order by BMBM,BM");
    list.load(sql, params);
    if (withAll)
        appendAll(list, false);
}

QString OpenDeptList(db::Dataset &list, bool withoutSections, const QString &deptCondition, const QString &all)
{
    QString sql = QStringLiteral("select BM,MC,CC,FL,LX,XZ,MC as MZ from BM_BM where QY_FLAG=?");
    QVariantList params{QStringLiteral("T")};
    if (withoutSections) {
        sql += QStringLiteral(" and LX<>?");
        params << QStringLiteral("科室");
    }
    // deptCondition is spliced in as SQL text behind an existing where clause, so a filter has to
    // bring its own leading "and" and cannot rely on a bound value.
    sql += deptCondition + QStringLiteral(" order by BM");
    list.load(sql, params);
    // The code is taken before the "%" row goes on top, otherwise the caller would get "%" as the
    // first department. The indenting also comes before that row, and its empty second argument
    // keeps IndentTree from adding one itself.
    const QString first = list.rowCount() > 0 ? text(list.value(0, QStringLiteral("BM"))) : QString();
    IndentTree(list, QString());
    if (all == QLatin1String("ALL"))
        appendAll(list, true);
    return first;
}

void IndentTree(db::Dataset &list, const QString &all, int blanksPerLevel)
{
    const int cc = list.columnIndex(QStringLiteral("CC"));
    const int mc = list.columnIndex(QStringLiteral("MC"));
    // A row with CC 2 gets 2 * 4 = 8 blanks at the default width. The blanks go into MC itself, so
    // a second call on the same rows would indent them again.
    if (cc >= 0 && mc >= 0)
        for (int r = 0; r < list.rowCount(); ++r)
            list.setValue(r, mc, QString(blanksPerLevel * list.value(r, cc).toInt(), QLatin1Char(' ')) + text(list.value(r, mc)));
    if (all == QLatin1String("ALL"))
        appendAll(list, list.columnIndex(QStringLiteral("MZ")) >= 0);
}

void OpenAccountTree(db::Connection &c, db::Dataset &tree, const QString &indentMode, const QString &year)
{
    // Indenting comes before the year test, so it also happens without balances, and accounts
    // appended further down keep their names unindented.
    if (indentMode == QLatin1String("fc"))
        IndentTree(tree, QString(), 2);
    bool ok = false;
    // The year "2024" selects RQ from 2024-01-01 up to, but not including, 2025-01-01, so any time
    // of day on 31 December still counts.
    const int y = year.toInt(&ok);
    if (year.isEmpty() || !ok)
        return;
    // The year as a date range, so the condition works alike on both kinds.
    db::Rows r = c.query(QStringLiteral("select M.* from QCKMD_ZB Z,QCKMD_MX M where Z.ID=M.ID and Z.RQ>=? and Z.RQ<? and Z.SH=?"),
                         {c.toDb(QDateTime(QDate(y, 1, 1), QTime())), c.toDb(QDateTime(QDate(y + 1, 1, 1), QTime())),
                          QStringLiteral("T")});
    const int idCol = tree.columnIndex(QStringLiteral("ID"));
    if (idCol < 0)
        return;
    auto flag = [](const QString &v) { return v.isEmpty() ? QStringLiteral("F") : QStringLiteral("T"); };
    while (r.next()) {
        if (r.text(QStringLiteral("FL")) == QLatin1String("*"))
            continue;
        const QString id = r.text(QStringLiteral("KMID"));
        int row = -1;
        // The search stops at the first row with this ID. Rows appended below are found too, so a
        // second balance line of the same account adds to the row the first one made.
        for (int i = 0; i < tree.rowCount() && row < 0; ++i)
            if (tree.value(i, idCol).toString() == id)
                row = i;
        // An account the caller's chart does not hold gets a row of its own at the end. Its three
        // FZ flags become "T" where the balance line carries a DWBM, BMBM or YGBM code.
        if (row < 0) {
            row = tree.appendRow();
            tree.setValue(row, QStringLiteral("FX"), r.value(QStringLiteral("FX")));
            tree.setValue(row, QStringLiteral("FL"), r.value(QStringLiteral("FL")));
            tree.setValue(row, idCol, id);
            tree.setValue(row, QStringLiteral("BM"), r.value(QStringLiteral("KMBM")));
            tree.setValue(row, QStringLiteral("MC"), r.value(QStringLiteral("KMMC")));
            tree.setValue(row, QStringLiteral("FZ_DW"), flag(r.text(QStringLiteral("DWBM"))));
            tree.setValue(row, QStringLiteral("FZ_BM"), flag(r.text(QStringLiteral("BMBM"))));
            tree.setValue(row, QStringLiteral("FZ_YG"), flag(r.text(QStringLiteral("YGBM"))));
        }
        // These four amounts accumulate over the lines of an account; an empty cell counts as 0.
        // Columns the tree was loaded without are passed over.
        for (const char *col : {"NC_JF", "NC_DF", "LJ_JF", "LJ_DF"}) {
            const QString name = QLatin1String(col);
            if (tree.columnIndex(name) >= 0)
                tree.setValue(row, name, tree.value(row, name).toDouble() + r.value(name).toDouble());
        }
        // The direction decides the sign: with NC_JF 100 and NC_DF 30 a "借" account gets 70,
        // another one -70. A zero result leaves the cell as it is.
        const bool debit = r.text(QStringLiteral("FX")) == QStringLiteral("借");
        const double ncj = r.value(QStringLiteral("NC_JF")).toDouble(), ncd = r.value(QStringLiteral("NC_DF")).toDouble();
        const double yej = r.value(QStringLiteral("YE_JF")).toDouble(), yed = r.value(QStringLiteral("YE_DF")).toDouble();
        const double nc = debit ? ncj - ncd : ncd - ncj;
        const double ye = debit ? yej - yed : yed - yej;
        if (nc != 0 && tree.columnIndex(QStringLiteral("NC")) >= 0)
            tree.setValue(row, QStringLiteral("NC"), nc);
        if (ye != 0 && tree.columnIndex(QStringLiteral("YE")) >= 0)
            tree.setValue(row, QStringLiteral("YE"), ye);
    }
}

bool HasPendingChanges(const db::Dataset &list)
{
    return list.hasChanges();
}

} // namespace core
