// Table files of our own plain format: UTF-8, tab-separated, the first line
// the column names, one row per line; \N is NULL and \t \n \r \\ stand for
// tab, line feed, carriage return and backslash. Used for the initial rows
// of new account sets (ShareDATA/<table>.dat).
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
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

// One field as the file holds it, and back (a null QString is NULL).
QString escapeSeedField(const QString &value);
QString unescapeSeedField(const QString &field);
// A field's value for a column of a dictionary type word (varchar, int,
// numeric, datetime, image...); throws db::DbError for a bad date.
QVariant seedValue(const QString &field, const QString &typeWord);

// Row by row, for tables too large to hold in memory.
class SeedWriter {
public:
    // Throws std::runtime_error when the file cannot be written.
    SeedWriter(const QString &path, const QStringList &columns);
    ~SeedWriter();
    void write(const QStringList &row);
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

class SeedReader {
public:
    explicit SeedReader(const QString &path);
    ~SeedReader();
    const QStringList &columns() const;
    // False at the end; throws std::runtime_error for a row of the wrong width.
    bool next(QStringList &row);
    // The same row as the file holds it: each field's UTF-8 bytes with its
    // escapes, valid until the next call.
    bool nextRaw(std::vector<QByteArrayView> &fields);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace zt
