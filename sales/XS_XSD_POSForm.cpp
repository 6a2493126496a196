/*
 * Takes a counter sale from an open bill to a posted one. Both constructors run setupSale, which
 * adds this window's boxes, buttons and customer display to the base form; buttons and hot keys
 * then lead to the same click methods. Posting goes from btLDClick through Settle to the refund,
 * refusal and arrears checks, then postStored, and ends with notice, drawer, receipt and a fresh
 * bill. The steps share the bill held by the base: amounts are read from its header (YJS to pay,
 * SK received, ZL change, WJS still open), so whatever needs the posted figures has to run before
 * StartNextBill.
 */
#include "XS_XSD_POSForm.h"

#include "CounterReceipt.h"
#include "PlaySound.h"
#include "XS_TDForm.h"
#include "business/AssignJEForm.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "core/PrintFormats.h"
#include "core/ReLoginForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace sales {

namespace {

// Zero becomes an empty text, so a box without an amount stays blank; 12.5 gives "12.50".
QString money(double v)
{
    return v == 0 ? QString() : QString::number(v, 'f', 2);
}

// Adds a caption and a read-only edit to the row. The label is decoded as UTF-8 because it is
// Chinese; the object name is plain Latin-1. Qt's parent ownership frees both widgets.
QLineEdit *box(QWidget *owner, QHBoxLayout *row, const char *label, const char *name)
{
    row->addWidget(new QLabel(QString::fromUtf8(label), owner));
    auto *e = new QLineEdit(owner);
    e->setObjectName(QString::fromLatin1(name));
    e->setAccessibleName(QString::fromUtf8(label));
    e->setReadOnly(true);
    row->addWidget(e);
    return e;
}

} // namespace

TFormXS_XSD_POS::TFormXS_XSD_POS(QWidget *parent) : CounterBillForm(false, parent)
{
    setupSale();
}

TFormXS_XSD_POS::TFormXS_XSD_POS(const business::DocumentSession &session, QWidget *parent)
    : CounterBillForm(false, session, parent)
{
    setupSale();
}

TFormXS_XSD_POS::~TFormXS_XSD_POS() = default;

