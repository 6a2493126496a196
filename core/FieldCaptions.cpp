/*
 * Reads the column captions into a hash keyed by lower-case "table.column" and gives the
 * connection a lookup that shares it, so later lookups ignore case and need no query.
 */
#include "FieldCaptions.h"

#include "platform/db/Connection.h"

#include <QHash>
#include <memory>

namespace core {

void InstallFieldCaptions(db::Connection &c)
{
    auto captions = std::make_shared<QHash<QString, QString>>();
    try {
        db::Rows r = c.query(QStringLiteral("select TableName,MC,Detail from GG_TB_MX"));
        while (r.next()) {
            const QString caption = r.value(2).toString().trimmed();
            if (!caption.isEmpty())
                captions->insert(r.value(0).toString().toLower() + QLatin1Char('.') + r.value(1).toString().toLower(), caption);
        }
    } catch (const db::DbError &) {
        // A read that breaks off midway also drops the captions already taken.
        captions->clear();
    }
    c.setFieldCaptions([captions](const QString &table, const QString &column) {
        return captions->value(table.toLower() + QLatin1Char('.') + column.toLower());
    });
}

} // namespace core
