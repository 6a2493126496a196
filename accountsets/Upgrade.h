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

// Tables (lower case) with their columns as "name type", and index names.
struct Catalogue {
    QMap<QString, QStringList> columns;
    QStringList indexes;
    bool operator==(const Catalogue &o) const { return columns == o.columns && indexes == o.indexes; }
};
Catalogue readCatalogue(db::Connection &c);

// The statements that add to the open database what the dictionary has and
// the database lacks: tables marked for use, columns, then indexes.
QStringList missingSchemaStatements(db::Connection &c, const Dictionary &d);

// The whole run. zt may be null or closed: its lines are then skipped.
UpgradeOutcome upgradeDatabase(db::Connection &main, db::Connection *zt, const QStringList &script,
                               const Dictionary &d = Dictionary::accountSet());

// The data version of the account set ("Ver01.0101" when it cannot be read).
QString readSoftVersion(db::Connection &c);

} // namespace zt