void TFormXS_XSD_POS::setupSale()
{
    const ini::IniFile *ini = session().defaultIni;
    // Without an ini both switches stay off, so posting neither opens the drawer nor prints.
    m_drawerAfterPost = ini && ini->readBool(QStringLiteral("POS"), QStringLiteral("QX"), false);
    m_printAfterPost = ini && ini->readBool(QStringLiteral("POS"), QStringLiteral("DY"), false);

    Edit_LJJF = box(this, counterRow(2), "累计积分", "Edit_LJJF");
    Edit_SYJF = box(this, counterRow(2), "剩余积分", "Edit_SYJF");
    Edit_QDYS = box(this, counterRow(5), "前单应收", "Edit_QDYS");
    Edit_QDSK = box(this, counterRow(5), "前单收款", "Edit_QDSK");
    Edit_QDZL = box(this, counterRow(5), "前单找零", "Edit_QDZL");

    CheckBoxSound = new QCheckBox(QStringLiteral("语音报价"), this);
    CheckBoxSound->setObjectName(QStringLiteral("CheckBoxSound"));
    CheckBoxSearchFast = new QCheckBox(QStringLiteral("检索加速"), this);
    CheckBoxSearchFast->setObjectName(QStringLiteral("CheckBoxSearchFast"));
    checksRow()->insertWidget(0, CheckBoxSound);
    checksRow()->insertWidget(1, CheckBoxSearchFast);
    // The two defaults differ: sound is on unless "0" was stored, fast search is off unless "1"
    // was stored.
    CheckBoxSound->setChecked(remembered(QStringLiteral("Sound"), QStringLiteral("1")) != QLatin1String("0"));
    CheckBoxSearchFast->setChecked(remembered(QStringLiteral("SearchFast"), QStringLiteral("0")) == QLatin1String("1"));
    // The boxes are set before their toggled signals are connected, so restoring them writes
    // nothing back; for the same reason the bill has to be given the flag here by hand.
    bill().searchFast = CheckBoxSearchFast->isChecked();
    connect(CheckBoxSound, &QCheckBox::toggled, this,
            [this](bool on) { setRemembered(QStringLiteral("Sound"), on ? QStringLiteral("1") : QStringLiteral("0")); });
    connect(CheckBoxSearchFast, &QCheckBox::toggled, this, [this](bool on) {
        bill().searchFast = on;
        setRemembered(QStringLiteral("SearchFast"), on ? QStringLiteral("1") : QStringLiteral("0"));
    });

    connect(addButton(btGD, "btGD", QStringLiteral("挂单(&G)"), 0, 0, true), &QPushButton::clicked, this,
            [this] { btGDClick(); });
    connect(addButton(btTD, "btTD", QStringLiteral("提单(&T)"), 0, 1, true), &QPushButton::clicked, this,
            [this] { btTDClick(); });
    connect(addButton(btLD, "btLD", QStringLiteral("落单(&L)"), 0, 2, true), &QPushButton::clicked, this,
            [this] { btLDClick(); });
    connect(addButton(btDY, "btDY", QStringLiteral("打印(&P)"), 1, 0), &QPushButton::clicked, this, [this] { btDYClick(); });
    connect(addButton(btJS, "btJS", QStringLiteral("结算(&J)"), 1, 1), &QPushButton::clicked, this, [this] { btJSClick(); });
    connect(addButton(btExit, "btExit", QStringLiteral("退出(&E)"), 1, 2), &QPushButton::clicked, this,
            [this] { closeCounter(); });

    // Stock quantities are for those who may see them, also after the column setup.
    auto hideStock = [this] {
        // The column is looked up by field on each call, so its position may change; a negative
        // result means the grid does not have it.
        const int col = DBGridEh1->columnOfField(QStringLiteral("KCSL"));
        if (col >= 0 && lacks("POS_SEE_KCSL"))
            DBGridEh1->setColumnHidden(col, true);
    };
    hideStock();
    connect(tbSZBL, &QToolButton::clicked, this, hideStock);
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showGoodsText(QString()); });

    // Without a data module the display is built from default machine settings.
    const core::MachineSettings machine = TFormDM::instance() ? DM().Machine : core::MachineSettings{};
    ini::IniFile *settings = session().defaultIni;
    // The setting 无顾显 (no customer display) is handed on as an empty model name. The lambda holds
    // the ini pointer, not a copy of the values: a port's settings are read when asked for, and
    // the ini must still exist then.
    m_display = std::make_unique<CustomerDisplay>(
        machine.DisplayModel == QStringLiteral("无顾显") ? QString() : machine.DisplayModel, machine.DisplayPort,
        [settings](const QString &port) {
            return settings ? settings->readString(QStringLiteral("Devices"), port) : QString();
        });
    m_display->OpenCustomerDisplay(this);
    PlaySound::installShippedFiles(PlaySound::folder());
}

// The null session selects the form's constructor without one; the overload below passes its
// caller's session by address.
CounterHost *TFormXS_XSD_POS::CreateByID(QWidget *owner, const QString &number)
{
    return hostedNew<TFormXS_XSD_POS>(owner, QStringLiteral("TFormXS_XSD_POS"), QStringLiteral("前台销售"), number, nullptr);
}

CounterHost *TFormXS_XSD_POS::CreateByID(QWidget *owner, const QString &number, const business::DocumentSession &session)
{
    return hostedNew<TFormXS_XSD_POS>(owner, QStringLiteral("TFormXS_XSD_POS"), QStringLiteral("前台销售"), number,
                                      &session);
}

QWidget *TFormXS_XSD_POS::postButton() const
{
    return btLD;
}

