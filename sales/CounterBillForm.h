// What the counter sale (TFormXS_XSD_POS) and the counter return
// (TFormXS_THD_POS) share on top of the sales window: the full-screen modal
// host, the title panel and the machine settings ([POS] DH, LJ, BX), the
// rights at opening, the next bill (a new number, or an empty number field
// for a typed one), the department remembered for the next bill and the
// salesperson of a new bill, the barcode box's Enter, the line guards, the
// counter's hot keys and its print through a receipt format; the steps
// before the split, the split's context, the grid's buttons, 消费 and the
// host each window is opened in.
#pragma once

#include "SalesBillForm.h"
#include "business/AssignJEForm.h"
#include "core/PrintFormats.h"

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
    // A button of the grid; an unposted one freezes once the bill is posted.
    QPushButton *addButton(QPushButton *&button, const char *name, const QString &text, int row, int col,
                           bool unposted = false);
    // 退出: closes the host without the unsaved question.
    void closeCounter();
    // Before the split of 落单 or 审核通过: the bill editable, the audit right,
    // the header from the window and the bill's checks (their text shown).
    bool readyToPost();
    // The cashier's yes to the question (no by default).
    bool confirmed(const QString &question);
    // The bill is open and the operator may print it.
    bool mayPrint();
    // The open bill's print format file and the data module (an empty path
    // without either).
    core::PrintFormatFile printFile(TFormDM *&dm);
    // What either split dialog needs of the run: the default method, the
    // server date and the operator.
    business::SplitContext splitContext() const;
    // The audit with the hourglass, of the stored bill or (saving) of the
    // bill saved and audited in one unit: a failure shows failText with its
    // reason and leaves the bill saved and unposted. True when audited.
    bool postStored(const QString &failText, bool saving = false);
    // A report format (else a receipt format).
    static bool isReportFormat(const QString &path);
    // The form in its host (the form's parent), on the number or the next bill.
    static CounterHost *hosted(CounterBillForm *form, const QString &frameName, const QString &number);
    // A new form of the class in a new host of that name (the data module's
    // session, or a copy of the given one), on the number or the next bill.
    template <class Form>
    static CounterHost *hostedNew(QWidget *owner, const QString &name, const QString &caption, const QString &number,
                                  const business::DocumentSession *session);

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

template <class Form>
CounterHost *CounterBillForm::hostedNew(QWidget *owner, const QString &name, const QString &caption, const QString &number,
                                        const business::DocumentSession *session)
{
    auto *host = new CounterHost(owner, name, caption);
    Form *form = session ? new Form(*session, host) : new Form(host);
    return hosted(form, name + QStringLiteral("_frame"), number);
}

} // namespace sales
