/*
 * Adds the point-of-sale behaviour to the sales bill form, for sales and returns alike, and
 * supplies the full-screen dialog it runs in. Setup reads the counter's settings and builds its
 * extra rows; hosted() then places the form in its dialog and either starts a bill or opens a
 * given number. Posting goes through readyToPost(), which brings the typed values into the bill
 * and checks them, and postStored(), which audits and shows the outcome. The bill carries the
 * department and salesperson for the following bills. Closing is shared with the dialog, whose
 * quiet flag decides whether unsaved entries are asked about.
 */
#include "CounterBillForm.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/PartnerPosting.h"
#include "core/PrintFormats.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

CounterBillForm::CounterBillForm(bool isReturn, QWidget *parent) : SalesBillForm(isReturn, CounterLayout{}, parent)
{
    // Has to wait until the base has been constructed, because it inserts widgets into the base's
    // rows and changes the base's editors.
    setupCounter();
}

CounterBillForm::CounterBillForm(bool isReturn, const business::DocumentSession &session, QWidget *parent)
    : SalesBillForm(isReturn, CounterLayout{}, session, parent)
{
    setupCounter();
}

// Answers without showing anything, so it suits disabling controls and swallowing keys. Where the
// user should be told, core::lacksRight is used.
bool CounterBillForm::lacks(const char *right) const
{
    return !session().rights.hasOther(session().login.LoginName, QString::fromLatin1(right));
}

bool CounterBillForm::editable()
{
    return bill().isOpen() && !bill().isAudited();
}

// Hands the button back both through the reference and as the result. The grid it goes into is
// created in setupCounter(), so no button can be added before that. Buttons flagged unposted carry
// tag 5.
QPushButton *CounterBillForm::addButton(QPushButton *&button, const char *name, const QString &text, int row, int col,
                                        bool unposted)
{
    button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumHeight(36);
    if (unposted)
        button->setProperty("tag", 5);
    m_buttons->addWidget(button, row, col);
    return button;
}

// Inside a host the whole dialog must go, and without its question; a form that stands alone just
// closes itself.
void CounterBillForm::closeCounter()
{
    if (auto *host = dynamic_cast<CounterHost *>(window()))
        host->closeWithoutQuestion();
    else
        close();
}

// The order matters: a closed or audited bill is turned away first, then the missing right, and
// only after that are the window's values written into the bill, because check() judges the bill
// and not the editors. A refusal with empty text shows no message but still stops the posting, and
// the header is shown again from the bill.
bool CounterBillForm::readyToPost()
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
    return true;
}

// Any answer other than Yes, including closing the box, counts as no.
bool CounterBillForm::confirmed(const QString &question)
{
    return BLL_2::ShowMsg(this, question, QStringLiteral("提示"), ui::Icon::Question, ui::Buttons::YesNo, ui::Button::No)
           == ui::Button::Yes;
}

// Unlike editing, printing stays possible once the bill is audited.
bool CounterBillForm::mayPrint()
{
    return bill().isOpen()
           && !core::lacksBillRight(def().printKindCode(), QStringLiteral("Print"), session().login.LoginName,
                                    session().rights.BillRights);
}

// The caller gets the data module through dm, which may be null. An empty format is returned then,
// and also when no bill is open.
core::PrintFormatFile CounterBillForm::printFile(TFormDM *&dm)
{
    dm = TFormDM::instance();
    if (!dm || !bill().isOpen())
        return {};
    return core::GetBillPrintFile(*dm, def().printKindCode());
}

business::SplitContext CounterBillForm::splitContext() const
{
    // Built afresh on each call from the session. Without an ini file the default method is empty.
    business::SplitContext ctx;
    ctx.defaultMethod =
        session().defaultIni ? session().defaultIni->readString(QStringLiteral("Public"), QStringLiteral("JSFS")) : QString();
    ctx.serverDate = session().login.ServerDate;
    ctx.operatorCode = session().login.OperatorCode;
    return ctx;
}

