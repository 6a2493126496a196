// The head office's copy of a store's documents: each audited document the
// target lacks is copied with its lines and settlement rows, and what it
// moves on partners, members, stock, open items and prepaid expenses is
// posted on the target by the exchange rules, without the audit's checks.
//
// The unit is a document; documents are committed in batches, so a failure
// leaves the earlier batches received and the next run goes on from there.
#pragma once

#include "ExchangeRules.h"
#include "platform/db/Connection.h"

#include <QDate>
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
    int batchSize = 50; // documents per transaction
    std::vector<ExchangedTable> exchanged = exchangedTables();
};

class Replay {
public:
    Replay(db::Connection &source, db::Connection &target, ReplayOptions options = {});

    // Replays the audited documents of the table, in date and number order,
    // that the target lacks; the count of documents copied. Throws ReplayFailed.
    int replayTable(const ExchangedTable &t);
    // Copies the rows of a master table (partners by BM, cards by CARD) that
    // the target lacks; the count copied. Throws ReplayFailed.
    int copyNew(const QString &table, const QString &keyColumn, const QString &displayName);

    // One document, inside the caller's unit of work.
    void replayDocument(const ExchangedTable &t, const QVariantMap &header);

private:
    void insertRow(const QString &table, const QVariantMap &row);
    void insertRows(const QString &table, const std::vector<QVariantMap> &rows);
    std::vector<QVariantMap> sourceRows(const QString &table, const QString &id);
    void postPartner(const QString &table, const QVariantMap &h);
    void settleOpenItem(const QVariantMap &l, const QString &partner, const QString &kind);
    void amortisePrepaidLine(const QVariantMap &l);

    db::Connection &m_source;
    db::Connection &m_target;
    ReplayOptions m_options;
};

// A row with its column names in upper case.
QVariantMap upperRow(db::Rows &r);

} // namespace zt
