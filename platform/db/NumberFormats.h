// Display decimals of the numeric columns of an account set: GG_TB_XS names
// fields (",SL,KCSL,") with their places, every other numeric column shows
// two. Whether a column holds amounts comes from the table's definition,
// never from a value's type (SQLite hands whole amounts back as integers).
#pragma once

#include "Connection.h"

#include <QHash>

namespace db {

class NumberFormats {
public:
    // Reads GG_TB_XS now; without the table every numeric column shows two places.
    explicit NumberFormats(Connection &c);

    // Places shown for the column; -1 for columns that are not numeric(p,s).
    int decimals(const QString &table, const QString &column) const;
    // "0.00" with as many zeros as places ("0" for none); empty when not numeric.
    QString displayFormat(const QString &table, const QString &column) const;
    // The value as the grid shows it; other columns' values as plain text.
    QString text(const QString &table, const QString &column, const QVariant &v) const;

private:
    Connection &m_c;
    QHash<QString, int> m_places; // field name in upper case -> places
};

} // namespace db