void CounterBillForm::setupCounter()
{
    // Without an ini file the counter numbers bills itself, does not demand a salesperson and does
    // not add up repeated goods.
    const ini::IniFile *ini = session().defaultIni;
    m_autoNumber = ini ? ini->readBool(QStringLiteral("POS"), QStringLiteral("DH"), true) : true;
    m_salespersonRequired = ini ? ini->readBool(QStringLiteral("POS"), QStringLiteral("BX"), false) : false;
    // A scanned goods item already on the bill counts up its line.
    bill().addUp = ini ? ini->readBool(QStringLiteral("POS"), QStringLiteral("LJ"), false) : false;
    Edit_ID->setReadOnly(m_autoNumber);

    LabelTitle = new QLabel(this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setMinimumHeight(40);
    LabelTitle->setStyleSheet(QStringLiteral("QLabel{background:#1f4e8c;color:white;padding:4px 12px;}"));
    counterRow(0)->addWidget(LabelTitle, 1);
    auto *dateLabel = new QLabel(QStringLiteral("日期"), this);
    counterRow(1)->insertWidget(0, dateLabel);
    Edit_RQ = new QLineEdit(this);
    Edit_RQ->setObjectName(QStringLiteral("Edit_RQ"));
    Edit_RQ->setAccessibleName(QStringLiteral("日期"));
    Edit_RQ->setReadOnly(true);
    Edit_RQ->setMaximumWidth(160);
    counterRow(1)->insertWidget(1, Edit_RQ);
    auto *msgLabel = new QLabel(QStringLiteral("信息"), this);
    counterRow(3)->addWidget(msgLabel);
    Edit_MSG = new QLineEdit(this);
    Edit_MSG->setObjectName(QStringLiteral("Edit_MSG"));
    Edit_MSG->setAccessibleName(QStringLiteral("信息"));
    Edit_MSG->setReadOnly(true);
    counterRow(3)->addWidget(Edit_MSG, 1);
    // A narrow screen has no room for the message.
    if (const QScreen *s = QApplication::primaryScreen(); s && s->geometry().width() < 1024)
        msgLabel->hide(), Edit_MSG->hide();
    // addButton() fills this grid, so it has to exist before a derived form adds its buttons.
    m_buttons = new QGridLayout;
    checksRow()->addStretch();
    checksRow()->addLayout(m_buttons, 2);

    const QString title = TFormDM::instance() ? DM().installation().programTitle : QString();
    setWindowTitle(title + QStringLiteral(" ") + ProgramVersion() + QStringLiteral(" － ") +
                   session().options.CompanyFullName + QStringLiteral("专用"));
    // Writes into LabelTitle and Edit_MSG, so both must have been created above.
    readTitle();

    // Rights at opening (no message: the window simply offers less).
    if (lacks("POS_ChangeYYY")) {
        DBLookupComboboxEh_JBRBM->setEnabled(false);
        DBLookupComboboxEh_JBRBM->setProperty("tag", 0);
    }
    // activated fires on a choice by the user and not when code sets the index, so showing a
    // stored bill does not change the department of the next ones.
    connect(DBLookupComboboxEh_BMBM, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (!editable())
            return;
        // The department chosen is that of the next bills too.
        bill().counterDept = DBLookupComboboxEh_BMBM->currentData().toString();
        bill().counterSalesperson = salespersonOfNewBill();
    });
    // Second half of the keyboard path: Enter on an empty goods field leads to the salesperson,
    // and the choice made here leads on to the post button.
    connect(DBLookupComboboxEh_JBRBM, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (m_salespersonRequired)
            postButton()->setFocus();
    });
    bill().counterDept = session().login.OperatorDept;
    bill().counterSalesperson = salespersonOfNewBill();

    // The consumption history needs its right; without a customer nothing opens.
    disconnect(tbXF, nullptr, nullptr, nullptr);
    // The button's earlier connections were cut just above; otherwise a click would run the base's
    // handler as well as this one.
    connect(tbXF, &QToolButton::clicked, this, [this] {
        if (core::lacksRight(this, QStringLiteral("POS_SEE_XFJL"), session().login.LoginName, session().rights.OtherRights,
                             session().connection))
            return;
        const QString customer = bill().headerValue(QStringLiteral("DWBM")).toString();
        if (!customer.isEmpty())
            core::entryPoints().showConsumption(this, customer);
    });
}

// Reads one row of options. If there is none, or its fields are empty, the title shows the company
// name at 18 points in the colours set at setup; a size of 0 or less is treated the same way, and
// an invalid colour leaves the style alone.
void CounterBillForm::readTitle()
{
    QString word, font, color;
    int size = 0;
    try {
        db::Connection &c = bill().connection();
        db::Rows r = c.query(c.dialect().limit(
            QStringLiteral("select Adv_Word,Adv_FontName,Adv_FontSize,Adv_FontColor,MSG from GG_XTBL"), 1));
        if (r.next()) {
            word = r.text(QStringLiteral("Adv_Word"));
            font = r.text(QStringLiteral("Adv_FontName"));
            size = r.value(QStringLiteral("Adv_FontSize")).toInt();
            color = r.text(QStringLiteral("Adv_FontColor"));
            Edit_MSG->setText(r.text(QStringLiteral("MSG")));
        }
    } catch (const db::DbError &) {
        // Without the options the title stays empty; the window works.
        LabelTitle->clear();
        return;
    }
    LabelTitle->setText(QStringLiteral(" - ") + (word.isEmpty() ? session().options.CompanyFullName : word));
    QFont f = LabelTitle->font();
    if (!font.isEmpty())
        f.setFamily(font);
    f.setPointSize(size > 0 ? size : 18);
    LabelTitle->setFont(f);
    if (QColor(color).isValid())
        LabelTitle->setStyleSheet(QStringLiteral("QLabel{background:#1f4e8c;color:%1;padding:4px 12px;}").arg(color));
}

