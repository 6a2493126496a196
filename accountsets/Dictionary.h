// The data dictionary as kept in the repository's text files (see
// data/dictionary/README.md): tables with their TB_ZB attributes, columns
// with their TB_MX attributes, and extra indexes.
#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace zt {

struct ColumnDef {
    int xh = 0;
    QString mc;
    QString lx;      // varchar, numeric, int, datetime, text, image, identity
    int kd = 0;
    int xsw = 0;
    bool allowNull = true; // false: not null and part of the key
    QString mr;      // "", "@@datetime" or a clause appended as it stands
    QString detail;
};

struct IndexDef {
    QString name;
    QStringList columns;
    bool unique = false;
};

struct TableDef {
    QString id;
    QString tableName;
    QString displayName;
    int isType = 0;
    QString isUse = QStringLiteral("T");
    QString isExecute = QStringLiteral("F");
    QString isEnd = QStringLiteral("F");
    QString upDownFlag;
    QString billName;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;

    const ColumnDef *column(const QString &name) const;
};

class DictionaryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Dictionary {
public:
    // Parses one file's text; `origin` names it in error messages.
    void parse(const QString &text, const QString &origin);
    // Every *.txt of a folder (a Qt resource folder works too), in name order.
    void loadFolder(const QString &folder);

    const std::vector<TableDef> &tables() const { return m_tables; }
    const TableDef *table(const QString &name) const;

    // The dictionary the programs carry: account-set tables, and the tables
    // of the system database itself.
    static const Dictionary &accountSet();
    static const Dictionary &systemDatabase();

private:
    std::vector<TableDef> m_tables;
};

} // namespace zt
