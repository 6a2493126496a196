// Table files of our own plain format: UTF-8, tab-separated, the first line
// the column names, one row per line; \N is NULL and \t \n \r \\ stand for
// tab, line feed, carriage return and backslash. Used for the initial rows
// of new account sets (ShareDATA/<table>.dat).
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace zt {

struct SeedTable {
    QStringList columns;
    // A null QString (isNull()) is SQL NULL; an empty one is the empty text.
    std::vector<QStringList> rows;
};

// Throws std::runtime_error when the file cannot be read or a row has the
// wrong number of fields.
SeedTable readSeedFile(const QString &path);
SeedTable parseSeedText(const QString &text, const QString &origin);
QString formatSeedText(const SeedTable &t);
void writeSeedFile(const QString &path, const SeedTable &t);

} // namespace zt
