/*
 * Runs the handover of a cashier's shift: it shows the takings, checks the receiver's password,
 * stores the handover and then continues the program as the receiver. The cashier, candidate
 * receivers, proposed number and figures are read once while the window is built. The number of
 * the stored handover doubles as the state of the window: while it is empty nothing can be printed
 * and closing just closes, and once it is set a second handover is refused and closing switches
 * the user. The receiver's selection and password must therefore survive from the confirmation
 * until the window closes.
 */
#include "XS_JBDForm.h"

#include "XS_ShiftReportForms.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/LoginService.h"
#include "core/NumberEntry.h"
#include "core/Passwords.h"
#include "core/PartnerPosting.h"
#include "core/PrintFormats.h"
#include "core/PrintVariables.h"
#include "core/UserSwitch.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "platform/report/Template.h"
#include "platform/text/Decimal.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <tuple>

namespace sales {

namespace {

const QString kTip = QStringLiteral("提示：");

// Zero shows as an empty cell or box, other amounts with two decimals: 12.5 becomes 12.50.
QString money(double v)
{
    return v == 0 ? QString() : QString::number(v, 'f', 2);
}

// The label takes column col and the box col + 1, so the next pair in the same row starts at col +
// 2. The label also becomes the accessible name.
QLineEdit *edit(QWidget *owner, QGridLayout *g, int row, int col, const char *label, const char *name, bool readOnly)
{
    g->addWidget(new QLabel(QString::fromUtf8(label), owner), row, col);
    auto *e = new QLineEdit(owner);
    e->setObjectName(QString::fromLatin1(name));
    e->setAccessibleName(QString::fromUtf8(label));
    e->setReadOnly(readOnly);
    g->addWidget(e, row, col + 1);
    return e;
}

// The object name is more than a label: put reads it to decide which columns are aligned right.
QTableWidget *table(QWidget *owner, const char *name, const QStringList &titles)
{
    auto *t = new QTableWidget(0, int(titles.size()), owner);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(titles);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// Texts stand left, amounts right.
void put(QTableWidget *t, int row, int col, const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // GridMethods has two text columns, code and name, so its amounts start at column 2; in the
    // other table they start at column 1.
    if (col > (t->objectName() == QLatin1String("GridMethods") ? 1 : 0))
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setItem(row, col, item);
}

} // namespace

// The mode text is only carried along; it ends up in the log entries written when the user is
// switched.
TFormXS_JBD *TFormXS_JBD::CreateByMode(QWidget *owner, const QString &mode)
{
    return new TFormXS_JBD(DM(), mode, owner);
}

TFormXS_JBD::TFormXS_JBD(TFormDM &dm, const QString &mode, QWidget *parent) : QDialog(parent), m_dm(dm), m_mode(mode)
{
    setObjectName(QStringLiteral("TFormXS_JBD"));
    // The cashier is copied from the login, so the figures, the handover and the deletion of held
    // bills all refer to the same person throughout the life of the window.
    m_cashier = {dm.Login.OperatorCode, dm.Login.OperatorName, dm.Login.OperatorDept};
    setWindowTitle(QStringLiteral("交接班单-") + m_cashier.name);
    resize(860, 620);
    auto *root = new QVBoxLayout(this);

    auto *head = new QGridLayout;
    root->addLayout(head);
    Edit_ID = edit(this, head, 0, 0, "单号", "Edit_ID", true);
    Edit_RQ = edit(this, head, 0, 2, "日期", "Edit_RQ", true);
    Edit_BZ = edit(this, head, 0, 4, "备注", "Edit_BZ", false);
    Edit_BZ->setMaxLength(100);

    auto *groups = new QHBoxLayout;
    root->addLayout(groups);
    auto *cash = new QGroupBox(QStringLiteral("本班现金"), this);
    auto *cg = new QGridLayout(cash);
    Edit_CSJE = edit(cash, cg, 0, 0, "初始现金", "Edit_CSJE", false);
    Edit_YYJE = edit(cash, cg, 0, 2, "营业现金", "Edit_YYJE", true);
    Edit_QXJE = edit(cash, cg, 1, 0, "现金合计", "Edit_QXJE", true);
    Edit_BBYE = edit(cash, cg, 1, 2, "留存现金", "Edit_BBYE", false);
    groups->addWidget(cash, 2);
    auto *who = new QGroupBox(QStringLiteral("身份验证"), this);
    auto *wg = new QGridLayout(who);
    wg->addWidget(new QLabel(QStringLiteral("接班人"), who), 0, 0);
    ComboBox_GBR = new QComboBox(who);
    ComboBox_GBR->setObjectName(QStringLiteral("ComboBox_GBR"));
    ComboBox_GBR->setAccessibleName(QStringLiteral("接班人"));
    wg->addWidget(ComboBox_GBR, 0, 1);
    Edit_GBR = new QLineEdit(who);
    Edit_GBR->setObjectName(QStringLiteral("Edit_GBR"));
    Edit_GBR->setReadOnly(true);
    wg->addWidget(Edit_GBR, 0, 2);
    wg->addWidget(new QLabel(QStringLiteral("密码"), who), 1, 0);
    Edit_MM = new QLineEdit(who);
    Edit_MM->setObjectName(QStringLiteral("Edit_MM"));
    Edit_MM->setAccessibleName(QStringLiteral("密码"));
    ui::maskPassword(Edit_MM);
    wg->addWidget(Edit_MM, 1, 1, 1, 2);
    groups->addWidget(who, 1);

    root->addWidget(new QLabel(QStringLiteral("开单情况"), this));
    GridKinds = table(this, "GridKinds",
                      {QStringLiteral("单据类型"), QStringLiteral("开单数量"), QStringLiteral("收现金"), QStringLiteral("退现金"),
                       QStringLiteral("应结算"), QStringLiteral("已结算"), QStringLiteral("未结算"), QStringLiteral("调减额"),
                       QStringLiteral("总折扣")});
    root->addWidget(GridKinds, 1);
    root->addWidget(new QLabel(QStringLiteral("结算情况"), this));
    GridMethods = table(this, "GridMethods",
                        {QStringLiteral("编码"), QStringLiteral("结算方式"), QStringLiteral("收款"), QStringLiteral("退款"),
                         QStringLiteral("余额")});
    root->addWidget(GridMethods, 1);

    CheckBoxPrint = new QCheckBox(QStringLiteral("点击[确认交班]时直接打印交(接)班单"), this);
    CheckBoxPrint->setObjectName(QStringLiteral("CheckBoxPrint"));
    root->addWidget(CheckBoxPrint);
    if (dm.DefaultIni)
        CheckBoxPrint->setChecked(dm.DefaultIni->readBool(QStringLiteral("JBD"), QStringLiteral("print"), false));
    auto *buttons = new QGridLayout;
    root->addLayout(buttons);
    auto button = [&](QPushButton *&b, const char *name, const char *text, int r, int c) {
        b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Without this Qt would make the buttons of a dialog auto-default, and Enter could press
        // one while the cashier is moving between boxes.
        b->setAutoDefault(false);
        buttons->addWidget(b, r, c);
    };
    button(btJB, "btJB", "确认交班(&J)", 0, 0);
    button(btPrint, "btPrint", "打印交(接)班单(&P)", 0, 1);
    button(btJJBJL, "btJJBJL", "交接班记录(&L)", 0, 2);
    button(btDJMX, "btDJMX", "单据明细表(&D)", 0, 3);
    button(btSPMX, "btSPMX", "商品明细表(&S)", 1, 0);
    button(btSCGD, "btSCGD", "删除挂单(&D)", 1, 1);
    button(btFormat, "btFormat", "格式(&G)", 1, 2);
    button(btExit, "btExit", "退出(&E)", 1, 3);
    buttons->addWidget(new QLabel(QStringLiteral("(F8-弹出钱箱)"), this), 2, 0, 1, 4);
    // Printing reads the stored handover, so the button stays off until btJBClick has written one.
    btPrint->setEnabled(false);

    connect(btJB, &QPushButton::clicked, this, [this] { btJBClick(); });
    connect(btPrint, &QPushButton::clicked, this, [this] { btPrintClick(); });
    connect(btSCGD, &QPushButton::clicked, this, [this] { btSCGDClick(); });
    // Leaves through done like the other ways of closing, so the print choice is saved and the
    // switch to the receiver takes place.
    connect(btExit, &QPushButton::clicked, this, [this] { done(m_written.isEmpty() ? Rejected : Accepted); });
    connect(btFormat, &QPushButton::clicked, this, [this] { m_dm.EditPrintFormats(this, QStringLiteral("DJ"), QStringLiteral("JBD")); });
    connect(btJJBJL, &QPushButton::clicked, this, [this] {
        if (m_dm.LacksRight(this, QStringLiteral("POS_SEE_JJBJL")))
            return;
        showShiftReport(this, ShiftReportKind::Handovers);
    });
    connect(btDJMX, &QPushButton::clicked, this, [this] {
        if (!lacksMenuRight(QStringLiteral("QT_XSMX"), QStringLiteral("销售明细")))
            showShiftReport(this, ShiftReportKind::Documents);
    });
    connect(btSPMX, &QPushButton::clicked, this, [this] {
        if (!lacksMenuRight(QStringLiteral("QT_XSMX"), QStringLiteral("销售明细")))
            showShiftReport(this, ShiftReportKind::Goods);
    });
    // textEdited fires for typing only, not for setText, so filling the box in showFigures does
    // not trigger it and the total is updated there explicitly.
    connect(Edit_CSJE, &QLineEdit::textEdited, this, [this] { updateCashTotal(); });
    connect(ComboBox_GBR, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        const ShiftReceiver *r = receiver();
        Edit_GBR->setText(r ? r->name : QString());
    });

