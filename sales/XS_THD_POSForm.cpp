/*
 * Turns the counter window into the return counter: setupReturn adds the print option and the
 * buttons, and btOKClick takes a bill through split, save, audit and print before the next one
 * starts. Both constructors go through setupReturn, with or without a given session. Printing is
 * also offered on its own through btDYClick, and both ways meet in PrintBill.
 */
#include "XS_THD_POSForm.h"

#include "business/AssignJEForm.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/PrintFormats.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace sales {


TFormXS_THD_POS::TFormXS_THD_POS(QWidget *parent) : CounterBillForm(true, parent)
{
    setupReturn();
}

TFormXS_THD_POS::TFormXS_THD_POS(const business::DocumentSession &session, QWidget *parent)
    : CounterBillForm(true, session, parent)
{
    setupReturn();
}

CounterHost *TFormXS_THD_POS::CreateByID(QWidget *owner, const QString &number)
{
    return hostedNew<TFormXS_THD_POS>(owner, QStringLiteral("TFormXS_THD_POS"), QStringLiteral("前台退货"), number, nullptr);
}

CounterHost *TFormXS_THD_POS::CreateByID(QWidget *owner, const QString &number, const business::DocumentSession &session)
{
    return hostedNew<TFormXS_THD_POS>(owner, QStringLiteral("TFormXS_THD_POS"), QStringLiteral("前台退货"), number,
                                      &session);
}

void TFormXS_THD_POS::setupReturn()
{
    CheckBoxPrint = new QCheckBox(QStringLiteral("审核通过后打印单据"), this);
    CheckBoxPrint->setObjectName(QStringLiteral("CheckBoxPrint"));
    checksRow()->insertWidget(1, CheckBoxPrint);
    // The stored choice is restored before toggled is connected, so restoring it does not write it
    // back.
    CheckBoxPrint->setChecked(remembered(QStringLiteral("PrintDJ"), QStringLiteral("0")) == QLatin1String("1"));
    connect(CheckBoxPrint, &QCheckBox::toggled, this,
            [this](bool on) { setRemembered(QStringLiteral("PrintDJ"), on ? QStringLiteral("1") : QStringLiteral("0")); });
    // The frame's audit button is the counter return's, with its own steps.
    disconnect(btOK, nullptr, this, nullptr);
    btOK->setText(QStringLiteral("审核通过(&T)"));
    btOK->setMinimumHeight(36);
    btOK->show();
    buttonGrid()->addWidget(btOK, 0, 0);
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(addButton(btDY, "btDY", QStringLiteral("打印(&P)"), 0, 1), &QPushButton::clicked, this, [this] { btDYClick(); });
    connect(addButton(btExit, "btExit", QStringLiteral("退出[&E]"), 0, 2), &QPushButton::clicked, this,
            [this] { closeCounter(); });
    connect(tbCK, &QToolButton::clicked, this, [this] { copyFromDocument(QStringLiteral("XSD")); });
}

QWidget *TFormXS_THD_POS::postButton() const
{
    return btOK;
}

void TFormXS_THD_POS::setButtonsAndEditors()
{
    CounterBillForm::setButtonsAndEditors();
    // btDY is null until setupReturn has added it, and this method may be called earlier than
    // that.
    if (btDY)
        btDY->setEnabled(bill().isOpen());
}

// The split dialog works directly on the bill's header and settlement rows. Its block ends before
// showHeader, so the dialog is gone when the header is shown again, which happens after a cancel
// too.
bool TFormXS_THD_POS::Settle()
{
    bool ok = false;
    {
        business::TFormAssignJE1 d(this, bill().header(), *bill().settlement(), bill().methods(),
                                   def().printKindCode(), splitContext());
        ok = ui::dialogs().runModal(d) == QDialog::Accepted;
    }
    showHeader();
    return ok;
}

// The split comes before the save so that its amounts are stored with the bill. A No to the later
// questions therefore leaves a saved but unaudited bill in the window.
bool TFormXS_THD_POS::btOKClick()
{
    if (!readyToPost() || !Settle() || !SaveBill(true, QStringLiteral("审核")))
        return false;
    if (bill().headerValue(QStringLiteral("XJS")).toDouble() == 0 && !confirmed(QStringLiteral("您确信[本次现付]为零吗？")))
        return false;
    if (!beforeAudit(true))
        return false;
    if (!postStored(QStringLiteral("审核失败！")))
        return false;
    BLL_2::ShowMsg(this, QStringLiteral("审核成功！"), QStringLiteral("提示："), ui::Icon::Information);
    // Has to come before StartNextBill, because PrintBill reads the bill still in the window. A
    // failed print does not change the result: the audit is already done.
    if (CheckBoxPrint->isChecked())
        PrintBill();
    StartNextBill();
    return true;
}

// An empty path ends here, before dm is used. A report format goes to the document frame's print,
// another format to the receipt printer.
bool TFormXS_THD_POS::PrintBill()
{
    TFormDM *dm = nullptr;
    const core::PrintFormatFile f = printFile(dm);
    if (f.path.isEmpty())
        return false;
    if (isReportFormat(f.path))
        return business::TFormDocument::printBill();
    // One receipt; the return keeps no printed mark.
    ini::IniFile format(f.path);
    return dm->PrintReceipt(bill().header(), *bill().lines(), format, this);
}

void TFormXS_THD_POS::btDYClick()
{
    if (!mayPrint())
        return;
    // An unaudited bill is saved first, so the paper matches what is stored; if the save fails,
    // nothing is printed.
    if (!bill().isAudited() && !SaveBill(true, QStringLiteral("打印")))
        return;
    // A report says itself that it printed.
    TFormDM *dm = TFormDM::instance();
    const QString path = dm ? core::GetBillPrintFile(*dm, def().printKindCode()).path : QString();
    if (PrintBill() && !isReportFormat(path))
        BLL_2::ShowMsg(this, QStringLiteral("打印完成！"), QStringLiteral("提示："), ui::Icon::Information);
}

} // namespace sales
