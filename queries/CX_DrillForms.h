// The small modal windows other windows open on their current data: the
// vouchers of a document, its settlement history, the amortisations of a
// prepaid line, a customer's overdue receivables, a staff member's
// commission lines, and a goods item's receipts, sales and suppliers.
#pragma once

#include "business/ReportRules.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace db {
class Connection;
class Dataset;
}
namespace ui {
class DataGrid;
}

namespace queries {

// A modal list: a tool row above a grid over rows held in memory.
class TFormDrill : public QDialog {
    Q_OBJECT
public:
    TFormDrill(QWidget *owner, const QString &objectName, const QString &caption);
    ~TFormDrill() override;
    db::Dataset &rows() { return *m_rows; }
    ui::DataGrid *DBGridEh1 = nullptr;

protected:
    struct Column {
        const char *field, *title;
        int decimals = -1;
        bool date = false;
        bool sum = false;
        bool visible = true;
    };
    void setColumns(const std::vector<Column> &columns);
    QHBoxLayout *toolRow() const { return m_tools; }
    QToolButton *addTool(const char *name, const QString &caption);
    std::unique_ptr<db::Dataset> m_rows;

private:
    QHBoxLayout *m_tools = nullptr;
};

// ---- 调阅记账凭证 ----
QStringList voucherIds(db::Connection &c, const QString &voucherNumber);
class TFormCX_JZPZ : public TFormDrill {
    Q_OBJECT
public:
    TFormCX_JZPZ(QWidget *owner, const QString &voucherNumber);
    QComboBox *ComboBox1 = nullptr;
public slots:
    void ComboBox1Change();
};

// ---- 结算历程 ----
struct HistoryRow {
    int SORT = 0;
    QDateTime RQ;
    QString LX, ID;
    double JE = 0;
    QString JBRMC, BZ;
};
// The payment made with the document itself (not for DHD, XDD, SKD, FKD),
// then the audited receipts, payments and offsets of it, with the totals row first.
std::vector<HistoryRow> settlementHistory(db::Connection &c, const QString &kind, const QString &id, const QDateTime &rq,
                                          double paidAtOnce);
class TFormCX_JSLC : public TFormDrill {
    Q_OBJECT
public:
    TFormCX_JSLC(QWidget *owner, const QString &kind, const QString &id, const QDateTime &rq, double paidAtOnce);
};

// ---- 摊销历程 ----
class TFormCX_TXLC : public TFormDrill {
    Q_OBJECT
public:
    TFormCX_TXLC(QWidget *owner, const QString &lineId, const QStringList &accountPath);
};

// ---- 客户超期未付款记录 ----
struct OverdueRow {
    int SORT = 0; // 0 opening receivable, 1 sales ticket
    QDateTime RQ, JSQZ;
    QString LX, ID, ZY, BMMC, JBRMC, BZ;
    double YJS = 0, EJS = 0, WJS = 0;
};
// Open receivables whose deadline is before the end of today: opening items first.
std::vector<OverdueRow> overdueItems(db::Connection &c, const QString &customer, const QDate &today);
class TFormCX_CQWFKJL : public TFormDrill {
    Q_OBJECT
public:
    TFormCX_CQWFKJL(QWidget *owner, const QString &customerCode, const QString &customerName);
    bool HasOverdueItems = false;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
};

// ---- 提成分析 ----
struct CommissionRow {
    int SORT = 0; // 1 ticket, 2 return, 0 the totals row
    QDateTime RQ;
    QString LX, ID, SPBM, SPMC, SX01, SX02, SX03, JLDW;
    std::optional<double> SL, DJ, JE, LR, TCL_SL, TCL_JE, TCL_LR, TCE_SL, TCE_JE, TCE_LR, TCE_HJ;
};
// goodsRates: the machine setting TC is not 0 (the goods carry the rates).
std::vector<CommissionRow> commissionRows(db::Connection &c, const QString &staff, const QDate &from, const QDate &to,
                                          const business::SqlCondition &dept, bool goodsRates);
class TFormCX_TCFX : public TFormDrill {
    Q_OBJECT
public:
    TFormCX_TCFX(QWidget *owner, const QString &staff, const QDate &from, const QDate &to, const business::SqlCondition &dept);
};

// ---- 商品采购入库记录 / 商品销售出库记录 / 供货商 ----
business::SqlCondition goodsRecordsSql(db::Connection &c, bool sales, const QString &dept, const QString &goods, const QDate &from,
                                       const QDate &to, const QString &loginName, const QString &deptRights);
class TFormCX_RKJL : public TFormDrill {
    Q_OBJECT
public:
    TFormCX_RKJL(QWidget *owner, bool sales, const QString &deptCode, const QString &deptName, const QString &goodsCode,
                 const QString &goodsName);
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QLineEdit *Edit1 = nullptr;
public slots:
    void tbHZClick();
    void Edit1Change();

private:
    bool m_sales;
    QString m_dept, m_goods;
};
class TFormCX_GHS : public TFormDrill {
    Q_OBJECT
public:
    TFormCX_GHS(QWidget *owner, const QString &goodsCode, const QString &goodsName);
};

} // namespace queries