// The current line's name and price, whether the cursor moved or goods were added.
void TFormXS_XSD_POS::showGoodsText(const QString &)
{
    // The text comes from the grid's current line, not from the argument. The row is checked
    // against the dataset because the cursor and the lines can disagree, for instance on an empty
    // bill. 铅笔 at 10 with two price decimals shows as "铅笔  ￥10.00".
    const int row = currentLineRow();
    const db::Dataset *l = bill().lines();
    const QString name = row >= 0 && l && row < l->rowCount() ? l->value(row, "SPMC").toString() : QString();
    LabelGoodsName->setText(name.isEmpty() ? QString()
                                           : name + QStringLiteral("  ￥") +
                                                 QString::number(l->value(row, "DJ").toDouble(), 'f',
                                                                 session().options.PriceDecimals));
}

void TFormXS_XSD_POS::ShowOnDisplay(int lamp, double amount)
{
    m_display->ShowOnDisplay(lamp, amount);
}

// Refreshes the points boxes and the customer display after the base has shown its part. Settle
// and btTDClick call it once they have changed the bill.
void TFormXS_XSD_POS::showHeader()
{
    CounterBillForm::showHeader();
    // The boxes are null until setupSale has made them; a call before that ends with the base
    // part.
    if (!Edit_LJJF)
        return;
    // Cleared first, so a closed bill or one without a customer does not keep the points of the
    // previous customer.
    Edit_LJJF->clear();
    Edit_SYJF->clear();
    if (!bill().isOpen()) {
        // Forgetting the last total makes the next bill count as changed, even if it opens at 0.
        m_shownTotal = -1;
        return;
    }
    if (const auto &c = bill().customer()) {
        Edit_LJJF->setText(money(c->LJJF));
        Edit_SYJF->setText(money(c->SYJF));
    }
    // The customer sees the amount to pay whenever it changes.
    const double yjs = bill().headerValue(QStringLiteral("YJS")).toDouble();
    // Remembering the total keeps repeated refreshes from resending it: 10 followed by 10 sends
    // once, 10 followed by 15 sends again. A posted bill is not announced as an amount to pay.
    if (!bill().isAudited() && yjs != m_shownTotal) {
        m_shownTotal = yjs;
        ShowOnDisplay(LampTotal, yjs);
    }
}

void TFormXS_XSD_POS::setButtonsAndEditors()
{
    CounterBillForm::setButtonsAndEditors();
    // Same guard as in showHeader: the buttons do not exist until setupSale has run.
    if (!btJS)
        return;
    // Settling by itself is for posted bills; an open one reaches the split through btLDClick.
    // Printing works for both, since btDYClick saves an unposted bill first.
    btJS->setEnabled(bill().isOpen() && bill().isAudited());
    btDY->setEnabled(bill().isOpen());
}

// Handles the sale's own action numbers and passes the others to the base. True means the key is
// used up, which also holds when the bill cannot be edited and nothing happens.
bool TFormXS_XSD_POS::kindHotKey(int action)
{
    switch (action) {
    case 490: {
        // Locking does not depend on the bill, so it comes without the editable() test.
        TFormLockScreen lock(this);
        ui::dialogs().runModal(lock);
        return true;
    }
    case 600:
        if (!editable())
            return true;
        // Exact cash: the split dialog starts from the whole amount tendered.
        bill().header().setValue(0, "SK", bill().headerValue(QStringLiteral("YJS")));
        // SK has to be in the header before this call, because Settle hands that header to the
        // split dialog.
        btLDClick();
        return true;
    case 601:
    case 602:
    case 603:
    case 604:
        // 落单, 挂单, 提单, 打印 of an unposted bill.
        if (!editable())
            return true;
        if (action == 601)
            btLDClick();
        else if (action == 602)
            btGDClick();
        else if (action == 603)
            btTDClick();
        else
            btDYClick();
        return true;
    default:
        return CounterBillForm::kindHotKey(action);
    }
}

void TFormXS_XSD_POS::signOff()
{
    signOffDialog();
}

