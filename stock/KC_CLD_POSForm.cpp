/*
 * Runs a pack split from the sale window: CreateForSaleLine starts a new bill for the goods on the
 * current sale line, and afterAudit stores the resulting codes and closes the dialog. The dialog
 * only wraps the form, and registerCounterSplit installs the whole sequence as the
 * splitPackForSale service. The sale reads the result after the modal loop ends, so m_result stays
 * empty unless an audit has filled it.
 */
#include "KC_CLD_POSForm.h"

#include "platform/db/Dataset.h"
#include "platform/ui/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace stock {

TFormKC_CLD_POS::TFormKC_CLD_POS(QWidget *parent, business::DocumentSession *session)
    : PackSplitForm(parent, session, true)
{
}

void TFormKC_CLD_POS::CreateForSaleLine(const db::Dataset &saleLines, int currentLine, const db::Dataset &saleHeader)
{
    const QString pack = currentLine >= 0 && currentLine < saleLines.rowCount()
                             ? saleLines.value(currentLine, QStringLiteral("SPBM")).toString().trimmed()
                             : QString();
    const QString dept = saleHeader.rowCount() > 0 ? saleHeader.value(0, QStringLiteral("BMBM")).toString() : QString();
    // Set before tbADDClick, because the new bill takes its department from here.
    bill().setCounterDept(business::CostDept(session().connection ? *session().connection : bill().connection(), dept));
    // Cleared before the early return below, so a sale line without goods cannot return the codes
    // of an earlier split.
    m_result = {};
    tbADDClick();
    if (pack.isEmpty() || !bill().isOpen())
        return;
    btOK->setFocus();
    choosePack(pack, 1);
}

void TFormKC_CLD_POS::afterAudit(bool audit)
{
    // Only a split just made hands its goods to the sale.
    if (!audit)
        return;
    db::Dataset &l = *bill().lines();
    m_result.packCode = bill().headerValue(QStringLiteral("SPBM")).toString();
    m_result.partCode = l.rowCount() > 0 ? l.value(0, QStringLiteral("SPBM")).toString() : QString();
    // The form may itself be the top-level window, in which case there is no surrounding dialog to
    // accept.
    if (auto *dialog = qobject_cast<QDialog *>(window()); dialog && dialog != static_cast<QWidget *>(this))
        dialog->accept();
}

namespace {

class CounterSplitDialog : public QDialog {
public:
    CounterSplitDialog(QWidget *owner, business::DocumentSession *session) : QDialog(owner)
    {
        setObjectName(QStringLiteral("TFormKC_CLD_POS"));
        setWindowTitle(counterSplitDef().caption);
        auto *layout = new QVBoxLayout(this);
        form = new TFormKC_CLD_POS(this, session);
        form->setObjectName(QStringLiteral("TFormKC_CLD_POS_frame"));
        layout->addWidget(form);
        resize(900, 520);
    }
    void reject() override
    {
        // Qt routes both Esc and the close box through reject(); accept() after an audit bypasses
        // it and so asks nothing.
        if (form->FormCloseQuery())
            QDialog::reject();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Enter on the focused audit button audits; anywhere else it moves on
        // or does nothing, never pressing a button the cashier is not on.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            && !qobject_cast<QAbstractButton *>(QApplication::focusWidget())) {
            e->accept();
            return;
        }
        QDialog::keyPressEvent(e);
    }
    TFormKC_CLD_POS *form = nullptr;
};

} // namespace

QDialog *counterSplitDialog(QWidget *owner, TFormKC_CLD_POS **form, business::DocumentSession *session)
{
    auto *d = new CounterSplitDialog(owner, session);
    *form = d->form;
    return d;
}

void registerCounterSplit()
{
    core::stockServices().splitPackForSale.install(
        [](QWidget *owner, db::Dataset &lines, int currentLine, db::Dataset &header) {
            TFormKC_CLD_POS *form = nullptr;
            // The dialog owns the form, so the result is copied out by the return before the
            // dialog is destroyed.
            std::unique_ptr<QDialog> dialog(counterSplitDialog(owner, &form));
            form->CreateForSaleLine(lines, currentLine, header);
            ui::dialogs().runModal(*dialog);
            return form->result();
        });
}

} // namespace stock
