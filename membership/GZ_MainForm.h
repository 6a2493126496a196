// 工资管理: one payroll month in a grid, its calculation and save, the
// audit and the accrual and payment vouchers. The rules are PayrollMonth's.
#pragma once

#include "PayrollService.h"

#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
namespace ui {
class DataGrid;
}

namespace membership {

class TFormGZ_Main : public QWidget {
    Q_OBJECT
public:
    explicit TFormGZ_Main(QWidget *parent = nullptr);
    ~TFormGZ_Main() override;

    PayrollMonth *month() const { return m_month.get(); }
    ui::DataGrid *grid() const { return DBGridEh1; }
    QPushButton *button(const QString &caption) const;

    // Loads the month of the fields (rebuilding the columns first when asked).
    void loadMonth(bool rebuildColumns = false);
    void Edit_NDExit();
    void tbSaveClick();
    void tbCalculateClick();
    void tbItemsClick();
    void tbTaxClick();
    void tbReportClick();
    void tbFormatClick();
    void tbPrintClick();
    void tbDCClick();
    void btOKClick();
    void btNotOKClick();
    void btMakeAccrualClick();
    void btDeleteAccrualClick();
    void btShowAccrualClick();
    void btMakePaymentClick();
    void btDeletePaymentClick();
    void btShowPaymentClick();
    // The pop-up menu.
    void miFetchStaffClick();
    void miCopyClick();
    void miPasteClick();
    void miClearAmountsClick();
    void miClearLinesClick();
    void miClearUnauditedClick();
    // Lines by keyboard: Insert appends one, Ctrl+Delete removes the current one.
    void insertLine();
    void deleteLine();

    QLineEdit *Edit_ND = nullptr;
    QSpinBox *Edit_YF = nullptr;
    QCheckBox *cbTax = nullptr;  // 计提个人所得税
    QCheckBox *cbMore = nullptr; // 显示增强功能
    QComboBox *cbPayAccount = nullptr;
    QMenu *PopupMenu1 = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool save(bool silent);
    void showState();
    void buildColumns();
    bool lacksAuditRight();
    // Runs a step, showing a refusal or a database error; true when it went through.
    bool attempt(const QString &action, const std::function<void()> &step);
    void showVoucher(const QString &number);
    void commitEditor();

    std::unique_ptr<PayrollMonth> m_month;
    ui::DataGrid *DBGridEh1 = nullptr;
    QGroupBox *m_more = nullptr;
    QString m_copiedYear, m_copiedMonth;
    QAction *m_paste = nullptr;
    bool m_loading = false;
};

} // namespace membership