void TFormXS_XSD_POS::btGDClick()
{
    if (!editable())
        return;
    // The next bill starts only after a successful save; otherwise the current one stays on screen
    // and nothing entered is lost.
    if (SaveBill(true))
        StartNextBill();
}

void TFormXS_XSD_POS::btTDClick()
{
    if (!bill().isOpen())
        return;
    QString number;
    {
        // The inner block destroys the dialog before the chosen bill is opened; only the number
        // outlives it.
        TFormXS_TD d(session(), this);
        if (ui::dialogs().runModal(d) != QDialog::Accepted)
            return;
        number = d.chosenNumber();
    }
    if (number.isEmpty())
        return;
    // The bill on screen is dropped; the same number is opened again as well.
    Edit_ID->setText(QString());
    Edit_ID->setText(number);
    // Setting the text does not count as leaving the box, so the handler that reacts to the number
    // is called directly.
    Edit_IDExit();
    // A recalled bill that is still editable passes to the operator now signed in; one that is not
    // keeps its ZDR.
    if (editable()) {
        bill().header().setValue(0, "ZDR", session().login.OperatorName);
        showHeader();
    }
}

// Serves btLDClick for an open bill and btJSClick for a posted one. It only runs the split and
// announces amounts; saving and posting are left to btLDClick.
bool TFormXS_XSD_POS::Settle()
{
    if (!bill().isOpen())
        return false;
    if (CheckBoxSound->isChecked())
        PlaySound::SpeakAmount(QStringLiteral("总计"), bill().headerValue(QStringLiteral("YJS")).toDouble());
    business::SplitContext ctx = splitContext();
    ctx.pointsPerCashUnit = session().options.PointsPerCashUnit;
    ctx.programFolder = TFormDM::instance() ? DM().programFolder() : QString();
    db::Connection &c = bill().connection();
    // The coupon lookup holds the connection by reference, which is enough because the context and
    // the dialog both end within this method.
    ctx.findCoupon = [&c](const QString &n) { return business::FindCoupon(c, n); };
    business::CouponOptions options;
    // The options keep their defaults both when the table has no row and when the query throws, so
    // a sale can be settled either way.
    try {
        db::Rows r = c.query(c.dialect().limit(QStringLiteral("select * from GG_XTBL"), 1));
        if (r.next()) {
            options.enabled = r.text(QStringLiteral("DJQ_QY")) == QLatin1String("T");
            options.ignoreNumbers = r.text(QStringLiteral("DJQ_BH")) == QLatin1String("T");
            options.stepAmount = r.value(QStringLiteral("DJQ_MZJE")).toDouble();
            options.stepValue = r.value(QStringLiteral("DJQ_DKJE")).toDouble();
            options.membersOnly = r.text(QStringLiteral("DJQ_HY")) == QLatin1String("T");
        }
    } catch (const db::DbError &) {
        // Without the options row the dialog offers no coupon promotion.
    }
    bool ok = false;
    {
        business::TFormAssignJE2 d(this, bill().header(), *bill().settlement(), bill().methods(), options,
                                   [this](int lamp, double amount) { ShowOnDisplay(lamp, amount); }, ctx);
        // The member's remaining points (SYJF) must be set before the dialog runs; other customers
        // skip this.
        if (const auto &cust = bill().customer(); cust && cust->isMember())
            d.setMember(true, cust->SYJF);
        ok = ui::dialogs().runModal(d) == QDialog::Accepted;
    }
    // Refreshes after a cancel as well. It comes before the change is shown because it may send a
    // new total to the display, which would otherwise replace the change.
    showHeader();
    // A cancelled split or a posted bill ends here, with no change shown or spoken.
    if (!ok || bill().isAudited())
        return ok;
    // Read after the dialog, which settles them: for 37.50 to pay and 50 received, the display
    // shows 12.50 and the voice says both 50 and 12.50.
    const double sk = bill().headerValue(QStringLiteral("SK")).toDouble();
    const double zl = bill().headerValue(QStringLiteral("ZL")).toDouble();
    ShowOnDisplay(LampChange, zl);
    if (CheckBoxSound->isChecked()) {
        PlaySound::SpeakAmount(QStringLiteral("收款"), sk);
        PlaySound::SpeakAmount(QStringLiteral("找零"), zl);
    }
    return true;
}

