#include "XS_THD_POSForm.h"

#include "Windows.h"

#include "business/AssignJEForm.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/PrintFormats.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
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
    auto *host = new CounterHost(owner, QStringLiteral("TFormXS_THD_POS"), QStringLiteral("前台退货"));
    return hosted(new TFormXS_THD_POS(host), QStringLiteral("TFormXS_THD_POS_frame"), number);
}

CounterHost *TFormXS_THD_POS::CreateByID(QWidget *owner, const QString &number, const business::DocumentSession &session)
{
    auto *host = new CounterHost(owner, QStringLiteral("TFormXS_THD_POS"), QStringLiteral("前台退货"));
    return hosted(new TFormXS_THD_POS(session, host), QStringLiteral("TFormXS_THD_POS_frame"), number);
}

void TFormXS_THD_POS::setupReturn()
{
    CheckBoxPrint = new QCheckBox(QStringLiteral("审核通过后打印单据"), this);
    CheckBoxPrint->setObjectName(QStringLiteral("CheckBoxPrint"));
    checksRow()->insertWidget(1, CheckBoxPrint);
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
    btDY = new QPushButton(QStringLiteral("打印(&P)"), this);
    btDY->setObjectName(QStringLiteral("btDY"));
    btDY->setMinimumHeight(36);
    buttonGrid()->addWidget(btDY, 0, 1);
    connect(btDY, &QPushButton::clicked, this, [this] { btDYClick(); });
    btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
    btExit->setObjectName(QStringLiteral("btExit"));
    btExit->setMinimumHeight(36);
    buttonGrid()->addWidget(btExit, 0, 2);
    connect(btExit, &QPushButton::clicked, this, [this] {
        if (auto *host = dynamic_cast<CounterHost *>(window()))
            host->closeWithoutQuestion();
        else
            close();
    });
    connect(tbCK, &QToolButton::clicked, this, [this] { copyFromDocument(QStringLiteral("XSD")); });
    disconnect(tbXF, nullptr, nullptr, nullptr);
    connect(tbXF, &QToolButton::clicked, this, [this] {
        if (core::lacksRight(this, QStringLiteral("POS_SEE_XFJL"), session().login.LoginName, session().rights.OtherRights,
                             session().connection))
            return;
        const QString customer = bill().headerValue(QStringLiteral("DWBM")).toString();
        if (!customer.isEmpty())
            core::entryPoints().showConsumption(this, customer);
    });
}

QWidget *TFormXS_THD_POS::postButton() const
{
    return btOK;
}

void TFormXS_THD_POS::setButtonsAndEditors()
{
    CounterBillForm::setButtonsAndEditors();
    if (btDY)
        btDY->setEnabled(bill().isOpen());
}

bool TFormXS_THD_POS::Settle()
{
    business::SplitContext ctx;
    ctx.defaultMethod =
        session().defaultIni ? session().defaultIni->readString(QStringLiteral("Public"), QStringLiteral("JSFS")) : QString();
    ctx.serverDate = session().login.ServerDate;
    ctx.operatorCode = session().login.OperatorCode;
    bool ok = false;
    {
        business::TFormAssignJE1 d(this, bill().header(), *bill().settlement(), bill().methods(),
                                   def().printKindCode(), ctx);
        ok = ui::dialogs().runModal(d) == QDialog::Accepted;
    }
    showHeader();
    return ok;
}

bool TFormXS_THD_POS::btOKClick()
{
    if (!editable())
        return false;
    if (core::lacksBillRight(def().printKindCode(), QStringLiteral("OK"), session().login.LoginName,
                             session().rights.BillRights))
        return false;
    writeHeaderFromWindow();
    if (const auto refusal = bill().check()) {
        if (!refusal->text.isEmpty())
            BLL_2::ShowMsg(this, refusal->text);
        showHeader();
        return false;
    }
    if (!Settle() || !SaveBill(true, QStringLiteral("审核")))
        return false;
    if (bill().headerValue(QStringLiteral("XJS")).toDouble() == 0
        && BLL_2::ShowMsg(this, QStringLiteral("您确信[本次现付]为零吗？"), QStringLiteral("提示"), ui::Icon::Question,
                          ui::Buttons::YesNo, ui::Button::No)
               != ui::Button::Yes)
        return false;
    if (!beforeAudit(true))
        return false;
    if (!postStored(QStringLiteral("审核失败！")))
        return false;
    BLL_2::ShowMsg(this, QStringLiteral("审核成功！"), QStringLiteral("提示："), ui::Icon::Information);
    if (CheckBoxPrint->isChecked())
        PrintBill();
    StartNextBill();
    return true;
}

bool TFormXS_THD_POS::PrintBill()
{
    TFormDM *dm = TFormDM::instance();
    if (!dm || !bill().isOpen())
        return false;
    const core::PrintFormatFile f = core::GetBillPrintFile(*dm, def().printKindCode());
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
    if (!bill().isOpen()
        || core::lacksBillRight(def().printKindCode(), QStringLiteral("Print"), session().login.LoginName,
                                session().rights.BillRights))
        return;
    if (!bill().isAudited() && !SaveBill(true, QStringLiteral("打印")))
        return;
    // A report says itself that it printed.
    TFormDM *dm = TFormDM::instance();
    const QString path = dm ? core::GetBillPrintFile(*dm, def().printKindCode()).path : QString();
    if (PrintBill() && !isReportFormat(path))
        BLL_2::ShowMsg(this, QStringLiteral("打印完成！"), QStringLiteral("提示："), ui::Icon::Information);
}

void registerCounterReturn()
{
    core::WindowEntry e;
    e.code = QStringLiteral("XS_THD_POS");
    e.caption = QStringLiteral("前台退货");
    e.menuRight = QStringLiteral("FZ_TH");
    e.mode = core::OpenMode::Modal;
    e.programs = core::ProgramKind::Both;
    e.factory = [](QWidget *parent) -> QWidget * { return TFormXS_THD_POS::CreateByID(parent, QString()); };
    e.factoryForNumber = [](QWidget *parent, const QString &number) -> QDialog * {
        return TFormXS_THD_POS::CreateByID(parent, number);
    };
    core::registerWindow(std::move(e));
}

} // namespace sales
