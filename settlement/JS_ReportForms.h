// The settlement report windows: money in and out by group (JS101), by
// settlement method (JS102, a double click analyses the method in JS107)
// and by document (JS107), the partner balance list in pages (JS103) with
// its four open-item windows (JS301-JS304), and the partner statement
// (JS106).
#pragma once

#include "JS_ReportRules.h"
#include "business/ReportFrame.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace db {
class Dataset;
}

namespace settlement {

// The staff boxes of JS102 and JS107 over one list for the chosen department.
struct StaffBoxes {
    QComboBox *JBR = nullptr, *ZDR = nullptr, *SHR = nullptr;
    void build(business::TFormReport &w, QHBoxLayout *row);
    void reload(const QString &dept);
    StaffFilter filter() const;
    // A choice taken over from another window: "%" keeps this one's.
    void take(const StaffFilter &f);
};

// JS101 收款付款情况汇总表.
class TFormJS101 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormJS101(QWidget *parent = nullptr);
public slots:
    void ComboBox1Change();

protected:
    bool runReport() override;
    QString outputTitle() const override;
    QString pageHeader() const override;
    QString frReport1GetValue(const QString &name) const override;
};

// JS102 收款付款情况明细表.
class TFormJS102 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormJS102(QWidget *parent = nullptr);
    StaffBoxes staff;
public slots:
    void DBGridEh1DblClick();

protected:
    bool runReport() override;
    QString pageHeader() const override;
};

// JS107 收款付款情况分析表.
class TFormJS107 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormJS107(QWidget *parent = nullptr);
    QComboBox *ComboBox_DJLX = nullptr, *DBLookupComboBox_JSFS = nullptr;
    StaffBoxes staff;
    // What JS102 hands over before it runs this window.
    void takeOver(const QString &dept, const StaffFilter &f, const QDate &from, const QDate &to, const QString &method);
public slots:
    void DBGridEh1DblClick();

protected:
    bool runReport() override;
    QString frReport1GetValue(const QString &name) const override;
};

// JS106 应收应付账款分析表.
class TFormJS106 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormJS106(QWidget *parent = nullptr);
    QLineEdit *Edit_WLDW = nullptr;
    QToolButton *btWLDW = nullptr;
    QLabel *stWLDW = nullptr;
    // The partner list's hand-over: this month, the partner, then a run.
    void showPartner(const QString &code, const QString &name);
    double netBalance() const { return m_net; }
public slots:
    void Edit_WLDWExit();
    void btWLDWClick();
    void DBGridEh1DblClick();

protected:
    bool beforeRun() override;
    bool runReport() override;
    QString frReport1GetValue(const QString &name) const override;

private:
    double m_net = 0;
};

// JS301-JS304 应收/应付/预收/预付账款分析 of one partner: modal, the open
// items on the report frame inside it.
class TFormOpenItems : public QDialog {
    Q_OBJECT
public:
    TFormOpenItems(int kind, const QString &partner, const QString &partnerName, QWidget *parent = nullptr);
    ~TFormOpenItems() override;
    business::TFormReport *report = nullptr;
};

// JS103 应收应付账款明细表: a paged list over BM_WLDW.
class TFormJS103 : public QWidget {
    Q_OBJECT
public:
    explicit TFormJS103(QWidget *parent = nullptr);
    ~TFormJS103() override;

    std::vector<QRadioButton *> kinds;      // RB10 全部, RB11, RB12, RB14, RB13 (choice order 0..4)
    std::vector<QRadioButton *> directions; // RB20..RB23
    QComboBox *ComboBox_FilterItems = nullptr;
    QLineEdit *Edit_FilterContent = nullptr, *Edit_PageSize = nullptr;
    QPushButton *spFirst = nullptr, *spPrior = nullptr, *spNext = nullptr, *spLast = nullptr;
    QLabel *lbPageTotal = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    db::Dataset &list() { return *m_list; }
    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    int recordCount() const { return m_records; }
    BalanceListChoice choice() const;
    // The footers' sums: every matching partner (true) or the loaded rows.
    void load(int page, bool allRows);
public slots:
    void openItems(int kind);
    void DBGridEh1DblClick();
    void tbDCClick();
    void tbPrintClick();

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void setFooters(const BalanceFooters &f);
    int m_page = 1, m_pageCount = 0, m_records = 0, m_pageSize = 0;
    std::unique_ptr<db::Dataset> m_list;
};

void registerReportWindows();

} // namespace settlement