// Returns true only for a posted bill. Each refusal returns false and leaves the bill on screen;
// those from the arrears questions onward come after or with an attempt to save it.
bool TFormXS_XSD_POS::btLDClick()
{
    // The order matters: the split dialog does not open for a bill that is not ready to post.
    if (!readyToPost() || !Settle())
        return false;
    // Money given back leaves nothing open: the split refunds it or the
    // cashier is sent to the counter return; nothing is written.
    if (core::roundChecked(bill().headerValue(QStringLiteral("WJS")).toDouble(), 2).value < 0) {
        // The open amount is rounded to cents before the test, so -0.01 ends here while a
        // calculation remainder of -0.004 does not.
        BLL_2::ShowMsg(this, business::counterRefundText());
        return false;
    }
    // The save's quick form: what the split left (card amount, points, coupons).
    if (const auto refusal = bill().checkBeforePosting()) {
        // Wrapped as a save result so that the refusal is shown in the same way as one from
        // saving.
        business::DocumentService::SaveResult refused;
        refused.refusal = refusal;
        showSaveResult(refused);
        return false;
    }
    // The questions come before the one unit that saves and posts the bill;
    // a posting they end leaves the bill saved and unposted.
    const auto savedOnly = [this] {
        // The result of the save is not passed on: either way the bill is not posted, and callers
        // return this false directly.
        SaveBill(true, QStringLiteral("落单"));
        return false;
    };
    // Arrears need the right first and the cashier's consent second, so someone without the right
    // is not asked.
    if (bill().headerValue(QStringLiteral("WJS")).toDouble() > 0) {
        if (lacks("POS_AllowArrears")) {
            BLL_2::ShowMsg(this, QStringLiteral("有欠款，不能销售！！"));
            return savedOnly();
        }
        if (!confirmed(QStringLiteral("有欠款，您确信要落单吗？")))
            return savedOnly();
    }
    if (!beforeAudit(true))
        return savedOnly();
    // Everything below relies on the posting having succeeded; a failure must not open the drawer,
    // print or notify.
    if (!postStored(QStringLiteral("落单失败！"), true))
        return false;
    // Disabled before the drawer and the printer, which may take time or show messages, so the
    // button cannot start a second posting meanwhile.
    btLD->setEnabled(false);
    sendNotice();
    if (m_drawerAfterPost)
        if (TFormDM *dm = TFormDM::instance())
            dm->OpenCashDrawer(this);
    // The result is ignored because the bill is already posted; a failed receipt does not hold up
    // the next sale.
    if (m_printAfterPost)
        PrintBill();
    // Copied before StartNextBill, after which the header belongs to another bill. With exact cash
    // the change is 0 and its box stays blank.
    Edit_QDYS->setText(money(bill().headerValue(QStringLiteral("YJS")).toDouble()));
    Edit_QDSK->setText(money(bill().headerValue(QStringLiteral("SK")).toDouble()));
    Edit_QDZL->setText(money(bill().headerValue(QStringLiteral("ZL")).toDouble()));
    ShowOnDisplay(LampClear, 0);
    StartNextBill();
    return true;
}

