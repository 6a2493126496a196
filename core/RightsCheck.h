// Checks of the operator's rights lists: codes each in single quotes, joined
// by commas. The login name "admin" passes every check.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace db {
class Connection;
}

namespace core {

bool isAdminLogin(const QString &loginName);
// The quoted form of the code occurs in the list (so 'SEE_ALL' is not held
// by a list holding 'SEE_ALL_DJ').
bool rightListHas(const QString &list, const QString &code);
// The codes of a list, quotes removed.
QStringList rightListCodes(const QString &list);

// True when the operator lacks the other right; with a window the refusal is
// shown, captioned from GG_QX through c.
bool lacksRight(QWidget *window, const QString &code, const QString &loginName, const QString &otherRights,
                db::Connection *c);
// True (after a message) when the action ("See", "Add", "Delete", "Export",
// "Print", "OK", "Not OK") on the kind is not allowed; "XSD_POS" is checked
// as "XSD".
bool lacksBillRight(const QString &kind, const QString &action, const QString &loginName, const QString &billRights);
// " <joiner> <field> in (...)" limiting field to the visible departments;
// each code is written as a literal of its own, quotes doubled, so a code
// cannot change the condition.
QString deptFilter(const QString &field, const QString &joiner, const QString &loginName, const QString &deptRights);
// " and (<field> is null or <field> not in (...))" keeping the partners an
// operator may not see out of a typed lookup: members (3) without HY_SEE,
// suppliers (1) without SEE_GHS; empty when every kind may be seen. Part of
// the query, so a caller never counts or takes a row it must not show.
QString partnerKindFilter(const QString &field, const QString &loginName, const QString &otherRights);

} // namespace core
