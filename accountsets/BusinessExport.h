// A store's business-data file: its audited documents of a range of days
// with their lines and settlement rows, and the partners registered and
// member cards issued in those days.
#pragma once

#include "ExchangeFile.h"

namespace zt {

struct BusinessExport {
    QString store;  // the store's department code
    QDate from, to;
    double share = 1; // [JK] BL: the first share of each table's documents (below 1)
    bool partners = true;
    QByteArray key;
};

// Writes the file (temporary name, renamed when complete) and returns the
// information lines ("销售出库单: 3 条"). Throws db::DbError or ExchangeRefused.
QStringList exportBusinessData(db::Connection &store, const QString &path, const std::vector<ExchangedTable> &ticked,
                               const BusinessExport &e);

// How many of count documents a share sends: all unless the share is below 1
// and leaves at least one.
qint64 sharedCount(double share, qint64 count);

} // namespace zt
