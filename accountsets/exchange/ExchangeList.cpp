/*
 * Reads the selectable rows of GG_TB_ZB, tidies their stored tick and display name on the way, and
 * stores a changed tick. Loading therefore writes as well as reads: the corrections and the
 * returned list are built in one pass, so both show the same names and ticks.
 */
#include "ExchangeList.h"

#include "ExchangeRules.h"
#include "Replay.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

namespace zt {

std::vector<ExchangeListRow> loadExchangeList(db::Connection &c, const QStringList &names)
{
    QString sql = QStringLiteral("select TableName,DisplayName,BillName,IsExecute from GG_TB_ZB where ");
    QVariantList params;
    if (names.isEmpty()) {
        sql += QStringLiteral("(IsType=? or IsType=?)");
        params << QStringLiteral("1") << QStringLiteral("3");
    } else {
        // One placeholder is made per name, so three names give "in (?,?,?)", bound in the same
        // order below.
        sql += QStringLiteral("TableName in (") + QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
        for (const QString &n : names)
            params << n;
    }
    sql += QStringLiteral(" order by ID");
    std::vector<ExchangeListRow> out;
    const auto rows = readRows(c, sql, params);
    // The corrections share one transaction, so a failed update does not leave half the list
    // changed. Clearing the result first keeps a repeated run of the body from listing rows twice.
    db::runInTransaction(c, [&] {
        out.clear();
        for (const QVariantMap &r : rows) {
            ExchangeListRow row;
            row.table = str(r, "TABLENAME");
            row.displayName = str(r, "DISPLAYNAME");
            const QString bill = str(r, "BILLNAME");
            const QString tick = str(r, "ISEXECUTE");
            if (tick.isEmpty())
                c.exec(QStringLiteral("update GG_TB_ZB set IsExecute=? where TableName=?"), {QStringLiteral("F"), row.table});
            // A row is written only while the two names differ, so loading again changes nothing.
            if (!bill.isEmpty() && bill != row.displayName) {
                c.exec(QStringLiteral("update GG_TB_ZB set DisplayName=? where TableName=?"), {bill, row.table});
                row.displayName = bill;
            }
            row.ticked = tick == QLatin1String("T");
            out.push_back(row);
        }
    });
    return out;
}

void setExchangeTick(db::Connection &c, const QString &table, bool ticked)
{
    c.exec(QStringLiteral("update GG_TB_ZB set IsExecute=? where TableName=?"), {ticked ? QStringLiteral("T") : QStringLiteral("F"), table});
}

} // namespace zt
