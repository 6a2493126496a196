// The table list of the exchange windows: rows of the account set's
// dictionary copy GG_TB_ZB with the operator's tick (IsExecute), which each
// account set remembers.
#pragma once

#include <QStringList>
#include <vector>

namespace db {
class Connection;
}

namespace zt {

struct ExchangeListRow {
    QString table, displayName;
    bool ticked = false;
};

// The rows named (in ID order), or with no names the basic and stock
// tables (IsType '1' or '3'). An empty tick is written as 'F' and a bill
// name becomes the display name, as the list has always done.
std::vector<ExchangeListRow> loadExchangeList(db::Connection &c, const QStringList &names);
void setExchangeTick(db::Connection &c, const QString &table, bool ticked);

} // namespace zt