void TFormXS_XSD_POS::sendNotice()
{
    const auto &c = bill().customer();
    if (!c || !c->isMember())
        return;
    // A copy of the posted header as written: the window moves on to the next bill.
    auto posted = std::make_shared<db::Dataset>(bill().connection(), QStringLiteral("XSD_ZB"), QStringList{QStringLiteral("ID")});
    // The columns come first so that the copied row has fields to go into. The shared pointer,
    // captured by the timer's lambda, keeps this copy alive until the notice is sent.
    posted->setColumns(bill().header().columns());
    if (bill().header().rowCount() > 0)
        posted->appendRow(bill().header().writtenRow(0));
    const QString code = c->pricing.code, card = bill().cardNumber;
    const double points = bill().headerValue(QStringLiteral("BCJF")).toDouble();
    const double amount = bill().headerValue(QStringLiteral("ZJE")).toDouble();
    const QString msgXf =
        session().defaultIni ? session().defaultIni->readString(QStringLiteral("SMS"), QStringLiteral("msgXf")) : QString();
    // "1", a capital "T" and "true" in any case choose the Wx notice; anything else, including a
    // missing ini, chooses SMS.
    const bool wx = msgXf == QLatin1String("1") || msgXf.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                    || msgXf == QLatin1String("T");
    // The zero timer lets this method return at once and sends from the event loop. The captured
    // values are copies, and with this window as context Qt drops the call if the window is
    // destroyed first.
    QTimer::singleShot(0, this, [this, posted, code, card, points, amount, wx] {
        if (wx)
            core::entryPoints().sendWxConsumption(this, *posted, code);
        else
            core::entryPoints().sendSmsConsumption(this, code, card, points, amount);
    });
}

// The format file decides the route: a report format goes through the base document's printing,
// any other file is read as an ini layout by CounterReceipt.
bool TFormXS_XSD_POS::PrintBill()
{
    TFormDM *dm = nullptr;
    const core::PrintFormatFile f = printFile(dm);
    // The path is tested first, and dm is used only after that; printFile therefore has to set dm
    // whenever it returns a path.
    if (f.path.isEmpty() || dm->LacksCompanyData(this))
        return false;
    if (!isReportFormat(f.path)) {
        ini::IniFile format(f.path);
        return CounterReceipt(*dm).printBill(this, bill().header(), *bill().lines(), format, f.allCopies);
    }
    // On the report route a bill already flagged in DY needs the right to repeat. This has to
    // precede printing, since markPrinted runs afterwards.
    if (isTrueFlag(bill().headerValue(QStringLiteral("DY"))) && dm->LacksRight(nullptr, QStringLiteral("POS_RepeatPrint"))) {
        ui::showWarning(this, QStringLiteral("该销售单已经打印过,您无权重复打印！"));
        return false;
    }
    // Named with its class to reach the base document's printing instead of this form's PrintBill.
    if (!business::TFormDocument::printBill())
        return false;
    try {
        markPrinted(bill().header());
    } catch (const db::DbError &e) {
        // The paper is already out, so a failure to record it is reported but the result stays
        // true.
        ui::showFailure(this, QStringLiteral("保存"), e.message());
    }
    return true;
}

void TFormXS_XSD_POS::btDYClick()
{
    if (!mayPrint())
        return;
    TFormDM *dm = TFormDM::instance();
    if (!bill().isAudited()) {
        // Evaluated left to right: an unposted bill is saved only once printing before posting is
        // allowed, and printed only once it is saved.
        if (!dm || !CounterReceipt(*dm).mayPrePrint(this) || !SaveBill(true, QStringLiteral("打印")))
            return;
    }
    // Worked out before PrintBill, which may itself mark the bill as printed and make a first
    // print look like a repeat.
    const bool repeatRefused =
        isTrueFlag(bill().headerValue(QStringLiteral("DY"))) && dm && dm->LacksRight(nullptr, QStringLiteral("POS_RepeatPrint"));
    const core::PrintFormatFile f = dm ? core::GetBillPrintFile(*dm, def().printKindCode()) : core::PrintFormatFile{};
    // The completion message is for ini layouts only; a report format finishes without it.
    if (PrintBill() && !repeatRefused && !isReportFormat(f.path))
        BLL_2::ShowMsg(this, QStringLiteral("打印完成！"), QStringLiteral("提示："), ui::Icon::Information);
}

void TFormXS_XSD_POS::btJSClick()
{
    // A posted bill shows its split, read-only.
    if (bill().isOpen() && bill().isAudited())
        Settle();
}

} // namespace sales
