// Whole tables of the account set: clearing, deleting goods never used, and
// export and import through table files (.dat our seed format, .xlsx
// workbooks, .dbf dBASE files with GBK text and a memo file). Tables are
// dictionary tables only; every clearing, deletion and import is one unit
// of work.
#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace zt {

class TransferError : public std::runtime_error {
public:
    explicit TransferError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

enum class FileKind { Dbf = 0, Xls = 1, Dat = 2 };

// folder + "/" + table + ".dbf", ".xlsx" or ".dat" (a trailing slash or not).
QString tableFile(const QString &folder, const QString &table, FileKind kind);
// The file an import reads: for Excel also an older ".xls" when there is no ".xlsx".
QString importFile(const QString &folder, const QString &table, FileKind kind);

// A column as the account set's dictionary copy describes it.
struct TableColumn {
    QString name;
    QString type; // dictionary type word, lower case
    int width = 0;
    int scale = 0;
    bool allowNull = true;
};
// The table's columns present in the database, in dictionary order; throws
// TransferError when the table is not a dictionary table.
std::vector<TableColumn> tableColumns(db::Connection &c, const QString &table);

// Maximum rows of a worksheet below its title row.
constexpr int kSheetRowLimit = 1048575;

// Refuses a table that a file of the kind cannot hold whole, naming the
// table, column and row (its place in the table and its key): a worksheet
// cell holds 32,767 characters and a sheet 1,048,575 rows; a dBASE file
// holds texts of GBK only. A .dat file holds every value. Throws TransferError.
void checkExport(db::Connection &c, const QString &table, FileKind kind);
// Writes the table to the file (first under a temporary name), refusing
// as checkExport does. A .dbf file keeps texts wider than a character field
// and pictures in its memo file (.fpt) beside it, and long column names cut
// to ten characters. Throws TransferError or db::DbError.
void exportTable(db::Connection &c, const QString &table, FileKind kind, const QString &file);
// Reads the file into the table in one unit (replace: the table is emptied
// first); columns the table lacks are dropped; a value that does not fit
// its column stops the import by its row and column. Returns the rows written.
int importTable(db::Connection &c, const QString &table, FileKind kind, const QString &file, bool replace);

// Empties the tables in one unit; groups "5" are never cleared.
void clearTables(db::Connection &c, const QStringList &tables,
                 const std::function<void(int done)> &progress = {});
// Deletes disabled goods that no dictionary table with SPBM holds (other
// than the five deleted with them), in one unit. Returns how many.
int deleteUnusedGoods(db::Connection &c);

} // namespace zt
