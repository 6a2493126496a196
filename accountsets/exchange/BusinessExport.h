// A store's business-data file: its audited documents of a range of days
// with their lines and settlement rows, and the partners registered and
// member cards issued in those days.
#pragma once

#include "ExchangeFile.h"
#include "Replay.h"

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

// What a direct upload did: its information lines, the first failure
// ("上传…失败！原因：…"; the upload stopped there) and the documents that
// came again changed since they were received (listed in lines too).
struct UploadRun {
    QStringList lines;
    QString failure;
    int changed = 0;
    bool clean() const { return failure.isEmpty() && changed == 0; }
};

// A store's audited documents of o.from..o.to (o.store its code) replayed
// into the head office through its receipt log, then, with partners, the
// partners registered (DJRQ) and member cards issued (FKRQ) in those days
// that the head office lacks.
UploadRun uploadBusinessData(db::Connection &store, db::Connection &hq, const std::vector<ExchangedTable> &ticked,
                             const ReplayOptions &o, bool partners);

// The head office takes a store's business-data file: the file is checked
// whole first (ExchangeRefused: nothing is written), then its documents are
// replayed through the receipt log (o.store the store's code) and, with
// partners, its partners and member cards the head office lacks are added.
UploadRun receiveBusinessFile(db::Connection &hq, const QString &path, const std::vector<ExchangedTable> &ticked,
                              const ReplayOptions &o, const QByteArray &key, const QStringList &departments, bool partners);

// How many of count documents a share sends: all unless the share is below 1
// and leaves at least one.
qint64 sharedCount(double share, qint64 count);

} // namespace zt
