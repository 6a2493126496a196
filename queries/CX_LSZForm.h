// 商品采购流水帐 and 商品销售流水帐: every audited line of receipts and
// purchase returns (or sales tickets and returns) in a date range, returns
// negated so the footer is net; one class for both directions.
#pragma once

#include "business/ReportRules.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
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

struct JournalFilter {
    bool sales = false;
    QDate from, to;
    QString dept = QStringLiteral("%");
    QString partner;
    bool open = false, settled = false; // 未结清, 已结清
    business::SqlCondition extra;
    QString loginName, deptRights;
};
// The journal's select, its unique order (RQ,Sort,DJID,XH) and the two together.
business::SqlCondition journalSelect(db::Connection &c, const JournalFilter &f);
const QStringList &journalKeys();
business::SqlCondition journalSql(db::Connection &c, const JournalFilter &f);
// The condition dialog's number item names the result column; the query needs the header's.
QString journalCondition(QString text);

class TFormCX_LSZ : public QWidget {
    Q_OBJECT
public:
    TFormCX_LSZ(bool sales, QWidget *parent = nullptr);
    ~TFormCX_LSZ() override;

    QToolButton *tbHZ = nullptr, *tbTJ = nullptr, *tbPrint = nullptr, *tbDC = nullptr, *tbPrintFormat = nullptr,
                *tbBL = nullptr, *tbExit = nullptr;
    QComboBox *ComboBox_sd = nullptr, *DBLookupComboboxEh_BM = nullptr;
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QLineEdit *Edit_WLDW = nullptr;
    QToolButton *btWLDW = nullptr;
    QLabel *stWLDW = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    db::Dataset &result() { return *m_result; }
    db::KeysetPager &pager() { return *m_pager; }
    bool isOpen() const { return m_open; }
    const QString &code() const { return m_code; }

public slots:
    void tbHZClick();
    void tbTJClick();
    void tbPrintClick();
    void tbDCClick();
    void tbPrintFormatClick();
    void tbBLClick();
    void Edit_WLDWExit();
    void btWLDWClick();
    void DBGridEh1DblClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void bindResult();
    // The rest of a long result, before it is printed or exported.
    bool fetchAll();
    bool m_sales;
    QString m_code;
    std::unique_ptr<db::Dataset> m_result;
    std::unique_ptr<db::KeysetPager> m_pager;
    business::SqlCondition m_condition;
    bool m_open = false, m_partnerTyped = false;
};

} // namespace queries