// Empty when a salesperson must be chosen for each bill, otherwise the operator. The login name is
// compared trimmed and in lower case, so " Admin " counts as the administrator too.
QString CounterBillForm::salespersonOfNewBill()
{
    if (m_salespersonRequired)
        return {};
    if (session().login.LoginName.trimmed().toLower() != QLatin1String("admin"))
        return session().login.OperatorCode;
    // The administrator sells as the first salesperson of the department.
    const QString dept = bill().counterDept.isEmpty() ? session().login.OperatorDept : bill().counterDept;
    db::Connection &c = bill().connection();
    // The department is matched as a prefix: 01 also finds staff of 0101, and the lowest BM wins.
    // If nobody matches, the operator's own code is used.
    const QVariant first = c.scalar(
        c.dialect().limit(QStringLiteral("select BM from BM_YG where QY_FLAG='T' and BMBM like ? order by BM"), 1),
        {dept + QLatin1Char('%')});
    return first.isValid() ? first.toString() : session().login.OperatorCode;
}

// With automatic numbers a bill is opened at once and the goods field gets the focus. Otherwise
// the number field is emptied and unlocked, and no bill opens until a number has been entered.
void CounterBillForm::StartNextBill()
{
    if (m_autoNumber) {
        NewBill();
        if (Edit_TM->isEnabled())
            Edit_TM->setFocus();
        return;
    }
    Edit_ID->clear();
    Edit_ID->setReadOnly(false);
    Edit_ID->setFocus();
}

void CounterBillForm::NewBill()
{
    tbADDClick();
}

void CounterBillForm::afterOpen()
{
    SalesBillForm::afterOpen();
    if (!bill().isOpen())
        return;
    // A new bill shows the server's date alone, or the local date if the server's is unknown. A
    // stored bill shows its own date with the time.
    const QDate today = session().login.ServerDate.isValid() ? session().login.ServerDate : QDate::currentDate();
    const QDateTime rq = db::toDateTime(bill().headerValue(QStringLiteral("RQ")));
    Edit_RQ->setText(bill().isNew() || !rq.isValid() ? today.toString(QStringLiteral("yyyy-MM-dd"))
                                                     : rq.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void CounterBillForm::showHeader()
{
    SalesBillForm::showHeader();
    if (!bill().isOpen())
        Edit_RQ->clear();
}

void CounterBillForm::setButtonsAndEditors()
{
    // The base comes first because it sets the state of these buttons itself and would otherwise
    // enable them again.
    SalesBillForm::setButtonsAndEditors();
    // The frame's audit buttons have no place at the counter.
    for (QWidget *w : std::initializer_list<QWidget *>{btNotOK, btJSLC, btDYPZ})
        w->setEnabled(false);
    if (!bill().isOpen() && Edit_RQ)
        Edit_RQ->clear();
}

// Returning true ends the key here, so it has no effect; false lets it run its usual course.
// Action 410 needs a sale, the right, a current line and goods on that line, and the row is tested
// before it is read because it is negative when there is no line.
bool CounterBillForm::kindHotKeyFirst(int action)
{
    switch (action) {
    // The ticket's keys the counter does not have.
    case 102:
    case 161:
    case 181:
    case 182:
    case 191:
    case 192:
    case 312:
    case 322:
    case 341:
    case 501:
    case 502:
        return true;
    case 410: {
        if (isReturn() || lacks("POS_SEE_KCSL"))
            return true;
        const int row = currentLineRow();
        return row < 0 || bill().lines()->value(row, "SPBM").toString().isEmpty();
    }
    case 430:
        return isReturn();
    default:
        return false;
    }
}

// True means the key has been dealt with. The cash drawer's key counts as dealt with even when no
// data module exists to open it.
bool CounterBillForm::kindHotKey(int action)
{
    switch (action) {
    case 111:
        DBLookupComboboxEh_BMBM->setFocus();
        return true;
    case 162:
        DBLookupComboboxEh_JBRBM->setFocus();
        return true;
    case 171:
        ComboBox_LX->setFocus();
        return true;
    case 491:
        if (TFormDM *dm = TFormDM::instance())
            dm->OpenCashDrawer(this);
        return true;
    default:
        return SalesBillForm::kindHotKey(action);
    }
}

bool CounterBillForm::removeLine(int row)
{
    // A line with goods stays without the right to delete goods; empty
    // lines may always go.
    if (lacks("POS_DeleteSP") && !bill().lines()->value(row, "SPBM").toString().trimmed().isEmpty())
        return false;
    return SalesBillForm::removeLine(row);
}

// Enter on an empty goods field means that scanning is finished, so the focus moves towards
// posting. With text in the field the event goes on as usual. The call names TFormDocument
// directly, so a filter in SalesBillForm would be passed over.
bool CounterBillForm::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == Edit_TM && e->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(e);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && Edit_TM->text().trimmed().isEmpty()) {
            if (m_salespersonRequired)
                DBLookupComboboxEh_JBRBM->setFocus();
            else
                postButton()->setFocus();
            return true;
        }
    }
    return business::TFormDocument::eventFilter(watched, e);
}

