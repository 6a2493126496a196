// The rules of the condition dialog without its screen: the items a report
// offers, the conditions built from them (item, operator and value; the
// value is always bound, never written into the SQL), the operator's saved
// conditions and the condition handed back to the caller.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace queries {

struct ConditionItem {
    QString xm; // caption
    QString lx; // Lookup1..4, choice1, choice2, numeric, string, date
    QString z1; // lookup table
    QString z2; // fixed value list "code-name;…"
    QString zd; // the column the condition tests
};

struct ConditionRow {
    QString xm;
    QString fh;      // "=", "<", ">", "属于", "包含", ">=", "<="
    QString z1;      // the value as shown
    QVariant value;  // what is bound
    QString display; // the fragment as text, kept in GG_CXTJ.Z2 for reading only
};

// A column of the dictionary, optionally behind a one-word table alias
// ("Z.BMBM"); anything else never enters SQL.
bool isDictionaryColumn(db::Connection &c, const QString &zd);

// The items of a report code ("PUBLIC" when empty); with a dataset, the
// shared items matching its column labels (none for "单位").
std::vector<ConditionItem> loadItems(db::Connection &c, const QString &reportCode, const db::Dataset *fields = nullptr,
                                     const QStringList &labels = {});
// The pairs of a Lookup1 value list: "01-批发;02-零售;" (a last pair without ";" is ignored).
std::vector<std::pair<QString, QString>> valueList(const QString &z2);

// Builds the rows of one input; none when the input is empty or the item's
// column is not one of the dictionary.
//   Lookup*: code and shown name; numeric: op "=", "<" or ">" and the text;
//   string: the text; choice*: code and name; date: from and to.
std::vector<ConditionRow> buildRows(db::Connection &c, const ConditionItem &item, const QString &code, const QString &name,
                                    const QString &op = {}, const QDate &from = {}, const QDate &to = {});

// The condition handed back: fragments with placeholders joined by " and ",
// and the values in order. Rows whose item is unknown or not a column are left out.
struct BuiltCondition {
    QString text;
    QVariantList params;
};
BuiltCondition conditionOf(db::Connection &c, const std::vector<ConditionItem> &items, const std::vector<ConditionRow> &rows);

// The operator's saved conditions for the report, in their order; a row
// whose item or value cannot be read back is dropped. Z2 is only read back
// for the value it shows, never run.
std::vector<ConditionRow> loadSaved(db::Connection &c, const std::vector<ConditionItem> &items, const QString &operatorCode,
                                    const QString &reportCode);
// Replaces the operator's saved conditions for the report in one unit of
// work (none when keep is false); false when the database refused.
bool saveConditions(db::Connection &c, const QString &operatorCode, const QString &reportCode, const std::vector<ConditionRow> &rows,
                    bool keep);

} // namespace queries
