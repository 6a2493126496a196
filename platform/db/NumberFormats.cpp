/*
 * Loads the configured places once, at construction, into a lookup by upper-case field name. Later
 * calls first ask the connection whether the column is decimal and only then use that lookup, so
 * displayFormat() and text() share the one decision made in decimals().
 */
#include "NumberFormats.h"

#include "platform/text/Decimal.h"

namespace db {

NumberFormats::NumberFormats(Connection &c) : m_c(c)
{
    if (!c.tableExists(QStringLiteral("GG_TB_XS")))
        return;
    // The first row (by XH) that lists a field decides, as the options do.
    Rows r = c.query(QStringLiteral("select XSW, FW from GG_TB_XS order by XH"));
    while (r.next()) {
        const int places = r.value(0).toInt();
        for (const QString &field : r.value(1).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString key = field.trimmed().toUpper();
            // If one row lists SL with 3 places and a later one with 1, the 3 stays. A piece of
            // blanks only is dropped.
            if (!key.isEmpty() && !m_places.contains(key))
                m_places.insert(key, places);
        }
    }
}

int NumberFormats::decimals(const QString &table, const QString &column) const
{
    if (!m_c.isDecimalColumn(table, column))
        return -1;
    return m_places.value(column.toUpper(), 2);
}

QString NumberFormats::displayFormat(const QString &table, const QString &column) const
{
    const int d = decimals(table, column);
    if (d < 0)
        return {};
    // Three places give "0." and "000", so 0.000.
    return d == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(d, QLatin1Char('0'));
}

QString NumberFormats::text(const QString &table, const QString &column, const QVariant &v) const
{
    if (v.isNull())
        return {};
    const int d = decimals(table, column);
    bool ok = false;
    const double x = v.toDouble(&ok);
    if (d < 0 || !ok)
        return v.toString();
    return QString::number(text::roundHalfAway(x, d), 'f', d);
}

} // namespace db
