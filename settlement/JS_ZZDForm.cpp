/*
 * Builds the window for a transfer between two accounts and keeps its editors in step with one
 * document. Edits go from the editors through slots into the header held by TransferService, and
 * afterOpen brings the stored values back once a document is open. The account, amount and cheque
 * number slots write nothing unless editable() allows it. The department, handler, note and maker
 * editors come from SettlementForm.
 */
#include "JS_ZZDForm.h"

#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"

#include <QDialog>
#include <QVBoxLayout>

namespace settlement {

// An empty number goes to the plain factory, a filled one to the factory that takes a number. The
// lambda carries the given session into the new form either way.
QDialog *TFormJS_ZZD::CreateWithBill(QWidget *owner, const QString &number, business::DocumentSession *session)
{
    const core::WindowEntry e = business::documentWindowEntry(
        *business::documentKindInfo(QStringLiteral("TFormJS_ZZD")),
        [session](QWidget *parent) { return new TFormJS_ZZD(parent, session); });
    return number.isEmpty() ? static_cast<QDialog *>(e.factory(owner)) : e.factoryForNumber(owner, number);
}

// The lambda must make a TransferService: transfer() casts the base service to that type without a
// check.
TFormJS_ZZD::TFormJS_ZZD(QWidget *parent, business::DocumentSession *given)
    : SettlementForm(
          given, [](business::DocumentSession &s) { return std::make_unique<TransferService>(s); }, parent)
{
    auto *row1 = new QHBoxLayout;
    headerArea()->addLayout(row1);
    label(this, row1, QStringLiteral("付款帐户"));
    DBLookupComboboxEh_ZC = editor<QComboBox>(this, row1, "DBLookupComboboxEh_ZC");
    label(this, row1, QStringLiteral("收款帐户"));
    DBLookupComboboxEh_ZR = editor<QComboBox>(this, row1, "DBLookupComboboxEh_ZR");
    for (QComboBox *box : {DBLookupComboboxEh_ZC, DBLookupComboboxEh_ZR}) {
        fillAccountBox(*box, transfer().accounts());
        box->setMinimumWidth(200);
    }
    row1->addStretch();

    auto *row2 = new QHBoxLayout;
    headerArea()->addLayout(row2);
    label(this, row2, QStringLiteral("金额"));
    DBEdit_JE = editor<QLineEdit>(this, row2, "DBEdit_JE");
    DBEdit_JE->setMaximumWidth(110);
    label(this, row2, QStringLiteral("支票号"));
    DBEdit_ZPH = editor<QLineEdit>(this, row2, "DBEdit_ZPH");
    DBEdit_ZPH->setMaxLength(20);
    row2->addStretch();

    auto *row3 = new QHBoxLayout;
    headerArea()->addLayout(row3);
    addDeptAndHandler(row3);
    row3->addStretch();

    auto *row4 = new QHBoxLayout;
    headerArea()->addLayout(row4);
    addNote(row4);
    addMakers(row4);

    // activated fires for a choice by the user and not for setCurrentIndex, so showAccounts can
    // fill the boxes without writing back to the document.
    const auto chosen = [this](QComboBox *box, const QString &prefix) {
        if (!editable())
            return;
        transfer().setAccount(prefix, box->currentData().toString());
    };
    connect(DBLookupComboboxEh_ZC, &QComboBox::activated, this, [this, chosen] { chosen(DBLookupComboboxEh_ZC, QStringLiteral("ZC_")); });
    connect(DBLookupComboboxEh_ZR, &QComboBox::activated, this, [this, chosen] { chosen(DBLookupComboboxEh_ZR, QStringLiteral("ZR_")); });
    // editingFinished also comes when focus leaves an untouched box; isModified keeps such a visit
    // from writing the amount.
    connect(DBEdit_JE, &QLineEdit::editingFinished, this, [this] {
        if (DBEdit_JE->isModified())
            amountTyped(DBEdit_JE->text());
    });
    connect(DBEdit_ZPH, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (editable())
            transfer().header().setValue(0, QStringLiteral("ZPH"), t);
    });
    finishSetup();
}

// A refused text leaves JE as it was, and the last line then shows the stored amount again. The
// modified mark is cleared first, so a second editingFinished does not handle the same text twice.
void TFormJS_ZZD::amountTyped(const QString &text)
{
    DBEdit_JE->setModified(false);
    if (!editable())
        return;
    double v = 0;
    if (typedAmount(transfer().header(), QStringLiteral("JE"), text, QStringLiteral("金额"), v))
        transfer().header().setValue(0, QStringLiteral("JE"), v);
    DBEdit_JE->setText(amountText(transfer().headerValue(QStringLiteral("JE"))));
}

// findData gives -1 for a code that is not in the list, which leaves the box without a selection.
void TFormJS_ZZD::showAccounts()
{
    TransferService &s = transfer();
    DBLookupComboboxEh_ZC->setCurrentIndex(DBLookupComboboxEh_ZC->findData(s.headerValue(QStringLiteral("ZC_KMBM")).toString()));
    DBLookupComboboxEh_ZR->setCurrentIndex(DBLookupComboboxEh_ZR->findData(s.headerValue(QStringLiteral("ZR_KMBM")).toString()));
    DBEdit_JE->setText(amountText(s.headerValue(QStringLiteral("JE"))));
    DBEdit_JE->setModified(false);
    DBEdit_ZPH->setText(s.headerValue(QStringLiteral("ZPH")).toString());
}

void TFormJS_ZZD::afterOpen()
{
    if (!transfer().isOpen())
        return;
    showAccounts();
    showCommon();
}

bool TFormJS_ZZD::kindHotKey(int action)
{
    switch (action) {
    case 142:
        DBLookupComboboxEh_ZC->setFocus();
        return true;
    case 143:
        DBLookupComboboxEh_ZR->setFocus();
        return true;
    case 151:
        DBLookupComboboxEh_BM->setFocus();
        return true;
    default:
        return SettlementForm::kindHotKey(action);
    }
}

void TFormJS_ZZD::deptChosen(const QString &code)
{
    transfer().setDepartment(code);
}

void TFormJS_ZZD::handlerChosen(const QString &code)
{
    transfer().setHandler(code);
}

} // namespace settlement
