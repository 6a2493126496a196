// 业务单据查找: the headers of one document kind over a date range and its
// filters, with footer sums, print and export, opening a listed document by
// a double click. The layouts of the 25 kinds are data (findLayout).
#pragma once

#include "business/ReportRules.h"

#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
namespace db {
class Connection;
class Dataset;
class KeysetPager;
}
namespace ui {
class DataGrid;
}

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

struct FindFilter {
    QString table;
    QDate from, to;
    QString dept = QStringLiteral("%"), dept2 = QStringLiteral("%"); // transfers: out and in
    bool deptEnabled = true;
    QString goods, category = QStringLiteral("%"), partner;
    int state = 0; // 0 all, 1 audited, 2 waiting
    business::SqlCondition extra;
    QString loginName, deptRights;
};
// The search statement with its values, without and with its order.
business::SqlCondition findSelect(db::Connection &c, const FindFilter &f);
business::SqlCondition findSql(db::Connection &c, const FindFilter &f);

class TFormCX_FindDJ : public QWidget {
    Q_OBJECT
public:
    explicit TFormCX_FindDJ(QWidget *parent = nullptr);
    ~TFormCX_FindDJ() override;

    QToolButton *tbHZ = nullptr, *tbTJ = nullptr, *tbPrint = nullptr, *tbDC = nullptr, *tbExit = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr, *DBGridEh2 = nullptr;
    QComboBox *ComboBox_sd = nullptr, *DBLookupComboboxEh_BM1 = nullptr, *DBLookupComboboxEh_BM2 = nullptr,
              *DBLookupComboboxEh_LB = nullptr;
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QLineEdit *Edit_SPBM = nullptr, *Edit_WLDW = nullptr;
    QToolButton *btCode = nullptr, *btWLDW = nullptr;
    QLabel *stSPMC = nullptr, *stWLDW = nullptr, *Label_BM1 = nullptr, *Label_BM2 = nullptr;
    QRadioButton *RadioGroup1_All = nullptr, *RadioGroup1_Audited = nullptr, *RadioGroup1_Waiting = nullptr;

    db::Dataset &kinds() { return *m_kinds; }
    db::Dataset &result() { return *m_result; }
    db::KeysetPager &pager() { return *m_pager; }
    const QString &currentTable() const { return m_table; }
    // Makes the kind of that header table current (as a move in the kind list).
    void chooseKind(const QString &table);

public slots:
    void tbHZClick();
    void tbTJClick();
    void tbPrintClick();
    void tbDCClick();
    void Edit_SPBMExit();
    void Edit_WLDWExit();
    void btCodeClick();
    void btWLDWClick();
    void DBGridEh2DblClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void kindChanged();
    void lookupGoods(bool typed);
    void lookupPartner(bool typed);
    void bindResult();
    // The rest of a long result, before it is printed or exported.
    bool fetchAll();

    std::unique_ptr<db::Dataset> m_kinds, m_result;
    std::unique_ptr<db::KeysetPager> m_pager;
    QString m_table;
    business::SqlCondition m_extra;
    bool m_goodsTyped = false, m_partnerTyped = false;
};

} // namespace queries