    m_receivers = ReceiverCandidates(dm.MainConnection, m_cashier);
    // The blank first entry carries no code, so receiver() returns null until somebody has been
    // chosen. The other entries carry the code as item data, which is what receiver() looks up,
    // not the text displayed.
    ComboBox_GBR->addItem(QString());
    for (const ShiftReceiver &r : m_receivers)
        ComboBox_GBR->addItem(r.code + QStringLiteral("  ") + r.name, r.code);
    m_number = ProbeHandoverNumber(dm.MainConnection, dm.NewBillNo(QStringLiteral("JBD")));
    Edit_ID->setText(m_number);
    // The server's date is preferred; the computer's own date serves only when the login holds no
    // valid one. btJBClick chooses the stored date by the same rule.
    const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    Edit_RQ->setText(today.toString(QStringLiteral("yyyy-MM-dd")));
    // Must come last in the constructor, as it writes to the tables and cash boxes created above.
    readFigures();
}

TFormXS_JBD::~TFormXS_JBD() = default;

// Replaces all figures at once before redrawing, so tables and cash boxes come from the same
// reading.
void TFormXS_JBD::readFigures()
{
    m_figures = ReadShiftFigures(m_dm.MainConnection, m_cashier);
    showFigures();
}

void TFormXS_JBD::showFigures()
{
    const ShiftFigures &f = m_figures;
    // The rows are fixed to the three kinds, in the order of the array. The cash of the second,
    // index 1, goes to the 退现金 column instead of 收现金, so an amount of 80 there shows in column 3
    // and leaves column 2 empty.
    GridKinds->setRowCount(3);
    for (int i = 0; i < 3; ++i) {
        const ShiftKind &k = f.kinds[size_t(i)];
        put(GridKinds, i, 0, k.caption);
        put(GridKinds, i, 1, k.count() ? QString::number(k.count()) : QString());
        put(GridKinds, i, 2, i == 1 ? QString() : money(k.cash));
        put(GridKinds, i, 3, i == 1 ? money(k.cash) : QString());
        put(GridKinds, i, 4, money(k.YJS));
        put(GridKinds, i, 5, money(k.EJS));
        put(GridKinds, i, 6, money(k.WJS));
        put(GridKinds, i, 7, money(k.TJE));
        put(GridKinds, i, 8, money(k.ZZK));
    }
    // One row more than there are methods, for the 合计 row at the end. With no methods that row
    // stands alone and its amounts are empty.
    GridMethods->setRowCount(int(f.methods.size()) + 1);
    double sk = 0, tk = 0, ye = 0;
    for (size_t i = 0; i < f.methods.size(); ++i) {
        const ShiftMethod &m = f.methods[i];
        put(GridMethods, int(i), 0, m.BM);
        put(GridMethods, int(i), 1, m.MC);
        put(GridMethods, int(i), 2, money(m.SK));
        put(GridMethods, int(i), 3, money(m.TK));
        put(GridMethods, int(i), 4, money(m.YE()));
        sk += m.SK, tk += m.TK, ye += m.YE();
    }
    const int last = int(f.methods.size());
    put(GridMethods, last, 0, QString());
    put(GridMethods, last, 1, QStringLiteral("合计"));
    put(GridMethods, last, 2, money(sk));
    put(GridMethods, last, 3, money(tk));
    put(GridMethods, last, 4, money(ye));
    // The float can be typed only while none is stored.
    Edit_CSJE->setText(money(f.storedFloat));
    Edit_CSJE->setReadOnly(f.storedFloat != 0);
    Edit_YYJE->setText(money(f.YYJE()));
    // Needed after both boxes are filled, because the total reads the float back from Edit_CSJE.
    updateCashTotal();
}

void TFormXS_JBD::updateCashTotal()
{
    double csje = 0;
    core::parsePlainDecimal(Edit_CSJE->text(), &csje);
    Edit_QXJE->setText(money((text::Decimal::of(csje, 2) + text::Decimal::of(m_figures.YYJE(), 2)).toDouble()));
}

// The pointer leads into m_receivers, which is filled in the constructor; refilling that list
// would invalidate it. Null means that no receiver is selected.
const ShiftReceiver *TFormXS_JBD::receiver() const
{
    const QString code = ComboBox_GBR->currentData().toString();
    for (const ShiftReceiver &r : m_receivers)
        if (!code.isEmpty() && r.code == code)
            return &r;
    return nullptr;
}

bool TFormXS_JBD::lacksMenuRight(const QString &code, const QString &caption)
{
    // The login name admin, in any case and with blanks around it ignored, passes without a look
    // at the rights.
    if (m_dm.Login.LoginName.trimmed().toLower() == QLatin1String("admin"))
        return false;
    // The rights are searched with the quotes included, so a code is found only as a whole and not
    // as the beginning of a longer one.
    if (m_dm.Rights.MenuRights.contains(QLatin1Char('\'') + code + QLatin1Char('\'')))
        return false;
    ui::showWarning(this, QStringLiteral("对不起，您没有[") + caption +
                              QStringLiteral("]权！\n\n请在[系统维护->权限设置->菜单->前台]中设置！"));
    return true;
}

// Returns true only when the handover has been stored. The checks run from receiver to password to
// computer to amounts, and the confirmation is asked last, so nothing is written before it is
// answered with yes. A failed check leaves the window open for another try.
bool TFormXS_JBD::btJBClick()
{
    if (!m_written.isEmpty())
        return false;
    // Points into the candidate list; the row is copied into the input below.
    const ShiftReceiver *r = receiver();
    if (!r) {
        BLL_2::ShowMsg(this, shiftTexts::noReceiver(), QStringLiteral("提示"), ui::Icon::Warning);
        ComboBox_GBR->setFocus();
        return false;
    }
    if (!PasswordMatches(Edit_MM->text(), r->storedPassword)) {
        BLL_2::ShowMsg(this, shiftTexts::wrongPassword(), QStringLiteral("提示"), ui::Icon::Warning);
        Edit_MM->setFocus();
        return false;
    }
    // A receiver who may not work at this computer cannot take it over.
    const core::OperatorRow op = core::findOperator(m_dm.MainConnection, r->loginName.isEmpty() ? r->code : r->loginName);
    if (op.found && !core::computerAllowed(m_dm.Host, op))
        return false;
    // The two cash boxes take amounts as typed, or refuse them.
    double csje = 0, bbye = 0;
    // Both boxes are handled alike: a true result from ParseNumber means the text was refused, and
    // the focus goes to the box concerned.
    for (const auto &[box, caption, value] : {std::tuple{Edit_CSJE, "初始现金", &csje}, std::tuple{Edit_BBYE, "留存现金", &bbye}})
        if (core::ParseNumber(core::NumberField{nullptr, 0, {}, core::kMoneyScale, QString::fromUtf8(caption)},
                              box->text().trimmed(), QString::fromUtf8(caption), *value)) {
            box->setFocus();
            return false;
        }
    // No is the default button, so a hasty Enter does not hand over the shift.
    if (BLL_2::ShowMsg(this, shiftTexts::confirm(), QStringLiteral("提示"), ui::Icon::Question, ui::Buttons::YesNo,
                       ui::Button::No)
        != ui::Button::Yes)
        return false;
    HandoverInput in;
    in.number = m_number;
    in.date = m_dm.Login.ServerDate.isValid() ? m_dm.Login.ServerDate : QDate::currentDate();
    in.cashier = m_cashier;
    in.deptName = m_dm.LookupName(QStringLiteral("BM_BM"), m_cashier.dept);
    in.receiver = *r;
    // The figures are those last read into the window, so the handover is given the same amounts
    // the cashier has in view.
    in.figures = m_figures;
    in.CSJE = csje;
    // An empty 留存现金 box leaves BBYE as HandoverInput sets it up, which keeps nothing entered apart
    // from an entered 0.
    if (!Edit_BBYE->text().trimmed().isEmpty())
        in.BBYE = bbye;
    in.BZ = Edit_BZ->text();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // m_written is assigned only if no exception is thrown. After a refusal or a database
        // error it stays empty, so the button can be used again.
        m_written = ConfirmHandover(m_dm.MainConnection, in);
    } catch (const core::PostingRefused &e) {
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, shiftTexts::failed(), e.message());
        return false;
    } catch (const db::DbError &e) {
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, shiftTexts::failed(), e.message());
        return false;
    }
    // Qt stacks override cursors, so the one set above needs exactly one restore on each way out.
    // It comes before any message, which would otherwise appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    // Kept for done, which logs the receiver in with it when the window closes.
    m_password = Edit_MM->text();
    Edit_ID->setText(m_written);
    // Works only after m_written is set, since btPrintClick returns at once while it is empty. Its
    // result is ignored: a failed print does not undo the handover.
    if (CheckBoxPrint->isChecked())
        btPrintClick();
    btJB->setEnabled(false);
    // Locks the selection, because done asks receiver() again and must find the person the
    // handover was stored for.
    ComboBox_GBR->setEnabled(false);
    btPrint->setEnabled(true);
    BLL_2::ShowMsg(this, shiftTexts::done(), kTip, ui::Icon::Information);
    return true;
}

