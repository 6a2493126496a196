// Rules of the partner row that the partner master and the member windows
// share: what keeps a partner from being deleted, and the administrator's
// corrections of stored balances and member totals. Corrections are written
// as differences, never as the typed value, so audits and recharges that
// post on the row meanwhile are kept; the totals that follow from them
// (WLYE, SYJF, CARD_YE) are computed in the same statement.
#pragma once

#include "SystemLog.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class QWidget;

namespace db {
class Connection;
}

namespace core {

// True (after the message) when the partner may not be deleted: one of the
// four balances, WLYE, CARD_YE or the remaining points SYJF is not zero, or
// a registered table names it (documents and open items by DWBM, member
// cards HY_CARD and customer goods codes by KHBM, goods' suppliers, staff's
// and the options' default partners). caption names the partner in the
// in-use message ("往来单位", "VIP会员"), balanceText is the balance refusal.
bool partnerDeleteRefused(db::Connection &c, const QString &code, QWidget *window,
                          const QString &caption = QStringLiteral("往来单位"),
                          const QString &balanceText = QStringLiteral("当前往来单位的往来余额不为零，不能删除！"));

// The stored columns an administrator may correct, and their captions in
// the log: the four balances and the member totals.
QString correctableCaption(const QString &column);
const QStringList &partnerBalanceColumns(); // YUSYE YUFYE YINSYE YINFYE
const QStringList &memberTotalColumns();    // LJXF LJJF DXJF CARD_CZ CARD_XF

// What the administrator changed of stored columns, per partner code and
// column, summed over the edits since the last save.
class BalanceCorrections {
public:
    // Adds typed - shown for the column of the partner; false for a column
    // that may not be corrected.
    bool add(const QString &code, const QString &column, double typed, double shown);
    bool isEmpty() const;
    void clear() { m_changes.clear(); }
    // Inside the caller's unit: one relative update of each changed partner
    // (the totals its columns feed recomputed in the same statement) and one
    // log row per column, "调整" caption change "[" code "]". Returns the
    // codes written.
    QStringList write(db::Connection &c, const LogWriter &who) const;

private:
    std::map<QString, std::map<QString, double>> m_changes;
};

// The log text of one correction (at most 30 characters, the change first).
QString correctionLogText(const QString &column, double change, const QString &code);

} // namespace core
