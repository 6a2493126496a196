// The rules every report window shares, without a screen: the result table
// held in memory, the query passes merged into it by key (sales first, then
// returns), the closing pass with its totals row and margin rate, the
// ranking, and the conditions every run adds (dates, department, category).
#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace business {

enum class FieldKind { Text, Integer, Number };

struct ReportField {
    QString name;
    QString label; // "销售出库|数量" is a two-line title
    FieldKind kind = FieldKind::Number;
    int width = 10;
    bool visible = true;
    bool centred = false;
};

// The result of a run: rows of fields, an index on the key field for the
// merge, and the order in which the rows are shown (by key until ranked).
class ReportTable {
public:
    void setFields(std::vector<ReportField> fields);
    const std::vector<ReportField> &fields() const { return m_fields; }
    ReportField *field(const QString &name);
    int fieldIndex(const QString &name) const;
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // The field the merge finds rows by.
    void setKey(const QString &field);
    const QString &key() const { return m_key; }

    void clear();
    int rowCount() const { return int(m_rows.size()); }
    int appendRow();
    QVariant value(int row, int field) const { return m_rows.at(std::size_t(row)).at(std::size_t(field)); }
    QVariant value(int row, const QString &field) const;
    void setValue(int row, const QString &field, const QVariant &v);
    // By field index (fieldIndex), for loops over many rows.
    void setValue(int row, int field, const QVariant &v);
    void add(int row, int field, double delta);
    // An empty cell counts as 0.
    double number(int row, const QString &field) const;
    void add(int row, const QString &field, double delta);
    // The row holding the key, or -1.
    int findKey(const QVariant &key) const;

    // Keeps the rows for which keep(row) holds, in their order.
    void keepRows(const std::function<bool(int)> &keep);

    // Rows in shown order (the index): a permutation of 0..rowCount()-1.
    const std::vector<int> &order() const { return m_order; }
    void setOrder(std::vector<int> order) { m_order = std::move(order); }
    // Shown position to row.
    int rowAt(int position) const { return m_order.at(std::size_t(position)); }

private:
    static QString keyText(const QVariant &v);
    std::vector<ReportField> m_fields;
    QHash<QString, int> m_fieldIndex;
    std::vector<std::vector<QVariant>> m_rows;
    QString m_key;
    int m_keyColumn = -1;
    QHash<QString, int> m_keyRows;
    std::vector<int> m_order;
};

// A condition in SQL with its values bound in order: " and …".
struct SqlCondition {
    QString text;
    QVariantList params;
    SqlCondition &operator+=(const SqlCondition &o)
    {
        text += o.text;
        params += o.params;
        return *this;
    }
};

// " and col >= ? and col < ?" from the first day to the day after the last,
// so rows stamped during the last second of the last day still count.
SqlCondition dateRange(const QString &column, const QDate &from, const QDate &to);
// The chosen department ("%" for all) with its sub-departments by code
// prefix, always within the operator's visible departments.
SqlCondition deptCondition(db::Connection &c, const QString &column, const QString &chosen, const QString &loginName,
                           const QString &deptRights);
// The chosen goods category ("%" for all) with its sub-categories.
SqlCondition categoryCondition(db::Connection &c, const QString &column, const QString &chosen);

enum class Move { Set, Add, Subtract };

struct PassColumn {
    QString field;
    int column; // in the query's select list
    Move move = Move::Set;
};

// One query whose grouped rows go into the result: a row with the same key
// is found through the index and changed, a new key appends a row with the
// key and name columns.
struct Pass {
    QString sql;
    QVariantList params;
    int keyColumn = 0;
    std::vector<PassColumn> newRow; // set only on appended rows (key field included)
    std::vector<PassColumn> values;
    // Rows whose key the result lacks are skipped instead of appended (the
    // stock of goods without movement).
    bool onlyExisting = false;
    // A null sum leaves its cell as it is (else an empty cell becomes 0): a
    // pass whose rows carry several sources' sums, null where one brought none.
    bool nullsUntouched = false;
};
void runPass(db::Connection &c, ReportTable &t, const Pass &p);

// The choices of one run of a report, as its window's selectors hold them.
struct ReportScope {
    QDate from, to;
    QString dept = QStringLiteral("%");     // chosen department code, "%" all
    QString category = QStringLiteral("%"); // chosen goods category, "%" all
    SqlCondition condition;                 // from the condition dialog (" and …")
    QString loginName;
    QString deptRights;
    QString operatorCode, operatorName;
    bool hideCost = false;
    QStringList goodsAttrCaptions; // SX01..SX03
    QDate businessDate;            // the server's date
    int qtyDecimals = 0, priceDecimals = 2;
};

// Fields of the result: a text or a number.
ReportField textField(const char *name, const char *label, int width, bool visible = true);
ReportField numberField(const char *name, const char *label, int width = 10, bool visible = true);
// Goods code, name, attributes 1 to 3 with the account set's captions and unit.
std::vector<ReportField> goodsFields(const QStringList &attrCaptions, int codeWidth = 15, int nameWidth = 30);
// A new row's goods code, name, attributes and unit from columns first..first+5.
std::vector<PassColumn> goodsNewRow(int first = 0);
// The moves of consecutive select columns from firstColumn on.
std::vector<PassColumn> passColumns(std::initializer_list<std::pair<const char *, Move>> fields, int firstColumn);

struct Closing {
    QStringList summed;        // added up, and cleared when exactly 0
    bool clearZeros = true;
    bool netColumns = false;   // SXSL = XSSL - THSL, SXJE = XSJE - THJE
    bool marginRate = false;   // XSMLL from XSML and SXJE
    bool sortField = true;     // Sort 1 on details, 0 on the totals row
    bool totalsRow = true;
    QString totalsField;       // where the totals label goes
    QString totalsLabel = QStringLiteral("合计");
};
// Net columns, sums, cleared zeros, margin rate and Sort on every detail row,
// then the totals row. Returns the totals row (or -1).
int closeResult(ReportTable &t, const Closing &c);

// Margin over net amount in percent, two places rounded half away from zero;
// none when the net amount is not above 0.
std::optional<double> marginRate(double margin, double netAmount);

// Orders the rows by Sort and the field; unless the field is the key the
// detail rows are numbered in IsMC (the highest value 1, ties in key order)
// and shown by rank with the totals row first.
void rankBy(ReportTable &t, const QString &field);
// Shown by Sort and key (or by key alone without a Sort field).
void orderByKey(ReportTable &t);

// The hour label of the hourly report: 9 gives "9 点", 13 "13点".
QString hourLabel(int hour);

} // namespace business
