// Exchange files between a store and the head office: an SQLite file whose
// tables come from the account-set dictionary, any file transport carries
// it. A file is written under a temporary name and renamed once complete;
// it carries a manifest (kind, store, days, rows per table) and a digest of
// the manifest, every table's columns (names and declared types) and every
// row under the sending store's key, so the head office takes only what
// that store sent, unchanged. Base-data files (going down to stores) carry
// no fingerprint or rights column, and of a password only whether one is
// set (a locked password or none).
//
// The digest, so that another reader can compute it: keyed BLAKE2b with a
// 32-byte result (libsodium's crypto_generichash) over frames, each a tag
// byte, the length of the bytes (4 bytes, big-endian) and the bytes:
//   'V' "ravelo-exchange-2", 'K' kind, 'S' store, 'F' from, 'U' to (yyyy-mm-dd);
//   per table, by upper-case name in byte order: 'R' name, 'C' row count
//   (decimal), per column in table order 'M' name and 'Y' declared type,
//   then per row, ordered by every column in turn, 'W' (empty) and per
//   value 'N' (null, empty), 'I' an integer in decimal, 'D' a real as
//   8-byte big-endian IEEE-754, 'T' UTF-8 text or 'B' the blob's bytes.
#pragma once

#include "ExchangeRules.h"
#include "accountsets/Dictionary.h"
#include "platform/db/Connection.h"

#include <QByteArray>
#include <QDate>
#include <QStringList>
#include <map>
#include <memory>
#include <stdexcept>

namespace zt {

// The file's kinds: the documents a store sends, the base data the head office sends.
inline constexpr const char *BusinessFileKind = "business";
inline constexpr const char *BaseFileKind = "base";
// The manifest's table inside a file.
inline constexpr const char *ManifestTable = "JK_MANIFEST";

// "BusinessData" + department code + ".db"; "BaseData.db".
QString businessFileName(const QString &deptCode);
QString baseFileName();

struct ExchangeManifest {
    QString kind;
    QString store;
    QDate from, to;
    std::map<QString, qint64> counts; // rows per table (upper-case names)
    QString digest;
};

// A file the receiving side will not take; message() is shown as it stands.
class ExchangeRefused : public std::runtime_error {
public:
    explicit ExchangeRefused(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The tables a business-data file may hold: each exchanged header table,
// the lines and settlement tables its flags name, partners and member cards.
QStringList businessFileTables(const std::vector<ExchangedTable> &exchanged);

// The columns a file of the kind carries for a table, in dictionary order.
std::vector<ColumnDef> fileColumns(const QString &kind, const TableDef &t);

// The keyed digest of the manifest's values, the tables' columns and every
// row. Throws ExchangeRefused when a value does not fit its column.
QString exchangeDigest(db::Connection &file, const ExchangeManifest &m, const QByteArray &key,
                       const Dictionary &d = Dictionary::accountSet());

class ExchangeFileWriter {
public:
    // Creates path + ".part" afresh holding the tables (dictionary DDL for
    // SQLite, the columns of the kind). Throws db::DbError or
    // ExchangeRefused (a table the dictionary lacks).
    ExchangeFileWriter(const QString &path, const QStringList &tables, const QString &kind = QLatin1String(BusinessFileKind),
                       const Dictionary &d = Dictionary::accountSet());
    // Without finish() the temporary file is removed.
    ~ExchangeFileWriter();
    ExchangeFileWriter(const ExchangeFileWriter &) = delete;
    ExchangeFileWriter &operator=(const ExchangeFileWriter &) = delete;

    db::Connection &connection() { return m_file; }
    const QString &temporaryPath() const { return m_temp; }
    // Counts and digests the rows, writes the manifest, closes the file and
    // renames it over path (an older file of that name is replaced only now).
    ExchangeManifest finish(const QString &kind, const QString &store, const QDate &from, const QDate &to,
                            const QByteArray &key);

private:
    QString m_path, m_temp, m_kind;
    const Dictionary &m_dict;
    QStringList m_tables;
    db::Connection m_file;
    bool m_done = false;
};

// What the receiving side expects of a file.
struct ExchangeExpectation {
    QString kind = QLatin1String(BusinessFileKind);
    QString store;             // the sending store's code
    QByteArray key;            // its key
    QStringList allowedTables; // upper-case; the manifest aside, nothing else may be in the file
    QStringList departments;   // documents must belong to these (empty: not checked)
    std::vector<ExchangedTable> exchanged = exchangedTables();
};

class ExchangeFileReader {
public:
    // Opens the file and checks it whole before a row is read: its size
    // against its header and against what its manifest's counts can hold,
    // SQLite's integrity check, a schema that is exactly the dictionary's
    // for the manifest's tables (no other table, index, trigger or view),
    // every value against its column, the counts and the digest. Throws
    // ExchangeRefused with the reason.
    ExchangeFileReader(const QString &path, const ExchangeExpectation &e, const Dictionary &d = Dictionary::accountSet());
    db::Connection &connection() { return m_file; }
    const ExchangeManifest &manifest() const { return m_manifest; }
    // The tables the file holds (upper-case).
    const QStringList &tables() const { return m_tables; }

private:
    void checkDocuments(const ExchangeExpectation &e);
    void checkSchema(const ExchangeExpectation &e, const Dictionary &d);
    db::Connection m_file;
    ExchangeManifest m_manifest;
    QStringList m_tables;
};

} // namespace zt
