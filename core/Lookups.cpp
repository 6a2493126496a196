#include "Lookups.h"

#include "BLL_2.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"

#include <QComboBox>

namespace core {

namespace {

QString text(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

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
    return text(c.scalar(QStringLiteral("select KMBM from GG_KM where KMMC like ? escape '\\' order by ID"),
                         {QStringLiteral("%") + db::Dialect::escapeLike(roleName)}));
}

void FillDistinctCombo(db::Connection &c, const QString &expression, QComboBox *combo)
{
    combo->clear();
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
    sql += deptCondition + QStringLiteral(" order by BM");
    list.load(sql, params);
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
    if (cc >= 0 && mc >= 0)
        for (int r = 0; r < list.rowCount(); ++r)
            list.setValue(r, mc, QString(blanksPerLevel * list.value(r, cc).toInt(), QLatin1Char(' ')) + text(list.value(r, mc)));
    if (all == QLatin1String("ALL"))
        appendAll(list, list.columnIndex(QStringLiteral("MZ")) >= 0);
}

bool HasPendingChanges(const db::Dataset &list)
{
    return list.hasChanges();
}

} // namespace core