// Loads the stored handover anew by its number rather than using the window's contents, so a later
// print does not depend on what the boxes hold. Returns false when there is nothing to print, no
// format was obtained or printing failed.
bool TFormXS_JBD::btPrintClick()
{
    if (m_written.isEmpty())
        return false;
    const core::PrintFormatFile f = core::GetBillPrintFile(m_dm, QStringLiteral("JBD"));
    if (f.path.isEmpty())
        return false;
    db::Dataset header(m_dm.MainConnection, QStringLiteral("JBD_ZB"), {QStringLiteral("ID")});
    header.load(QStringLiteral("select * from JBD_ZB where ID=?"), {m_written});
    db::Dataset lines(m_dm.MainConnection, QStringLiteral("JBD_MX"), {QStringLiteral("ID"), QStringLiteral("XH")});
    lines.load(QStringLiteral("select * from JBD_MX where ID=? order by XH"), {m_written});
    const QString suffix = QFileInfo(f.path).suffix().toLower();
    // The three template extensions go through the report renderer; a format file with another
    // extension is read as an ini file and printed as a receipt. The suffix is lowered first, so
    // RPT and rpt are treated alike.
    if (suffix != QLatin1String("rpt") && suffix != QLatin1String("frf") && suffix != QLatin1String("rmf")) {
        ini::IniFile format(f.path);
        return m_dm.PrintReceipt(header, lines, format, this);
    }
    try {
        const report::Template t = report::Template::load(f.path);
        const core::DatasetSource h(header), l(lines);
        core::PrintVariables general(m_dm, h, l, 0, QStringLiteral("交(接)班单"));
        report::RenderInput in;
        in.header = &h;
        in.lines = &l;
        const report::VariableFn rest = general.function();
        // Handover variables are tried first and the general ones answer for the rest, so a name
        // known to both takes the handover's value. The datasets are captured by reference, which
        // holds because rendering finishes while they are still in scope.
        in.variable = [&header, &lines, rest](const QString &name, int row) -> std::optional<QString> {
            if (auto v = HandoverVariable(name, header, lines, row))
                return v;
            return rest ? rest(name, row) : std::nullopt;
        };
        const report::Document doc = report::render(t, in);
        if (f.preview)
            report::showPreview(this, doc, QStringLiteral("交(接)班单"), 1);
        else
            report::printDirect(doc, 1);
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("打印失败！"), QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Needs the right to delete sales tickets and a confirmation with No as the default. Held bills
// are picked by the cashier's name, not by the code.
void TFormXS_JBD::btSCGDClick()
{
    if (m_dm.LacksBillRight(QStringLiteral("XSD"), QStringLiteral("Delete")))
        return;
    if (BLL_2::ShowMsg(this, shiftTexts::confirmDeleteHeld(), QStringLiteral("提示"), ui::Icon::Question,
                       ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        DeleteHeldBills(m_dm.MainConnection, m_cashier.name);
    } catch (const db::DbError &e) {
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, QStringLiteral("删除失败！"), e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    BLL_2::ShowMsg(this, QStringLiteral("删除成功！"), kTip, ui::Icon::Information);
}

void TFormXS_JBD::keyPressEvent(QKeyEvent *e)
{
    // F8 opens the cash drawer from anywhere in the window that does not use the key itself.
    if (e->key() == Qt::Key_F8) {
        m_dm.OpenCashDrawer(this);
        return;
    }
    // Enter moves to the next control instead of reaching QDialog, which would press a default
    // button. Other keys, Escape among them, go to the base class.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget()) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// QDialog's own reject, from Escape or the close button, ends here too, so the steps below run
// however the window is closed.
void TFormXS_JBD::done(int r)
{
    if (m_dm.DefaultIni) {
        try {
            m_dm.DefaultIni->writeBool(QStringLiteral("JBD"), QStringLiteral("print"), CheckBoxPrint->isChecked());
        } catch (const std::runtime_error &) {
            // A read-only program folder forgets the choice.
        }
    }
    // After a handover the program goes on as the receiver.
    if (!m_written.isEmpty() && !m_switched) {
        // The login name is used where there is one, the code otherwise, as in the computer check
        // of btJBClick. m_switched records a successful switch, so a second call does not switch
        // again.
        if (const ShiftReceiver *rc = receiver()) {
            int wrong = 0;
            core::SwitchLog log;
            log.leaving = QStringLiteral("退出系统(") + m_mode + QStringLiteral(")-交班");
            log.entering = QStringLiteral("进入系统(") + m_mode + QStringLiteral(")-接班");
            m_switched = core::switchUser(m_dm, rc->loginName.isEmpty() ? rc->code : rc->loginName, m_password, wrong, log)
                         == core::SwitchResult::Switched;
        }
        // A stored handover closes as Accepted whatever result was passed in, and also when the
        // switch did not succeed.
        QDialog::done(Accepted);
        return;
    }
    QDialog::done(r);
}

} // namespace sales
