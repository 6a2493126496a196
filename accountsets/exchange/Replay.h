// The head office's copy of a store's documents: each audited document the
// target lacks is copied with its lines and settlement rows, and what it
// moves on partners, members, stock, open items and prepaid expenses is
// posted on the target by the exchange rules, without the audit's checks.
//
// The unit is a document; documents are committed in batches, so a failure
// leaves the earlier batches received and the next run goes on from there.
#pragma once

#include "ExchangeRules.h"
#include "accountsets/RowMaps.h"
#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"

#include <QDate>
#include <QSet>
#include <map>
#include <functional>
#include <stdexcept>

namespace zt {

// A run stopped at one document: message() names the table and number.
class ReplayFailed : public std::runtime_error {
public:
    ReplayFailed(QString displayName, QString id, QString reason);
    const QString &displayName() const { return m_display; }
    const QString &id() const { return m_id; }
    const QString &reason() const { return m_reason; }
    // "上传" + display name + "[" + number + "]失败！原因：" + reason
    QString message() const;

private:
    QString m_display, m_id, m_reason;
};

struct ReplayOptions {
    QDate serverDate = QDate::currentDate();
    int priceDecimals = 2;
    int pointsDecimals = 2;
    // Documents per transaction: a store's day in a few units, each holding
    // the stock rows it posts for a fraction of a second.
    int batchSize = 200;
    // Documents dated in these days only (both invalid: every audited one).
    QDate from, to;
    // The sending store's code: its documents go through the receipt log.
    // Empty: a document is skipped when the target holds its number.
    QString store;
    std::vector<ExchangedTable> exchanged = exchangedTables();
    // After each committed batch: the table, documents done and offered.
    std::function<void(const QString &table, int done, int total)> progress;
};

// One document as the source holds it.
struct SourceDocument {
    QVariantMap header;
    std::vector<QVariantMap> lines, settlement;
};

// The digest of a document as a store holds it, over every column but those
// the store itself moves after the audit (open amounts, amortisation, voucher
// and print marks): the same document gives the same digest from a file and
// from the store's account set, of either kind.
QString documentDigest(const SourceDocument &d);

// A store document that came again with other contents than were received.
struct ChangedDocument {
    QString displayName, id;
    // "<名称>[单号]上传后已被修改，总店保留已接收的单据！"
    QString message() const;
};

// The receipt log of the head office (JK_JSRZ): what each store sent, the
// number each is kept under and its digest.
inline constexpr const char *ReceiptLogTable = "JK_JSRZ";

class Replay {
public:
    Replay(db::Connection &source, db::Connection &target, ReplayOptions options = {});

    // Replays the audited documents of the table, in date and number order,
    // that the target lacks; the count of documents copied. Throws ReplayFailed.
    int replayTable(const ExchangedTable &t);
    // Copies the rows of a master table (partners by BM, cards by CARD) that
    // the target lacks, with a date column only those of the run's days;
    // the count copied. Throws ReplayFailed.
    int copyNew(const QString &table, const QString &keyColumn, const QString &displayName, const QString &dateColumn = {});

    // One document, inside the caller's unit of work.
    void replayDocument(const ExchangedTable &t, const QVariantMap &header);
    // One document through the receipt log (or the number check without a
    // store), inside the caller's unit of work; 1 when it was copied, 0 when
    // skipped. Its rows, stock and log row are written by flushBatch().
    int receiveDocument(const ExchangedTable &t, const QVariantMap &header);
    void flushBatch();

    // The documents met in this run that changed after they were received.
    const std::vector<ChangedDocument> &changed() const { return m_changed; }

private:
    SourceDocument readDocument(const ExchangedTable &t, const QVariantMap &header);
    void apply(const ExchangedTable &t, const SourceDocument &d);
    // A batch writes its rows as multi-row inserts and posts its stock and
    // then its partners' effects in one call each at its end.
    void defer(const QString &table, const std::vector<QVariantMap> &rows);
    void flush();
    void discardPending();
    void discardBatch();
    // The batch's numbers the target holds and the log has.
    void lookUpBatch(const ExchangedTable &t, const std::vector<QVariantMap> &headers);
    QString costDept(const QString &dept);
    // The number the store's document is kept under here; empty when none.
    QString receivedNumber(const QString &table, const QString &storeNumber);
    QString referencedTable(const QString &table, const QVariantMap &line) const;
    std::vector<QVariantMap> sourceRows(const QString &table, const QString &id);
    // What a run asks of the source's tables, read once.
    struct SourceTable {
        bool exists = false, numbered = false; // numbered: has XH
    };
    const SourceTable &sourceTable(const QString &table);
    // The lines and settlement rows of the batch's documents, read at once.
    void fetchBatchRows(const ExchangedTable &t, const QVariantList &ids);
    // The target table's columns, read once (DbError when it lacks the table).
    const QStringList &targetColumns(const QString &table);
    void postPartner(const QString &table, const QVariantMap &h);
    void settleOpenItem(const QVariantMap &l, const QString &partner, const QString &kind);
    void amortisePrepaidLine(const QVariantMap &l);

    db::Connection &m_source;
    db::Connection &m_target;
    ReplayOptions m_options;
    std::vector<ChangedDocument> m_changed, m_batchChanged;
    std::vector<std::pair<QString, std::vector<QVariantMap>>> m_pendingRows; // in first-met order
    std::vector<business::StockStep> m_pendingSteps;
    std::vector<QVariantMap> m_pendingLog;
    QSet<QString> m_held;
    std::map<QString, QString> m_logged;
    bool m_batchLooked = false;
    bool m_flushing = false; // a failure now is the batch's, not one document's
    QVariant m_batchTime;    // when the batch was received
    std::map<QString, QString> m_costDept;
    core::PartnerPostings m_partners; // the batch's partner effects, in document order
    std::map<QString, SourceTable> m_sourceTables;
    std::map<QString, QStringList> m_targetColumns;
    std::map<QString, std::map<QString, std::vector<QVariantMap>>> m_fetched; // table, ID: rows
};

} // namespace zt
