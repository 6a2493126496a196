// The account-set registry GG_ZT of the system database: the rules of its
// list (defaults of a new row, positions 1..n, one default set) apart from
// the window that shows it.
#pragma once

#include "AccountSetCreator.h"
#include "platform/db/Dataset.h"

#include <QDate>

namespace zt {

class Registry {
public:
    explicit Registry(db::Connection &zt);

    db::Dataset &rows() { return m_rows; }
    const db::Dataset &rows() const { return m_rows; }
    void reload();

    // Appends a row with the defaults of a new account set (dated `today`)
    // and writes it. Returns its index.
    int appendRow(const QDate &today);
    // Deletes the row, renumbers the following ones and writes both at once.
    void deleteRow(int row);
    // Sets a column of a row and writes it; ticking Default clears it on
    // the rows of other account sets.
    void setValue(int row, const QString &column, const QVariant &value);
    // Writes pending edits of the grid (with the Default rule applied).
    void edited(int row, const QString &column);

    RegistryRow row(int index);

    // Adds a row directly (first start). Returns its XH.
    static int insert(db::Connection &zt, const QString &mc, int dbType, const QString &dbName1,
                      const QString &dbName2, bool isDefault, const QDate &today);

private:
    void applyDefaultRule(int row);

    db::Connection &m_zt;
    db::Dataset m_rows;
};

} // namespace zt