// With saving, the bill is stored and audited in one go; otherwise it is audited as it is stored.
// True means posted and shown again. Override cursors are stacked, so each path restores the wait
// cursor once, and does so before a message appears.
bool CounterBillForm::postStored(const QString &failText, bool saving)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (saving) {
            const business::DocumentService::SaveResult result = bill().saveAndAudit();
            QApplication::restoreOverrideCursor();
            if (!showSaveResult(result))
                return false;
        } else {
            bill().audit();
            QApplication::restoreOverrideCursor();
        }
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        // The program's own two exception types carry their text as a QString, which is preferred
        // to what().
        QString reason = QString::fromUtf8(e.what());
        if (const auto *p = dynamic_cast<const core::PostingRefused *>(&e))
            reason = p->message();
        else if (const auto *d = dynamic_cast<const db::DbError *>(&e))
            reason = d->message();
        if (saving) {
            // The unit wrote nothing: the bill is saved unposted, as a posting
            // that fails after its save leaves it.
            try {
                // A failure of this second save is swallowed so that the user still sees the
                // reason the posting failed. It comes before the message, so the bill is not left
                // unsaved while the box is open.
                bill().save(business::SaveFor::Audit);
            } catch (const std::exception &) {
            }
        }
        BLL_2::ShowMsgReason(this, failText, reason);
        showHeader();
        setButtonsAndEditors();
        return false;
    }
    // Reads the bill back into the window, so the date now appears with its time and the editors
    // follow the audited state.
    afterOpen();
    setButtonsAndEditors();
    return true;
}

// Judges by the last suffix alone, in any case: A.RPT counts, a.rpt.txt does not. Whether the file
// exists is not looked at.
bool CounterBillForm::isReportFormat(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("rpt") || suffix == QLatin1String("frf") || suffix == QLatin1String("rmf");
}

// The form must have been created with a CounterHost as its parent, since the cast is unchecked.
// It is placed in the host before any bill is opened, so that messages and closeCounter() find the
// right window. A given number is opened as if it had been typed and the field left.
CounterHost *CounterBillForm::hosted(CounterBillForm *form, const QString &frameName, const QString &number)
{
    auto *host = static_cast<CounterHost *>(form->parentWidget());
    form->setObjectName(frameName);
    host->setForm(form);
    if (number.isEmpty()) {
        form->StartNextBill();
    } else {
        form->Edit_ID->setText(number);
        form->Edit_IDExit();
    }
    return host;
}

// ---- the host ----

CounterHost::CounterHost(QWidget *parent, const QString &name, const QString &caption) : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    // Full screen, also where no window manager maximises.
    if (const QScreen *screen = QApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void CounterHost::setForm(CounterBillForm *form)
{
    // Meant to be called once per host: every call appends the form's title to the one already
    // there.
    m_form = form;
    layout()->addWidget(form);
    // The window's name first, as the menu calls it, then the program's line.
    setWindowTitle(windowTitle() + QStringLiteral(" － ") + form->windowTitle());
}

// FormCloseQuery() returning false keeps the dialog open. The quiet flag skips the question for
// the two ways of closing below.
void CounterHost::reject()
{
    // Escape asks before unsaved entries are lost.
    if (!m_quiet && m_form && !m_form->FormCloseQuery())
        return;
    QDialog::reject();
}

// Goes straight to QDialog::reject(), past the override that asks. The flag is cleared afterwards
// so that a later Escape asks again.
void CounterHost::closeWithoutQuestion()
{
    m_quiet = true;
    QDialog::reject();
    m_quiet = false;
}

void CounterHost::closeEvent(QCloseEvent *e)
{
    // The close box closes as 退出 does.
    m_quiet = true;
    // QDialog's handler calls the virtual reject() while the dialog is visible, which would lead
    // back to the question if the flag were not set.
    QDialog::closeEvent(e);
    m_quiet = false;
}

} // namespace sales
