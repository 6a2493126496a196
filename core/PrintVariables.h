// The values of a document template's variables: company and operator
// texts, amounts in words, partner balances, stock, customer goods codes and
// packs. One object serves a whole print: lookups of the header's partner
// and departments are read once, and the per-line lookups (goods, stock,
// customer goods codes) are read for all lines together on first use, so a
// long document costs a few queries, not a few per line.
#pragma once

#include "platform/report/DataSource.h"
#include "platform/report/Expression.h"

#include <QHash>
#include <QSqlRecord>
#include <map>
#include <optional>
#include <vector>

class TFormDM;

namespace core {

class PrintVariables {
public:
    // amount: the kind's amount (DXJE, DX); extra: the title's addition (TITLE).
    PrintVariables(TFormDM &dm, const report::DataSource &header, const report::DataSource &lines, double amount,
                   QString extra);

    // The value for the line row (-1: none); nothing when the name is not
    // one of ours (line fields are the engine's own).
    std::optional<QString> value(const QString &name, int row);
    // For the renderer; this object must outlive the rendering.
    report::VariableFn function();

private:
    QVariant headerValue(const QString &field) const;
    QVariant lineValue(int row, const QString &field) const;
    QVariant lineAt(int row, int field) const;
    // Each distinct goods code of the lines once, and every line's place in
    // that list (-1 off the lines).
    void readLineGoods();
    int goodsOf(int row);
    // One row of a table by key, read once ("select * … where BM=?").
    const QSqlRecord &keyedRow(const QString &table, const QString &key);
    QString scalarOnce(const QString &cacheKey, const QString &sql, const QVariantList &params);
    // One goods column for every line's goods, by place, read on first use
    // of that column; a name that is no column of BM_SP reads nothing.
    const std::vector<QVariant> &goodsColumn(const QString &field);
    static QString goodsText(const std::vector<QVariant> &values, int goods);
    // Per-goods lookups for every line, read on first use.
    void readLineLookups();
    QString lineLookup(const std::vector<QString> PrintVariables::*values, int row);
    QString fieldReference(const QString &table, const QString &field, int row);

    TFormDM &m_dm;
    const report::DataSource &m_header;
    const report::DataSource &m_lines;
    double m_amount;
    QString m_extra;
    QHash<QString, QSqlRecord> m_rows;
    QHash<QString, QString> m_scalars;
    bool m_lineGoodsRead = false, m_lineLookupsRead = false;
    QStringList m_goodsCodes;
    std::vector<int> m_rowGoods;
    std::map<QString, std::vector<QVariant>> m_goods; // column (upper case) -> value per goods place (stable references)
    QStringList m_goodsColumns;
    QString m_partner;
    // A name as asked, read once: which variable, and for a field reference
    // its table and field.
    enum class Var { Unknown, Header, Reference, Title, Dxje, Dx, Jqh, Now, Czybm, RecordCount, Pmgg, ZkAddTj, QzAll, QzPrior,
                     CzAll, CzPrior, Hykh, Dwlb, Hyjb, Kcsl, Khspbm, BzslJs, BzslSs, BzslDw, Bzslhj };
    struct Name {
        Var var = Var::Unknown;
        QString table, field;
        const std::vector<QVariant> *goods = nullptr; // BM_SP references: the column's values, once read
    };
    Name parse(const QString &rawName) const;
    QHash<QString, Name> m_names;
    int m_lineSPBM = -1, m_lineSL = -1, m_lineSPMC = -1, m_lineSX01 = -1, m_lineJLDW = -1;
    std::vector<double> m_packs;
    std::vector<QString> m_stock, m_customerCodes;
};

// A number as the variables print it: its shortest decimal text, free of
// binary noise ("0.2", not "0.19999999999999998").
QString variableNumber(double v);

} // namespace core
