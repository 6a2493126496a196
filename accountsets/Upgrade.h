// The database upgrade behind TFormZT_UpdateDB, callable without a screen.
// One unit per database: the dictionary step (every table, column and index
// the carried dictionary has and the database lacks, and the account set's
// own dictionary copy), then the script lines of that database. DDL is
// transactional on both kinds, so the first real error rolls everything of
// that database back and the data version stays as it was.
#pragma once

#include "Dictionary.h"
#include "platform/db/Connection.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace zt {

struct UpgradeOutcome {
    bool ok = false;
    QString statement; // the failing statement
    QString error;     // its error text
};

// The script this version carries for a kind of database ("[DB]"/"[ZT]" lines).
QStringList upgradeScript(db::Kind kind);

// Tables (lower case) with their columns as "name type", their primary key
// columns in key order, and index names.
struct Catalogue {
    QMap<QString, QStringList> columns;
    QMap<QString, QStringList> keys;
    QStringList indexes;
    bool operator==(const Catalogue &o) const { return columns == o.columns && keys == o.keys && indexes == o.indexes; }
};
Catalogue readCatalogue(db::Connection &c);
// The primary key columns of a table (lower case, in key order).
QStringList primaryKeyColumns(db::Connection &c, const QString &table);

// Goods pictures once had one per goods item: the statements that give
// SP_PIC its numbered key (SPBM, XH), the pictures there numbered 1. Empty
// when the key is so already or the table is missing.
QStringList pictureKeyStatements(db::Connection &c, const Dictionary &d);

// An index the dictionary declares unique that the database holds as a
// plain one: the statements that drop and create it unique. When the rows
// hold duplicates the outcome names them (the table, columns and values)
// and false is returned: the upgrade stops before anything changed.
bool uniqueIndexStatements(db::Connection &c, const Dictionary &d, QStringList &statements, UpgradeOutcome &out);
// The text naming duplicate values of a unique index.
QString duplicateValuesText(const QString &tableCaption, const QStringList &columns, const QStringList &values);

// The statements that add to the open database what the dictionary has and
// the database lacks: tables marked for use, columns, then indexes.
QStringList missingSchemaStatements(db::Connection &c, const Dictionary &d);

// Gathers the template files of the print catalogues (GG_PZ in
// PrintFormatDJ, GG_BB in PrintFormatBB) into the folder of their format:
// each file of the catalogue folder whose name begins with the first 10
// GBK bytes of a format's FullName goes, by way of the folder <FullName>,
// to 自定义打印格式/<FullName>. A file whose name is taken there already
// stays where it is; nothing outside the catalogue folders is touched.
// False with the outcome filled when a folder or file cannot be written.
bool gatherPrintTemplates(db::Connection &c, const QString &programFolder, UpgradeOutcome &out);

// The whole run. zt may be null or closed: its lines are then skipped. The
// print templates and navigator pages of programFolder are brought along
// (an empty folder skips them).
UpgradeOutcome upgradeDatabase(db::Connection &main, db::Connection *zt, const QStringList &script,
                               const QString &programFolder, const Dictionary &d = Dictionary::accountSet());

// The data version of the account set ("Ver01.0101" when it cannot be read).
QString readSoftVersion(db::Connection &c);

} // namespace zt
