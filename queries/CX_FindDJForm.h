// 业务单据查找: the headers of one document kind over a date range and its
// filters, with footer sums, print and export, opening a listed document by
// a double click. The layouts of the 25 kinds are data (findLayout).
#pragma once

#include "PagedWindow.h"

#include <vector>

namespace queries {

struct FindColumn {
    QString field, title;
    bool hidden = false;
};

// The columns of a kind's header table; empty for a table not searched.
const std::vector<FindColumn> &findLayout(const QString &table);
// The 25 header tables of the search.
const QStringList &findTables();
// Kinds whose documents carry no goods lines.
bool findWithoutGoods(const QString &table);

struct FindFilter : PagedFilter {
    QString table;
    QString dept2 = QStringLiteral("%"); // transfers: dept is the out side, dept2 the in side
    bool deptEnabled = true;
    QString goods, category = QStringLiteral("%");
    int state = 0; // 0 all, 1 audited, 2 waiting
};
// The search statement with its values, without and with its order.
business::SqlCondition findSelect(db::Connection &c, const FindFilter &f);
business::SqlCondition findSql(db::Connection &c, const FindFilter &f);

class TFormCX_FindDJ : public PagedWindow {
    Q_OBJECT
public:
    explicit TFormCX_FindDJ(QWidget *parent = nullptr);
    ~TFormCX_FindDJ() override;

    ui::DataGrid *DBGridEh1 = nullptr, *DBGridEh2 = nullptr;
    QComboBox *DBLookupComboboxEh_BM1 = nullptr, *DBLookupComboboxEh_BM2 = nullptr, *DBLookupComboboxEh_LB = nullptr;
    QLineEdit *Edit_SPBM = nullptr;
    QToolButton *btCode = nullptr;
    QLabel *stSPMC = nullptr, *Label_BM1 = nullptr, *Label_BM2 = nullptr;
    QRadioButton *RadioGroup1_All = nullptr, *RadioGroup1_Audited = nullptr, *RadioGroup1_Waiting = nullptr;

    db::Dataset &kinds() { return *m_kinds; }
    const QString &currentTable() const { return m_table; }
    // Makes the kind of that header table current (as a move in the kind list).
    void chooseKind(const QString &table);

public slots:
    void tbHZClick() override;
    void tbTJClick() override;
    void tbPrintClick() override;
    void tbDCClick() override;
    void Edit_SPBMExit();
    void btCodeClick();
    void DBGridEh2DblClick();

private:
    void kindChanged();
    void lookupGoods(bool typed);
    void bindResult() override;
    // A kind is chosen and the operator holds its right; then the whole result is read.
    bool readAllFor(const QString &right);

    std::unique_ptr<db::Dataset> m_kinds;
    QString m_table;
    bool m_goodsTyped = false;
};

} // namespace queries
