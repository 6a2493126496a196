/*
 * Keeps the account sets of GG_ZT loaded as a dataset and writes changes back at once. reload()
 * has to fill the dataset before rows are addressed by index. appendRow, deleteRow and edited
 * change cells in memory first and apply them together; when that fails they cancel the pending
 * changes and rethrow, so the list does not run ahead of the table. insert works straight on the
 * connection, past the dataset, so a loaded list shows its row after the next reload().
 */
#include "Registry.h"

#include "core/LoginService.h"
#include "platform/db/Transaction.h"

namespace zt {

Registry::Registry(db::Connection &zt) : m_zt(zt), m_rows(zt, QStringLiteral("GG_ZT"), {QStringLiteral("XH")})
{
}

void Registry::reload()
{
    // The upgrade comes before the load, so that select * already sees the table in its upgraded
    // form.
    core::upgradeRegistry(m_zt);
    m_rows.load(QStringLiteral("select * from GG_ZT order by XH"));
}

int Registry::appendRow(const QDate &today)
{
    const int r = m_rows.appendRow();
    const QString day = today.toString(QStringLiteral("yyyyMMdd"));
    // Row indexes count from 0 and XH from 1: a row appended at index 3 gets XH 4.
    m_rows.setValue(r, QStringLiteral("XH"), r + 1);
    m_rows.setValue(r, QStringLiteral("MC"), QString(QLatin1String("")));
    m_rows.setValue(r, QStringLiteral("RQ"), today.startOfDay());
    m_rows.setValue(r, QStringLiteral("DBType"), 0);
    m_rows.setValue(r, QStringLiteral("DBName1"), QStringLiteral("MyDB") + day + QStringLiteral(".db"));
    m_rows.setValue(r, QStringLiteral("DBName2"), QStringLiteral("MyDB") + day);
    m_rows.setValue(r, QStringLiteral("ServerName"), QStringLiteral("127.0.0.1"));
    m_rows.setValue(r, QStringLiteral("UserID"), QStringLiteral("postgres"));
    m_rows.setValue(r, QStringLiteral("TimeOut"), 15);
    m_rows.setValue(r, QStringLiteral("LineNo"), 1);
    m_rows.setValue(r, QStringLiteral("Default"), 0);
    m_rows.setValue(r, QStringLiteral("ZTType"), 0);
    try {
        m_rows.applyChanges();
    } catch (...) {
        m_rows.cancelChanges();
        throw;
    }
    return r;
}

void Registry::deleteRow(int row)
{
    m_rows.removeRow(row);
    // The row after the deleted one now stands at this index, so the loop closes the gap: XH
    // 1,2,3,4 without index 1 is 1,3,4 and becomes 1,2,3.
    for (int i = row; i < m_rows.rowCount(); ++i)
        m_rows.setValue(i, QStringLiteral("XH"), i + 1);
    try {
        m_rows.applyChanges();
    } catch (...) {
        m_rows.cancelChanges();
        throw;
    }
}

void Registry::applyDefaultRule(int row)
{
    if (m_rows.value(row, QStringLiteral("Default")).toInt() != 1)
        return;
    // Sets are told apart by MC, not by row: with the names A, A, B, ticking the first A clears B
    // and leaves the second A as it is.
    const QString mc = m_rows.value(row, QStringLiteral("MC")).toString();
    for (int i = 0; i < m_rows.rowCount(); ++i)
        if (i != row && m_rows.value(i, QStringLiteral("MC")).toString() != mc)
            m_rows.setValue(i, QStringLiteral("Default"), 0);
}

void Registry::setValue(int row, const QString &column, const QVariant &value)
{
    m_rows.setValue(row, column, value);
    edited(row, column);
}

void Registry::edited(int row, const QString &column)
{
    // The rule runs before the write, so the new tick and the cleared ones are applied or
    // cancelled together.
    if (column.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
        applyDefaultRule(row);
    try {
        m_rows.applyChanges();
    } catch (...) {
        m_rows.cancelChanges();
        throw;
    }
}

RegistryRow Registry::row(int i)
{
    RegistryRow r;
    r.xh = m_rows.value(i, QStringLiteral("XH")).toInt();
    r.mc = m_rows.value(i, QStringLiteral("MC")).toString();
    r.dbType = m_rows.value(i, QStringLiteral("DBType")).toInt();
    r.dbName1 = m_rows.value(i, QStringLiteral("DBName1")).toString();
    r.dbName2 = m_rows.value(i, QStringLiteral("DBName2")).toString();
    r.serverName = m_rows.value(i, QStringLiteral("ServerName")).toString();
    r.userId = m_rows.value(i, QStringLiteral("UserID")).toString();
    r.userPass = m_rows.value(i, QStringLiteral("UserPass")).toString();
    r.timeOut = m_rows.value(i, QStringLiteral("TimeOut")).toInt();
    r.lineNo = m_rows.value(i, QStringLiteral("LineNo")).toInt();
    r.sslMode = m_rows.value(i, QStringLiteral("SSLMode")).toString().trimmed();
    return r;
}

int Registry::insert(db::Connection &zt, const QString &mc, int dbType, const QString &dbName1, const QString &dbName2,
                     bool isDefault, const QDate &today)
{
    return db::runInTransaction(zt, [&] {
        // Taking the count plus one as the new number relies on XH running 1..n without gaps,
        // which deleteRow maintains.
        const int xh = zt.scalar(QStringLiteral("select count(*) from GG_ZT")).toInt() + 1;
        const db::Dialect &d = zt.dialect();
        zt.exec(QStringLiteral("insert into GG_ZT(XH,MC,RQ,DBType,DBName1,DBName2,ServerName,UserID,TimeOut,%1,%2,ZTType) "
                               "values(?,?,?,?,?,?,?,?,15,1,?,0)")
                    .arg(d.quoteIdent(QStringLiteral("LineNo")), d.quoteIdent(QStringLiteral("Default"))),
                {xh, mc, today.startOfDay(), dbType, dbName1, dbName2, QStringLiteral("127.0.0.1"), QStringLiteral("postgres"),
                 isDefault ? 1 : 0});
        return xh;
    });
}

} // namespace zt
