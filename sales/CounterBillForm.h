// What the counter sale (TFormXS_XSD_POS) and the counter return
// (TFormXS_THD_POS) share on top of the sales window: the full-screen modal
// host, the title panel and the machine settings ([POS] DH, LJ, BX), the
// rights at opening, the next bill (a new number, or an empty number field
// for a typed one), the department remembered for the next bill and the
// salesperson of a new bill, the barcode box's Enter, the line guards, the
// counter's hot keys and its print through a receipt format.
#pragma once

#include "SalesBillForm.h"

#include <QDialog>

class QGridLayout;
class QLabel;

namespace sales {

class CounterHost;

class CounterBillForm : public SalesBillForm {
public:
    QLabel *LabelTitle = nullptr;
    QLineEdit *Edit_RQ = nullptr;  // 日期: the business date or the bill's
    QLineEdit *Edit_MSG = nullptr; // 信息: GG_XTBL.MSG

    // [POS] settings as read when the window was made.
    bool autoNumber() const { return m_autoNumber; }
    bool salespersonRequired() const { return m_salespersonRequired; }

    // The next bill: a new automatic number, or (DH off) an empty editable
    // number field that a typed number opens.
    void StartNextBill();
    void NewBill();
    // The bill is open and not yet audited (posted).
    bool editable();

protected:
    CounterBillForm(bool isReturn, QWidget *parent);
    CounterBillForm(bool isReturn, const business::DocumentSession &session, QWidget *parent);

    void afterOpen() override;
    void setButtonsAndEditors() override;
    bool kindHotKeyFirst(int action) override;
    bool kindHotKey(int action) override;
    bool removeLine(int row) override;
    bool barcodeTaken(const QString &) override { return false; }
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showHeader() override;
    // Where Enter on the empty barcode box goes without the salesperson rule.
    virtual QWidget *postButton() const = 0;
    // The check boxes' and buttons' places.
    QHBoxLayout *checksRow() const { return counterRow(7); }
    QGridLayout *buttonGrid() const { return m_buttons; }
    bool lacks(const char *right) const;
    // The audit with the hourglass, of the stored bill or (saving) of the
    // bill saved and audited in one unit: a failure shows failText with its
    // reason and leaves the bill saved and unposted. True when audited.
    bool postStored(const QString &failText, bool saving = false);
    // A report format (else a receipt format).
    static bool isReportFormat(const QString &path);
    // The form in its host (the form's parent), on the number or the next bill.
    static CounterHost *hosted(CounterBillForm *form, const QString &frameName, const QString &number);

private:
    void setupCounter();
    void readTitle();
    QString salespersonOfNewBill();

    bool m_autoNumber = true;
    bool m_salespersonRequired = false;
    QGridLayout *m_buttons = nullptr;
};

// The modal host of a counter window: maximised, Escape asks the unsaved
// question (the close box and 退出 close without it).
class CounterHost : public QDialog {
public:
    CounterHost(QWidget *parent, const QString &name, const QString &caption);
    void setForm(CounterBillForm *form);
    CounterBillForm *form() const { return m_form; }
    void reject() override;
    // Closes without the question.
    void closeWithoutQuestion();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    CounterBillForm *m_form = nullptr;
    bool m_quiet = false;
};

} // namespace sales
