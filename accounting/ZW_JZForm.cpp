/*
 * Closes the current period or takes the last closing back, both from one modal dialog. The period
 * lives in DM().Options: shown() copies it out for the request, and takePeriod() writes the
 * returned period back and redraws the fields. Both buttons test the right first, then ask, then
 * call the database. The options change after a call that returned normally, so a failed move
 * leaves the displayed period as it was.
 */
#include "ZW_JZForm.h"

#include "FormParts.h"
#include "VoucherRules.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "core/PartnerPosting.h"
#include "core/RightsCheck.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace accounting {

namespace {
const QString kTip = QStringLiteral("提示：");
}

TFormZW_JZ::TFormZW_JZ(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TFormZW_JZ"));
    setWindowTitle(QStringLiteral("月末结转损益"));
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    root->addLayout(form);
    ComboBox_PZZ = new QComboBox(this);
    ComboBox_PZZ->setObjectName(QStringLiteral("ComboBox_PZZ"));
    ComboBox_PZZ->setEditable(true);
    ComboBox_PZZ->addItems({QStringLiteral("记"), QStringLiteral("收"), QStringLiteral("付"), QStringLiteral("转")});
    form->addRow(QStringLiteral("凭证字："), ComboBox_PZZ);
    Edit_ZY = new QLineEdit(QStringLiteral("结转损益"), this);
    Edit_ZY->setObjectName(QStringLiteral("Edit_ZY"));
    Edit_ZY->setMaxLength(40);
    form->addRow(QStringLiteral("摘    要："), Edit_ZY);
    Edit_ND = new QLineEdit(this);
    Edit_ND->setObjectName(QStringLiteral("Edit_ND"));
    Edit_ND->setReadOnly(true);
    form->addRow(QStringLiteral("会计年度："), Edit_ND);
    Edit_QJ = new QLineEdit(this);
    Edit_QJ->setObjectName(QStringLiteral("Edit_QJ"));
    Edit_QJ->setReadOnly(true);
    form->addRow(QStringLiteral("会计期间："), Edit_QJ);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The date is derived from the period by GetRQ and is there to be seen, not chosen.
    DateTimePicker1->setEnabled(false);
    form->addRow(QStringLiteral("结转日期："), DateTimePicker1);
    auto *note = new QPlainTextEdit(this);
    note->setReadOnly(true);
    note->setPlainText(QStringLiteral("把本期已审核凭证中各损益类科目的余额转入[本年利润]科目，"
                                      "每个损益类别生成一张已审核的结转凭证，并进入下一会计期间。"
                                      "取消上期损益结转将删除上一期间的结转凭证，并回到上一会计期间。"));
    note->setMaximumHeight(80);
    root->addWidget(note);
    auto *buttons = new QHBoxLayout;
    root->addLayout(buttons);
    BitBtn1 = new QPushButton(QStringLiteral("开始结转本期损益"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("取消上期损益结转"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormZW_JZ::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormZW_JZ::BitBtn2Click);

    // Without an enabled account set both buttons stay grey and ShowMsg is not run, so year and
    // period remain empty.
    const bool enabled = DM().Options.AccountSetEnabled;
    BitBtn1->setEnabled(enabled);
    BitBtn2->setEnabled(enabled);
    if (enabled)
        ShowMsg();
}

void TFormZW_JZ::ShowMsg()
{
    const core::AccountSetOptions &o = DM().Options;
    // Month 13 lies past the last calendar month, so there is no period to name. The cleared
    // summary also makes BitBtn1Click stop at its summary check until a text is typed.
    if (o.CurrentMonth == 13) {
        Edit_ZY->clear();
        Edit_ND->clear();
        Edit_QJ->clear();
    } else {
        // This replaces whatever summary was typed, since ShowMsg runs again after a successful
        // closing or cancel.
        Edit_ZY->setText(texts::closingSummary(o.CurrentMonth));
        Edit_ND->setText(QString::number(o.StartYear));
        Edit_QJ->setText(QString::number(o.CurrentMonth));
    }
    DateTimePicker1->setDate(GetRQ());
}

QDate TFormZW_JZ::GetRQ() const
{
    const core::AccountSetOptions &o = DM().Options;
    return periodLastDay(o.StartYear, o.CurrentMonth);
}

PeriodShown TFormZW_JZ::shown() const
{
    const core::AccountSetOptions &o = DM().Options;
    return PeriodShown{o.StartYear, o.StartMonth, o.CurrentMonth};
}

// Writes the new period into the shared options, not just into this dialog, so other code reading
// DM().Options sees it at once. ShowMsg must come last because it reads those options.
void TFormZW_JZ::takePeriod(const PeriodShown &p)
{
    core::AccountSetOptions &o = DM().Options;
    o.StartYear = p.year;
    o.StartMonth = p.firstMonth;
    o.CurrentMonth = p.month;
    ShowMsg();
}

// True means the operator lacks the right JZSY and the caller must stop. Closing and cancelling
// share this one right.
bool TFormZW_JZ::lacksClosingRight()
{
    TFormDM &dm = DM();
    return core::lacksRight(this, QStringLiteral("JZSY"), dm.Login.LoginName, dm.Rights.OtherRights, &dm.MainConnection);
}

void TFormZW_JZ::BitBtn1Click()
{
    if (lacksClosingRight())
        return;
    // The box is editable, so a word outside the four offered is accepted, but a blank one is not.
    if (ComboBox_PZZ->currentText().trimmed().isEmpty()) {
        BLL_2::ShowMsg(this, QStringLiteral("还没有填写[凭证字]呢！"), kTip, ui::Icon::Warning);
        ComboBox_PZZ->setFocus();
        return;
    }
    if (Edit_ZY->text().trimmed().isEmpty()) {
        BLL_2::ShowMsg(this, QStringLiteral("还没有填写[摘要]呢！"), kTip, ui::Icon::Warning);
        Edit_ZY->setFocus();
        return;
    }
    // No is the default button, so a stray Enter does not start the closing.
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要结转本期损益吗?"), kTip, ui::Icon::Question, ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return;
    TFormDM &dm = DM();
    ClosingRequest r;
    r.period = shown();
    r.word = ComboBox_PZZ->currentText().trimmed();
    r.summary = Edit_ZY->text().trimmed();
    r.operatorName = dm.Login.OperatorName;
    r.operatorCode = dm.Login.OperatorCode;
    // Override cursors stack up for the whole application. The normal path and both catch branches
    // therefore restore it before a message box opens, or the wait cursor would stay over the
    // message and afterwards.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const PeriodShown now = closePeriod(dm.MainConnection, r);
        QApplication::restoreOverrideCursor();
        // Reached when closePeriod has returned without throwing; the next closing then starts
        // from the returned period.
        takePeriod(now);
    } catch (const core::PostingRefused &e) {
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, QStringLiteral("结转损益失败！"), e.message());
        return;
    } catch (const db::DbError &e) {
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, QStringLiteral("结转损益失败！"), e.message());
        return;
    }
    BLL_2::ShowMsg(this, QStringLiteral("结转损益成功！"), kTip, ui::Icon::Information);
}

void TFormZW_JZ::BitBtn2Click()
{
    if (lacksClosingRight())
        return;
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要取消上期结转损益吗?"), kTip, ui::Icon::Question, ui::Buttons::YesNo,
                       ui::Button::No)
        != ui::Button::Yes)
        return;
    TFormDM &dm = DM();
    try {
        // shown() is read before the call and takePeriod runs after it. If cancelClosing throws,
        // the options still hold the old period and the catch branch reports the reason.
        takePeriod(cancelClosing(dm.MainConnection, shown()));
    } catch (const core::PostingRefused &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("取消上期损益结转失败！"), e.message());
        return;
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("取消上期损益结转失败！"), e.message());
        return;
    }
    BLL_2::ShowMsg(this, QStringLiteral("取消上期损益结转成功！"), kTip, ui::Icon::Information);
}

void TFormZW_JZ::keyPressEvent(QKeyEvent *e)
{
    // dialogKey gets the key first; what it does not take goes to QDialog, which among other
    // things closes the dialog on Escape.
    if (!dialogKey(*this, e))
        QDialog::keyPressEvent(e);
}

} // namespace accounting
