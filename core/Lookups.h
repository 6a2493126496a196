// One-value lookups, existence tests and the short lists (staff,
// departments, trees) that the windows' combo boxes and pickers show.
// Table, field and expression names are the callers' own constants; every
// value is bound.
#pragma once

#include <QString>
#include <QVariant>

class QWidget;
class QComboBox;

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace core {

// MC of the row whose BM is code; empty for a null code or any error.
QString LookupName(db::Connection &c, const QString &table, const QVariant &code);
// field of the row whose keyField equals value; empty without a row.
QString LookupField(db::Connection &c, const QString &table, const QString &field, const QString &keyField,
                    const QVariant &value);
bool RecordExists(db::Connection &c, const QString &table, const QString &field, const QVariant &value);
// True after "该编码已存在!" when a row of the table has BM = code.
bool CodeExists(QWidget *window, db::Connection &c, const QString &table, const QString &code);
// KMBM of the account role whose name ends with roleName.
QString AccountCodeByName(db::Connection &c, const QString &roleName);
// The non-empty values of "select distinct <expression>".
void FillDistinctCombo(db::Connection &c, const QString &expression, QComboBox *combo);

// Enabled staff (BM, MC), limited to the department prefix when
// limitByDept; "ALL" puts the row "%" "全部" first.
void OpenStaffList(db::Dataset &list, const QString &deptPrefix, const QString &all, bool limitByDept);
// Enabled departments with MC indented by level and MZ the plain name;
// deptCondition is the operator's department filter (empty for none).
// Returns the first department's code (for an empty OperatorDept).
QString OpenDeptList(db::Dataset &list, bool withoutSections, const QString &deptCondition, const QString &all);
// Indents MC by 4 blanks per level (CC) of rows already loaded.
void IndentTree(db::Dataset &list, const QString &all, int blanksPerLevel = 4);
// The chart of accounts the caller loaded into tree, with the audited
// opening balances of a year (empty: none) added up per account; indent
// "fc" puts 2 blanks per level before MC.
void OpenAccountTree(db::Connection &c, db::Dataset &tree, const QString &indentMode, const QString &year);
// True while the dataset holds changes not yet written.
bool HasPendingChanges(const db::Dataset &list);

} // namespace core
