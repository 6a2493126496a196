// The manual voucher window 登记记账凭证 on the document frame, with its
// template tree, and the voucher dialog 登记记帐凭证(单) that fixed assets
// open on a voucher they wrote (the same window without the tree, in a
// dialog, with the dialog's own texts).
#pragma once

#include "VoucherService.h"
#include "business/DocumentForm.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QTreeWidget>

namespace ui {
class CellEditors;
}

namespace accounting {

class TFormZW_Jzpz : public business::TFormDocument {
    Q_OBJECT
public:
    explicit TFormZW_Jzpz(business::DocumentSession session, QWidget *parent = nullptr, bool dialog = false);
    ~TFormZW_Jzpz() override;

    // Opens the voucher of the number (the constructor of the callers that
    // want one voucher: payroll, opening by number).
    static TFormZW_Jzpz *CreateByID(QWidget *owner, const QString &number);

    VoucherService &voucher() { return static_cast<VoucherService &>(service()); }
    // Something typed that a close would lose: changes of a stored voucher,
    // or a line with content on a new one (an untouched new voucher is not).
    bool hasTypedChanges();
    const QString &rememberedSummary() const { return m_summary; }

    QComboBox *DBComboBox_PZZ = nullptr;
    QLineEdit *DBEdit_FJS = nullptr;
    QTreeWidget *tv_mb = nullptr; // null in the dialog
    QLabel *Label_ZDR = nullptr, *Label_SHR = nullptr;
    QPushButton *btBalance = nullptr, *btPrior = nullptr, *btNext = nullptr;

public slots:
    void btBalanceClick();
    void btPriorClick();
    void btNextClick();
    void FillTemplateTree();
    void tv_mbClick(QTreeWidgetItem *item);
    // The summary and account pickers of a line (the cells' buttons, 411/412).
    void pickSummary(int row);
    void PickAccount(int row);

public:
    // A typed summary or account code, as the cells take them.
    bool SQL_MXZYSetText(int row, const QString &text);
    bool SQL_MXKMBMSetText(int row, const QString &text);
    // Puts the account on the line, asking for its auxiliary item.
    void ApplyAccount(int row, const AccountChoice &a);

protected:
    void afterOpen() override;
    void RecalcTotals() override;
    void writeHeaderFromWindow() override;
    bool unauditRefused() override;
    bool kindHotKey(int action) override;
    double printAmount() override;
    void setButtonsAndEditors() override;

private:
    void buildWindow();
    void lineInserted(int row);
    int currentLine() const;
    void focusLine(int row, const QString &field);
    void dialogDelete();

    bool m_dialog;
    ui::CellEditors *m_editors = nullptr;
    QString m_summary;
    bool m_loadingTemplate = false;
};

// 登记记帐凭证(单): the voucher window in a modal dialog.
class TFormZW_JzpzShow : public QDialog {
    Q_OBJECT
public:
    TFormZW_JzpzShow(QWidget *owner, business::DocumentSession session);
    static TFormZW_JzpzShow *CreateByID(QWidget *owner, const QString &number);
    TFormZW_Jzpz &form() { return *m_form; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    TFormZW_Jzpz *m_form;
};

// The registry entries of both.
void registerVoucherWindows();

} // namespace accounting
