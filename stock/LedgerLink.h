// The stock reports' 台帐: 商品进销存台帐 of one goods item, a window of
// another library reached through the registry and set through the
// controls its callers rely on by name.
#pragma once

#include <QDate>
#include <QString>

namespace stock {

// Whether the operator may open the ledger (the menu right KC_TZ).
bool ledgerAllowed();

// Shows (or creates) the ledger window, takes the department unless it is
// "%", the dates when given, searches the goods code and runs the summary
// on that goods item. Nothing without the right or a goods code.
void showGoodsLedger(const QString &goodsCode, const QString &dept, const QDate &from = {}, const QDate &to = {});

} // namespace stock
