// The rights lists' text form ('A','B': quoted codes joined by commas) and
// what the rights editor reads and writes: the subjects (staff members or
// rights groups), their four lists, and the copy of a group to its members.
#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <vector>

class TFormDM;

namespace core {

QString quoteRight(const QString &code);
// The quotes belong to the test: 'SEE_ALL' is not in 'SEE_ALL_DJ'.
bool hasRight(const QString &list, const QString &code);
QString joinRights(const QStringList &codes);

// A menu item is enabled for admin always, otherwise by its own code.
bool menuItemAllowed(const QString &loginName, const QString &menuRights, const QString &code);

struct BillKind {
    QString code;
    QString caption;
};
// The document kinds of the document-rights page: the first three letters of
// every dictionary table that names a bill, then the opening and voucher kinds.
std::vector<BillKind> billKinds(db::Connection &c);
// Digit 1..7: see, add, delete, export, print, audit, unaudit.
QString billRightCaption(int digit);

struct RightsLists {
    QString menu;  // QX_CD
    QString bill;  // QX_DJ
    QString dept;  // QX_BM
    QString other; // QX_QT
};

enum class Subject { Staff, Group };

// The subject's stored lists (empty when the row is missing).
RightsLists readRights(db::Connection &c, Subject kind, const QString &code);
// The staff member's group code (BM_YG.QXZ).
QString staffGroup(db::Connection &c, const QString &staffCode);
// Writes the four lists (and, for staff, the group code) in one unit.
void saveRights(db::Connection &c, Subject kind, const QString &code, const RightsLists &lists,
                const QString &staffGroupCode = QString());
// Gives every member of the group the group's stored lists; returns how many.
int copyGroupToMembers(db::Connection &c, const QString &groupCode);

// True when `to` holds a code that `from` lacks, in any of the four lists.
// No operator may widen his own lists: others must grant him more.
bool widens(const RightsLists &from, const RightsLists &to);
// "对不起，您不能扩大自己的权限！" and who can.
QString ownRightsRefusal();

// Reads the operator's lists again into the data module and recomputes
// HideCost (empty lists when the operator has no staff row, as admin).
void reloadOperatorRights(TFormDM &dm);

} // namespace core
