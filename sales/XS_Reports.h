// The sales report windows on the report frame: orders (XS001, XS002),
// sales summary and detail (XS101, XS102), supplier analysis (XS104), slow
// movers (XS105), goods flow (XS106), commission (XS107), sales by hour
// (XS108) and receipts by settlement method (XS109).
#pragma once

#include "XS_ReportRules.h"
#include "business/ReportFrame.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace db {
class Dataset;
}

namespace sales {

// The choices of the window's selectors for one run.
ReportRun runOf(const business::TFormReport &w);

// XS001 销售订单汇总表 and XS101 销售开单汇总表 (a summary by the chosen
// grouping), XS002 销售订单明细表 and XS102 销售开单明细表 (one row per goods
// item) are declared as data (XS_Reports.cpp).
using TFormXS001 = business::TFormReport;
using TFormXS101 = business::TFormReport;
using TFormXS002 = business::TFormReport;
using TFormXS102 = business::TFormReport;
void registerSummaryWindows();

// XS104 供货商销售分析表.
class TFormXS104 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormXS104(QWidget *parent = nullptr);
    ~TFormXS104() override;
    QComboBox *DBLookupComboBox_JSFS = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    ui::DataGrid *DBGridEh_Left = nullptr;
public slots:
    void Edit_FilterContentChange();
    void CheckBox1Click();

protected:
    bool runReport() override;
    QString pageHeader() const override;
    QString extraCostColumns() const override { return QStringLiteral("[RKSL][RKJE]"); }
    QString frReport1GetValue(const QString &name) const override;
    bool rowShown(int row) const override;

private:
    std::unique_ptr<db::Dataset> m_suppliers;
    QString m_supplierName;
};

// XS105 滞销商品明细表.
class TFormXS105 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormXS105(QWidget *parent = nullptr);
    QRadioButton *rb1 = nullptr, *rb2 = nullptr, *rb3 = nullptr;
    QLineEdit *Edit_XL = nullptr;

protected:
    bool runReport() override;
    QString pageHeader() const override;
};

// XS106 商品销售流向表: its goods list is the frame's (XS_OtherReports.cpp).
using TFormXS106 = business::TFormReport;

// XS107 员工提成明细表.
class TFormXS107 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormXS107(QWidget *parent = nullptr);
    QPushButton *BitBtn_FX = nullptr;
    // The department condition of the last run, for the drill-down.
    const SqlCondition &lastDeptCondition() const { return m_lastDept; }
public slots:
    void BitBtn_FXClick();

protected:
    bool runReport() override;

private:
    bool m_goodsRates = false;
    bool m_seeAll = true;
    SqlCondition m_lastDept;
};

// XS108 销售开单日报表.
class TFormXS108 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormXS108(QWidget *parent = nullptr);

protected:
    bool runReport() override;
    QString pageHeader() const override;
    QString frReport1GetValue(const QString &name) const override;
};

// XS109 销售收款明细表.
class TFormXS109 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormXS109(QWidget *parent = nullptr);
    QRadioButton *RB1 = nullptr, *RB2 = nullptr, *RB3 = nullptr, *RB4 = nullptr;
public slots:
    void RB1Click();

protected:
    bool runReport() override;
    QString pageHeader() const override;
    void closeEvent(QCloseEvent *e) override;

private:
    int group() const;
    std::vector<Method> m_methods;
    bool m_creating = true;
};

// The windows declared as data and XS106, registered from their files.
void registerGoodsFlowWindow();

} // namespace sales
