// The purchasing and stock report windows on the report frame: purchase
// orders (CG001, CG002), purchase receipts (CG101, CG102), the purchase-price
// analysis (CG103), the transfer report (Kc109), the stock analysis (Kc005)
// and the stock movement analysis (Kc007).
#pragma once

#include "CG_ReportRules.h"
#include "KC_ReportRules.h"
#include "business/ReportFrame.h"

#include <QLineEdit>
#include <QProgressBar>
#include <memory>

namespace db {
class Dataset;
}

namespace stock {

// CG001 采购订单汇总表 and CG101 采购开单汇总表.
class TFormPurchaseSummary : public business::TFormReport {
    Q_OBJECT
public:
    TFormPurchaseSummary(business::ReportDef def, bool orders, QWidget *parent);
public slots:
    void ComboBox1Change();

protected:
    bool runReport() override;
    QString outputTitle() const override;
    QString pageHeader() const override;
    QString frReport1GetValue(const QString &name) const override;
    bool chartRow(int row) const override;

private:
    bool m_orders;
    PurchaseGrouping m_grouping;
};

class TFormCG001 : public TFormPurchaseSummary {
    Q_OBJECT
public:
    explicit TFormCG001(QWidget *parent = nullptr);
};

class TFormCG101 : public TFormPurchaseSummary {
    Q_OBJECT
public:
    explicit TFormCG101(QWidget *parent = nullptr);
};

// CG002 采购订单明细表 and CG102 采购开单明细表.
class TFormPurchaseDetail : public business::TFormReport {
    Q_OBJECT
public:
    TFormPurchaseDetail(business::ReportDef def, bool orders, QWidget *parent);
public slots:
    void DBGridEh1DblClick();

protected:
    bool runReport() override;
    QString pageHeader() const override;
    QString extraCostColumns() const override;

private:
    bool m_orders;
};

class TFormCG002 : public TFormPurchaseDetail {
    Q_OBJECT
public:
    explicit TFormCG002(QWidget *parent = nullptr);
};

class TFormCG102 : public TFormPurchaseDetail {
    Q_OBJECT
public:
    explicit TFormCG102(QWidget *parent = nullptr);
};

// CG103 商品进价分析表.
class TFormCG103 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormCG103(QWidget *parent = nullptr);
    ~TFormCG103() override;
    QComboBox *ComboBox_FilterItems = nullptr;
    QLineEdit *Edit_FilterContent = nullptr;
    ui::DataGrid *DBGridEh_Goods = nullptr; // the goods list (DBGridEh1 of the original layout)
public slots:
    void Edit_FilterContentChange();

protected:
    bool runReport() override;
    QString outputTitle() const override;
    QString pageHeader() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int currentGoods() const;
    std::unique_ptr<db::Dataset> m_goods;
    int m_listedRow = -1;
    bool m_listed = false;
};

// Kc109 调拨商品明细表.
class TFormKc109 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormKc109(QWidget *parent = nullptr);
    QComboBox *DBLookupComboboxEh_DC = nullptr, *DBLookupComboboxEh_DR = nullptr;
public slots:
    void DBGridEh1DblClick();

protected:
    bool runReport() override;
    QString pageHeader() const override;
    QString extraCostColumns() const override { return QStringLiteral("[DBJE][DBCB][DBCE]"); }
    QString frReport1GetValue(const QString &name) const override;
};

// Kc005 商品库存分析表.
class TFormKc005 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormKc005(QWidget *parent = nullptr);
    QToolButton *tbTZ = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    int displayFilter() const;
    void setDisplayFilter(int i);
public slots:
    void tbTZClick();
    void DBGridEh1DblClick();

protected:
    bool runReport() override;
    QString pageHeader() const override;
    QString extraCostColumns() const override { return QStringLiteral("[QCJE][RKJE][CKJE][CBJJ][JCJE]"); }
    bool rowShown(int row) const override;
    void showEvent(QShowEvent *e) override;

private:
    std::vector<QRadioButton *> m_filters;
};

// Kc007 商品增减变动情况表.
class TFormKc007 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormKc007(QWidget *parent = nullptr);
    QRadioButton *RB_SL = nullptr, *RB_JE = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    int mode() const;
public slots:
    void run();
    void DBGridEh1DblClick();

protected:
    bool runReport() override;
    QString outputTitle() const override;
    QString pageHeader() const override;
    QString frReport1GetValue(const QString &name) const override;
};

void registerReportWindows();

} // namespace stock
