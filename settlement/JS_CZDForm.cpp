/*
 * Runs the window for a member's recharge. A chosen type or a typed amount goes to
 * RechargeService, and showAmounts then reads the header back, so the boxes show what the service
 * kept and not what was typed. Once an audit is through, the member gets a single notice. Both
 * static creators go through the same window entry, which carries the caller's session into the
 * form.
 */
#include "JS_CZDForm.h"

#include "business/DocumentFormParts.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"

#include <QDialog>
#include <QVBoxLayout>

namespace settlement {

namespace {

// The kind's info is dereferenced unchecked, so TFormJS_CZD must be among the registered document
// kinds. The lambda keeps the bare session pointer, which must still be valid when the factory
// runs.
core::WindowEntry entryFor(business::DocumentSession *session)
{
    return business::documentWindowEntry(*business::documentKindInfo(QStringLiteral("TFormJS_CZD")),
                                         [session](QWidget *parent) { return new TFormJS_CZD(parent, session); });
}

// "1", "T" and "true" in any letter case count as on; an empty value or a small "t" counts as off.
bool switchedOn(const QString &v)
{
    return v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("T");
}

} // namespace

// The dialog is returned without being shown here. The member is entered only when a code was
// given and the service has a bill open; otherwise the window comes back without one.
QDialog *TFormJS_CZD::CreateForMember(QWidget *owner, const QString &memberCode, business::DocumentSession *session)
{
    auto *dialog = static_cast<QDialog *>(entryFor(session).factory(owner));
    if (auto *form = dialog->findChild<TFormJS_CZD *>(); form && !memberCode.isEmpty() && form->service().isOpen())
        form->partnerEntered(memberCode, false);
    return dialog;
}

QDialog *TFormJS_CZD::CreateWithBill(QWidget *owner, const QString &number, business::DocumentSession *session)
{
    return entryFor(session).factoryForNumber(owner, number);
}

TFormJS_CZD::TFormJS_CZD(QWidget *parent, business::DocumentSession *given)
    : SettlementForm(
          given, [](business::DocumentSession &s) { return std::make_unique<RechargeService>(s); }, parent)
{
    auto *row1 = new QHBoxLayout;
    headerArea()->addLayout(row1);
    addPartner(row1, QStringLiteral("会员"), QStringLiteral("KH"), false);
    // The right is read once, while the window is built; setButtonsAndEditors applies it on each
    // call.
    m_memberTyped = session().rights.hasOther(session().login.LoginName, QStringLiteral("HY_SG"));

    auto *row2 = new QHBoxLayout;
    headerArea()->addLayout(row2);
    label(this, row2, QStringLiteral("充值类型"));
    DBLookupComboboxEh_LX = editor<QComboBox>(this, row2, "DBLookupComboboxEh_LX");
    {
        db::Dataset types(*session().connection, QStringLiteral("BM_CZLX"), {QStringLiteral("BM")});
        types.load(QStringLiteral("select BM,MC,CZJE,ZSJE from BM_CZLX where QY_FLAG='T' order by BM"));
        business::fillCodeBox(*DBLookupComboboxEh_LX, types);
    }
    label(this, row2, QStringLiteral("充值金额"));
    DBEdit_JE = editor<QLineEdit>(this, row2, "DBEdit_JE");
    DBEdit_JE->setMaximumWidth(100);
    label(this, row2, QStringLiteral("赠送金额"));
    DBEdit_ZS = readOnlyBox(this, row2, "DBEdit_ZS", 100);
    row2->addStretch();

    auto *row3 = new QHBoxLayout;
    headerArea()->addLayout(row3);
    addDeptAndHandler(row3);
    addMethod(row3);
    row3->addStretch();

    auto *row4 = new QHBoxLayout;
    headerArea()->addLayout(row4);
    addNote(row4);
    addMakers(row4);

    // activated fires for the operator's choice only, so showCode in showAmounts cannot set the
    // type again. The editors are renewed because amountLocked may answer differently for another
    // type.
    connect(DBLookupComboboxEh_LX, &QComboBox::activated, this, [this] {
        if (!editable())
            return;
        recharge().setType(business::codeOf(*DBLookupComboboxEh_LX));
        showAmounts();
        setButtonsAndEditors();
    });
    // isModified is true only after typing, so passing through the field does not write the amount
    // again.
    connect(DBEdit_JE, &QLineEdit::editingFinished, this, [this] {
        if (DBEdit_JE->isModified())
            amountTyped(DBEdit_JE->text());
    });
    finishSetup();
}

void TFormJS_CZD::amountTyped(const QString &text)
{
    // Cleared first, so a second editingFinished for the same entry, as from Enter and then
    // leaving the field, does nothing.
    DBEdit_JE->setModified(false);
    if (!editable() || recharge().amountLocked())
        return;
    double v = 0;
    // If typedAmount returns false the service is not called, and showAmounts puts the header's
    // amount back in the box.
    if (typedAmount(recharge().header(), QStringLiteral("JE"), text, QStringLiteral("充值金额"), v))
        recharge().setAmount(v);
    showAmounts();
}

void TFormJS_CZD::showAmounts()
{
    RechargeService &s = recharge();
    business::showCode(*DBLookupComboboxEh_LX, s.headerValue(QStringLiteral("LXBM")).toString());
    DBEdit_JE->setText(amountText(s.headerValue(QStringLiteral("JE"))));
    DBEdit_JE->setModified(false);
    DBEdit_ZS->setText(amountText(s.headerValue(QStringLiteral("ZS"))));
    showCommon();
}

void TFormJS_CZD::afterOpen()
{
    if (service().isOpen())
        showAmounts();
}

// Taking an audit back also comes through here, but only redraws the amounts and sends nothing.
void TFormJS_CZD::afterAudit(bool audit)
{
    showAmounts();
    if (!audit)
        return;
    // One notice after the commit: WeChat when switched on, else the SMS.
    const QString member = recharge().headerValue(QStringLiteral("DWBM")).toString();
    const double total = recharge().headerValue(QStringLiteral("HJ")).toDouble();
    const ini::IniFile *ini = session().defaultIni;
    // Without an ini file the switch counts as off and the SMS is sent.
    if (ini && switchedOn(ini->readString(QStringLiteral("SMS"), QStringLiteral("msgCz"))))
        core::entryPoints().sendWxRecharge(this, recharge().header(), member, total);
    else
        core::entryPoints().sendSmsRecharge(this, member, total);
}

// Only the two keys for this window's own boxes are handled here; the rest goes to the base class.
bool TFormJS_CZD::kindHotKey(int action)
{
    switch (action) {
    case 172:
        DBLookupComboboxEh_LX->setFocus();
        return true;
    case 333:
        DBEdit_JE->setFocus();
        return true;
    default:
        return SettlementForm::kindHotKey(action);
    }
}

void TFormJS_CZD::setButtonsAndEditors()
{
    // The base class goes first, so that the locks set below have the last word.
    SettlementForm::setButtonsAndEditors();
    // A call that comes before the constructor has made DBEdit_JE ends here.
    if (!DBEdit_JE)
        return;
    const bool locked = !editable() || recharge().amountLocked();
    DBEdit_JE->setReadOnly(locked);
    DBEdit_JE->setFocusPolicy(locked ? Qt::NoFocus : Qt::StrongFocus);
    DBEdit_JE->setStyleSheet(locked ? QStringLiteral("background: #e0e0e0;") : QString());
    // Without HY_SG the member comes from the picker only.
    if (!m_memberTyped) {
        DBEdit_DW->setReadOnly(true);
        DBEdit_DW->setFocusPolicy(Qt::NoFocus);
        DBEdit_DW->setStyleSheet(QStringLiteral("background: #e0e0e0;"));
    }
}

void TFormJS_CZD::partnerTaken(const db::Dataset *rows, int row)
{
    recharge().takeMember(rows, row);
}

void TFormJS_CZD::deptChosen(const QString &code)
{
    recharge().setDepartment(code);
}

void TFormJS_CZD::handlerChosen(const QString &code)
{
    recharge().setHandler(code);
}

void TFormJS_CZD::methodChosen(const QString &code)
{
    recharge().setSettlementMethod(code);
}

} // namespace settlement
