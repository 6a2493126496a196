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

// CG001 采购订单汇总表, CG101 采购开单汇总表, CG002 采购订单明细表 and CG102
// 采购开单明细表 are declared as data, CG103 商品进价分析表 is the frame's
// goods list and its rule (StockAnalysisForms.cpp).
using TFormCG001 = business::TFormReport;
using TFormCG101 = business::TFormReport;
using TFormCG002 = business::TFormReport;
using TFormCG102 = business::TFormReport;
using TFormCG103 = business::TFormReport;

// Kc109 调拨商品明细表.
class TFormKc109 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormKc109(QWidget *parent = nullptr);
    QComboBox *DBLookupComboboxEh_DC = nullptr; // 调出部门
    QComboBox *DBLookupComboboxEh_DR = nullptr; // 调入部门

protected:
    bool runReport() override;
    QString frReport1GetValue(const QString &name) const override;
    QString pageHeader() const override;
    QString extraCostColumns() const override { return QStringLiteral("[DBJE][DBCB][DBCE]"); }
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

protected:
    bool runReport() override;
    QString outputTitle() const override;
    QString pageHeader() const override;
    QString frReport1GetValue(const QString &name) const override;
};

void registerReportWindows();

} // namespace stock
