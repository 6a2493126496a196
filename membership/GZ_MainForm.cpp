/*
 * Edits one month of payroll in a grid and takes it from entry through audit to the accrual and
 * payment vouchers. The year and month fields choose the month; loadMonth opens it in m_month,
 * which holds the lines and the month's state, and rebuilds the grid columns from the pay items.
 * Handlers that need the typed values call commitEditor first, and attempt turns refusals and
 * database errors into messages. showState fits the buttons, the read-only columns and the account
 * list to the month's state, so it has to run after each step that changes that state.
 */
#include "GZ_MainForm.h"

#include "FormParts.h"
#include "GZ_SetupForms.h"
#include "Printing.h"
#include "business/GridColumns.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

namespace membership {

namespace {

// The constructor reads the two check boxes from this section and closeEvent writes them back, so
// both must use the same section and keys.
const QString kSection = QStringLiteral("GZ");

// Describes one grid column. Text columns keep decimals at -1, amounts pass 2; a title that is not
// blue gets an invalid QColor, which carries no colour of its own.
ui::DataGridColumn column(const QString &field, const QString &title, bool blue, int decimals = -1,
                          ui::FooterKind footer = ui::FooterKind::None, int width = 0)
{
    ui::DataGridColumn c;
    c.column.field = field;
    c.column.title = title;
    c.titleColor = blue ? QColor(Qt::blue) : QColor();
    c.decimals = decimals;
    c.footer = footer;
    c.width = width;
    return c;
}

} // namespace

TFormGZ_Main::TFormGZ_Main(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFormGZ_Main"));
    setWindowTitle(QStringLiteral("工资管理"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *outer = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    outer->addLayout(tools);
    // Takes a pointer to a member without arguments that returns void, so each tool bar entry
    // needs only a caption and a handler.
    auto tool = [&](const QString &caption, void (TFormGZ_Main::*slot)()) {
        return toolButton(this, tools, caption, [this, slot] { (this->*slot)(); });
    };
    tool(QStringLiteral("保存[&S]"), &TFormGZ_Main::tbSaveClick);
    tool(QStringLiteral("计算[&J]"), &TFormGZ_Main::tbCalculateClick);
    tool(QStringLiteral("项目[&X]"), &TFormGZ_Main::tbItemsClick);
    tool(QStringLiteral("税率[&L]"), &TFormGZ_Main::tbTaxClick);
    tool(QStringLiteral("报表[&B]"), &TFormGZ_Main::tbReportClick);
    tool(QStringLiteral("格式[&G]"), &TFormGZ_Main::tbFormatClick);
    tool(QStringLiteral("打印[&P]"), &TFormGZ_Main::tbPrintClick);
    tool(QStringLiteral("导出[&O]"), &TFormGZ_Main::tbDCClick);
    // Built by hand because QWidget::close returns bool and belongs to the base class, so it does
    // not fit the pointer type that tool takes.
    auto *exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setAutoDefault(false);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    tools->addWidget(exit);
    tools->addStretch(1);

    auto *fields = new QHBoxLayout;
    outer->addLayout(fields);
    fields->addWidget(new QLabel(QStringLiteral("年度："), this));
    Edit_ND = new QLineEdit(this);
    Edit_ND->setObjectName(QStringLiteral("Edit_ND"));
    Edit_ND->setMaxLength(4);
    // The mask accepts digits only, and with it Qt holds back editingFinished until all four
    // places are filled.
    Edit_ND->setInputMask(QStringLiteral("9999"));
    Edit_ND->setFixedWidth(60);
    fields->addWidget(Edit_ND);
    fields->addWidget(new QLabel(QStringLiteral("月份："), this));
    Edit_YF = new QSpinBox(this);
    Edit_YF->setObjectName(QStringLiteral("Edit_YF"));
    Edit_YF->setRange(1, 12);
    Edit_YF->setWrapping(false);
    fields->addWidget(Edit_YF);
    cbTax = new QCheckBox(QStringLiteral("计提个人所得税"), this);
    cbTax->setObjectName(QStringLiteral("cbTax"));
    fields->addWidget(cbTax);
    cbMore = new QCheckBox(QStringLiteral("显示增强功能"), this);
    cbMore->setObjectName(QStringLiteral("cbMore"));
    fields->addWidget(cbMore);
    fields->addStretch(1);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // Without this policy the grid would not emit customContextMenuRequested, which opens
    // PopupMenu1 below.
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The frozen employee columns sit flush with the grid's left edge.
    DBGridEh1->verticalHeader()->hide();
    outer->addWidget(DBGridEh1, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("从[基础资料->员工资料]中提取员工(&T)"), this, &TFormGZ_Main::miFetchStaffClick);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("复制数据(&C)"), this, &TFormGZ_Main::miCopyClick);
    m_paste = PopupMenu1->addAction(QStringLiteral("粘贴数据(&P)"), this, &TFormGZ_Main::miPasteClick);
    // Stays off until miCopyClick has remembered a month to paste from.
    m_paste->setEnabled(false);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("清除本月数据(&B)"), this, &TFormGZ_Main::miClearAmountsClick);
    PopupMenu1->addAction(QStringLiteral("清除本月所有数据(&S)"), this, &TFormGZ_Main::miClearLinesClick);
    PopupMenu1->addAction(QStringLiteral("清除所有未审核数据(&A)"), this, &TFormGZ_Main::miClearUnauditedClick);
    // The position arrives in the viewport's coordinates, so it is mapped from the viewport and
    // not from the grid, whose header would shift the menu.
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(DBGridEh1->viewport()->mapToGlobal(p)); });

    m_more = new QGroupBox(this);
    m_more->setObjectName(QStringLiteral("pnMore"));
    auto *more = new QHBoxLayout(m_more);
    // Like tool above, but the buttons belong to m_more and are hidden and shown together with it.
    // showState finds them by these captions, so a caption changed here must be changed there too.
    auto moreButton = [&](const QString &caption, void (TFormGZ_Main::*slot)()) {
        toolButton(m_more, more, caption, [this, slot] { (this->*slot)(); });
    };
    moreButton(QStringLiteral("审核通过(&T)"), &TFormGZ_Main::btOKClick);
    moreButton(QStringLiteral("取消审核(&Q)"), &TFormGZ_Main::btNotOKClick);
    moreButton(QStringLiteral("生成计提工资凭证"), &TFormGZ_Main::btMakeAccrualClick);
    moreButton(QStringLiteral("删除计提工资凭证"), &TFormGZ_Main::btDeleteAccrualClick);
    moreButton(QStringLiteral("调阅计提工资凭证"), &TFormGZ_Main::btShowAccrualClick);
    more->addWidget(new QLabel(QStringLiteral("支付帐户："), m_more));
    cbPayAccount = new QComboBox(m_more);
    cbPayAccount->setObjectName(QStringLiteral("cbPayAccount"));
    cbPayAccount->setMinimumWidth(180);
    more->addWidget(cbPayAccount);
    moreButton(QStringLiteral("生成支付工资凭证"), &TFormGZ_Main::btMakePaymentClick);
    moreButton(QStringLiteral("删除支付工资凭证"), &TFormGZ_Main::btDeletePaymentClick);
    moreButton(QStringLiteral("调阅支付工资凭证"), &TFormGZ_Main::btShowPaymentClick);
    more->addStretch(1);
    outer->addWidget(m_more);

    TFormDM &dm = DM();
    // Without a DefaultIni both boxes start unchecked.
    cbMore->setChecked(dm.DefaultIni && dm.DefaultIni->readBool(kSection, QStringLiteral("More"), false));
    cbTax->setChecked(dm.DefaultIni && dm.DefaultIni->readBool(kSection, QStringLiteral("SDS"), false));
    // Set once by hand, because the toggled connection is made only after the stored value has
    // been applied.
    m_more->setVisible(cbMore->isChecked());
    connect(cbMore, &QCheckBox::toggled, m_more, &QWidget::setVisible);

    const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    // Year and month are filled in before their signals are connected, so the window loads its
    // month once, at the end of the constructor, and not again for each field.
    Edit_ND->setText(QString::number(today.year()));
    Edit_YF->setValue(today.month());
    connect(Edit_YF, &QSpinBox::valueChanged, this, [this] {
        if (!m_loading)
            loadMonth();
    });
    connect(Edit_ND, &QLineEdit::editingFinished, this, &TFormGZ_Main::Edit_NDExit);
    // textEdited is sent for typing but not for setText, so the mark means that the user changed
    // the year.
    connect(Edit_ND, &QLineEdit::textEdited, this, [this] { Edit_ND->setProperty("changed", true); });
    resize(1000, 600);
    // Passing true also creates m_month, which the handlers rely on.
    loadMonth(true);
}

TFormGZ_Main::~TFormGZ_Main() = default;

// Compares the whole text, including the "&" and its shortcut letter, and searches children at any
// depth, so the buttons inside m_more are found too. Returns null when no caption matches.
QPushButton *TFormGZ_Main::button(const QString &caption) const
{
    for (auto *b : findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

// editingFinished also comes when the field is left without a change; the mark keeps that from
// reloading the month.
void TFormGZ_Main::Edit_NDExit()
{
    if (!Edit_ND->property("changed").toBool())
        return;
    // Cleared before loading, since Return and the loss of focus that follows can each send
    // editingFinished. The second one then does nothing.
    Edit_ND->setProperty("changed", false);
    loadMonth();
}

// Ends an open cell editor by moving the current cell away and back, so that a value still being
// typed reaches the dataset. From column 3 it goes to column 0 and returns to 3; from column 0 it
// goes by way of column 1, which is why at least two columns are needed.
void TFormGZ_Main::commitEditor()
{
    const QModelIndex i = DBGridEh1->currentIndex();
    if (i.isValid() && DBGridEh1->model()->columnCount() > 1) {
        DBGridEh1->setFocus();
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(i.row(), i.column() == 0 ? 1 : 0));
        DBGridEh1->setCurrentIndex(i);
    }
}

// Runs one step and reports whether it finished. A Refused shows its own text as a warning; a
// DbError shows the action's name with 失败！ and the database's message. Other exceptions pass
// through to the caller.
bool TFormGZ_Main::attempt(const QString &action, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const Refused &r) {
        ui::showWarning(this, r.text());
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, action + QStringLiteral("失败！"), e.message());
    }
    return false;
}

// Replaces m_month with a new month object that has not been opened yet, so loadMonth must call
// open next. If the pay items can't be read, an empty set is used and the grid gets just its fixed
// columns.
void TFormGZ_Main::buildColumns()
{
    TFormDM &dm = DM();
    PayItems items;
    if (!attempt(QStringLiteral("打开"), [&] { items = PayItems::load(dm.MainConnection); }))
        items = PayItems{};
    m_month = std::make_unique<PayrollMonth>(dm.MainConnection, items);
}

// Opens the month named by the year and month fields and sets up the grid for it. With
// rebuildColumns, or on the first call, the pay items are read anew; otherwise the existing month
// object is opened again with the items it has.
void TFormGZ_Main::loadMonth(bool rebuildColumns)
{
    const QString year = Edit_ND->text().trimmed();
    if (year.isEmpty()) {
        BLL_2::ShowMsg(this, QStringLiteral("请输入年度！"));
        return;
    }
    // The grid shows the old month's lines until it has the new ones.
    std::unique_ptr<PayrollMonth> shown;
    if (rebuildColumns || !m_month) {
        // The old month object is kept aside because the grid still reads its lines. It is
        // released when this function ends, after setDataset has moved the grid to the new lines,
        // or put back if opening fails.
        shown = std::move(m_month);
        buildColumns();
    }
    // While this is set, a change of Edit_YF does not start another load inside this one.
    m_loading = true;
    const bool opened = attempt(QStringLiteral("打开"), [&] {
        m_month->open(year, QString::number(Edit_YF->value()), DM().Login.OperatorName);
    });
    m_loading = false;
    if (!opened) {
        // Puts the former month back, so that m_month and the lines in the grid still belong
        // together.
        if (shown)
            m_month = std::move(shown);
        return;
    }
    const PayItems &items = m_month->items();
    std::vector<ui::DataGridColumn> cols;
    // Blue titles mark the code, the name and the pay items. The totals, the tax and FYLX keep the
    // plain title colour.
    cols.push_back(column(QStringLiteral("BM"), QStringLiteral("员工编码"), true, -1, ui::FooterKind::None, 60));
    cols.push_back(column(QStringLiteral("MC"), QStringLiteral("员工姓名"), true, -1, ui::FooterKind::Count, 90));
    // Only items marked as shown get a column, while the totals after each group are added in any
    // case.
    for (const PayItem &it : items.pay)
        if (it.shown)
            cols.push_back(column(it.column, QStringLiteral("应发项目|") + it.name, true, 2, ui::FooterKind::Sum));
    cols.push_back(column(QStringLiteral("YFXMHJ"), QStringLiteral("应发项目|合计"), false, 2, ui::FooterKind::Sum));
    for (const PayItem &it : items.deductions)
        if (it.shown)
            cols.push_back(column(it.column, QStringLiteral("扣除项目|") + it.name, true, 2, ui::FooterKind::Sum));
    cols.push_back(column(QStringLiteral("SDS"), QStringLiteral("扣除项目|个所税"), false, 2, ui::FooterKind::Sum));
    cols.push_back(column(QStringLiteral("KCXMHJ"), QStringLiteral("扣除项目|合计"), false, 2, ui::FooterKind::Sum));
    cols.push_back(column(QStringLiteral("SFGZ"), QStringLiteral("实发工资"), false, 2, ui::FooterKind::Sum));
    cols.push_back(column(QStringLiteral("FYLX"), QStringLiteral("费用类型"), false, -1, ui::FooterKind::None, 70));
    DBGridEh1->setDataset(m_month->lines(), std::move(cols));
    DBGridEh1->setFrozenColumns(2);
    DBGridEh1->setFooterVisible(true);
    // The delegate outlives a single load: a new CellEditors is made only when the grid does not
    // have one yet, and its pick list and number rules are then set again for the current items.
    auto *editors = qobject_cast<ui::CellEditors *>(DBGridEh1->itemDelegate());
    if (!editors)
        editors = new ui::CellEditors(DBGridEh1);
    editors->setPickList(QStringLiteral("FYLX"), {managementExpense(), salesExpense()});
    // Pay items are typed to the cent, so the vouchers balance to the cent:
    // a third place is refused, never rounded away.
    db::ColumnSpec cents;
    cents.type = db::ColumnSpec::Type::Decimal;
    // Twelve digits with two of them after the point leave ten before it.
    cents.precision = 12;
    cents.scale = 2;
    // Goes over pointers, because an initializer list of the vectors themselves would copy both.
    for (const std::vector<PayItem> *list : {&items.pay, &items.deductions})
        for (const PayItem &it : *list)
            editors->setNumber(it.column, cents);
    // Reads m_month when a cell is edited, not when the handler is set, so it works on the month
    // then loaded.
    DBGridEh1->datasetModel()->onEdited = [this](int row, const QString &field) {
        // Amounts are typed to the cent, so the vouchers balance to the cent.
        static const QRegularExpression itemColumn(QStringLiteral("^[FK][0-9]+$"));
        // Matches F or K followed by digits only: F12 is a pay item's column, FYLX is not. For
        // F12, a value of 12.346 is stored as 12.35.
        if (itemColumn.match(field).hasMatch()) {
            const QVariant v = m_month->lines().value(row, field);
            const double rounded = text::roundHalfAway(v.toDouble(), 2);
            // Writes back only when rounding changed something, so an amount already at two places
            // is left alone.
            if (!db::sameValue(v, rounded))
                m_month->lines().setValue(row, field, rounded);
        }
    };
    // The layout is applied to the columns just set, under this window's object name. showState
    // comes after it because it walks the columns as the grid then shows them.
    DM().ApplyGridLayout(*DBGridEh1, objectName());
    showState();
}

// Derives what the user may do from the month's state. The steps run Open, Audited, Accrued, Paid,
// and at each one only the next step and the undoing of the last one are enabled; an Accrued
// month, for example, offers making the payment voucher and deleting the accrual voucher.
void TFormGZ_Main::showState()
{
    const MonthState s = m_month->state();
    auto enable = [this](const char *caption, bool on) {
        if (QPushButton *b = button(QString::fromUtf8(caption)))
            b->setEnabled(on);
    };
    // The two buttons that show a voucher also need the ZW_Jzpz window to be registered.
    const bool vouchers = core::findWindow(QStringLiteral("ZW_Jzpz")) != nullptr;
    enable("审核通过(&T)", s == MonthState::Open);
    enable("取消审核(&Q)", s == MonthState::Audited);
    enable("生成计提工资凭证", s == MonthState::Audited);
    enable("删除计提工资凭证", s == MonthState::Accrued);
    enable("调阅计提工资凭证", vouchers && (s == MonthState::Accrued || s == MonthState::Paid));
    enable("生成支付工资凭证", s == MonthState::Accrued);
    enable("删除支付工资凭证", s == MonthState::Paid);
    enable("调阅支付工资凭证", vouchers && s == MonthState::Paid);
    // From the audit on, all columns are read-only. In an open month only the computed ones are,
    // as their values are not meant to be typed.
    const bool audited = s != MonthState::Open;
    for (int i = 0; i < DBGridEh1->columnCountShown(); ++i) {
        const QString f = DBGridEh1->fieldName(i);
        const bool computed = f == QLatin1String("YFXMHJ") || f == QLatin1String("SDS") || f == QLatin1String("KCXMHJ")
                              || f == QLatin1String("SFGZ");
        DBGridEh1->setColumnReadOnly(i, audited || computed);
    }
    // Emptied first, since this runs again after each change of state and would otherwise add the
    // accounts twice.
    cbPayAccount->clear();
    if (s == MonthState::Paid) {
        const QString code = m_month->paymentAccount();
        // The bare code is displayed if the account is no longer among the choices.
        QString shown = code;
        for (const AccountChoice &a : paymentAccountChoices(DM().MainConnection))
            if (a.code == code)
                shown = a.name.trimmed() + QLatin1Char(' ') + a.code;
        // In a paid month the entry's data is the account's code, while the list below stores the
        // path. btMakePaymentClick reads the path, and its button is enabled only in the Accrued
        // state, when the list below is in place.
        cbPayAccount->addItem(shown, code);
        cbPayAccount->setEnabled(false);
        return;
    }
    // The blank first entry has an empty path, which makes the user choose an account before a
    // payment voucher can be made.
    cbPayAccount->addItem(QString(), QString());
    for (const AccountChoice &a : paymentAccountChoices(DM().MainConnection))
        cbPayAccount->addItem(a.name + QLatin1Char(' ') + a.code, a.path);
    cbPayAccount->setCurrentIndex(0);
    cbPayAccount->setEnabled(true);
}

// Commits the open editor, checks the lines and then saves; returns false if the check or the save
// fails. silent leaves out only the success message, errors are still shown.
bool TFormGZ_Main::save(bool silent)
{
    commitEditor();
    int bad = -1;
    const QString error = lineError(m_month->lines(), bad);
    if (!error.isEmpty()) {
        // lineError reports a row of the dataset, which viewRow turns into the grid's row before
        // the cell is selected.
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(bad), 0));
        BLL_2::ShowMsg(this, error);
        return false;
    }
    if (!attempt(QStringLiteral("保存"), [this] { m_month->save(); }))
        return false;
    if (!silent)
        BLL_2::ShowMsg(this, QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Icon::Information);
    return true;
}

void TFormGZ_Main::tbSaveClick()
{
    save(false);
}

void TFormGZ_Main::tbCalculateClick()
{
    commitEditor();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The brackets are loaded at each calculation, so changes made in the tax dialog count without
    // reloading the month.
    const bool done = attempt(QStringLiteral("计算"), [this] {
        m_month->calculate(cbTax->isChecked(), loadBrackets(DM().MainConnection));
    });
    // attempt has already caught refusals and database errors here, so neither of them leaves the
    // wait cursor on.
    QApplication::restoreOverrideCursor();
    if (done)
        DBGridEh1->refreshFooters();
}

void TFormGZ_Main::tbItemsClick()
{
    TFormGZ_XM dialog(this);
    ui::dialogs().runModal(dialog);
    // The dialog's result is not looked at: the items are read again and the columns rebuilt
    // however it was closed.
    loadMonth(true);
}

void TFormGZ_Main::tbTaxClick()
{
    TFormGZ_SL dialog(this);
    ui::dialogs().runModal(dialog);
}

void TFormGZ_Main::tbReportClick()
{
    core::openWindow(QStringLiteral("GZ_HZB"));
}

void TFormGZ_Main::tbFormatClick()
{
    DM().EditPrintFormats(this, QStringLiteral("BB"), QStringLiteral("GZ001"));
}

void TFormGZ_Main::tbPrintClick()
{
    commitEditor();
    // Taken from the loaded month and not from the edit fields, which may hold a year that has not
    // been loaded yet.
    const QString year = m_month->row().year, month = m_month->row().month;
    const QString company = DM().Options.CompanyFullName;
    // The callback fills in the format's named values and returns an empty string for names it
    // does not know. It captures the locals by reference, so it may only be called before this
    // function returns.
    printGrid(this, *DBGridEh1, QStringLiteral("GZ001"), company + QStringLiteral("《工资花名册》"), {}, {},
              [&](const QString &name) -> QString {
                  if (name == QLatin1String("title"))
                      return company + QStringLiteral("《工资花名册》");
                  if (name == QStringLiteral("年度"))
                      return year;
                  if (name == QStringLiteral("月份"))
                      return month;
                  return {};
              });
}

void TFormGZ_Main::tbDCClick()
{
    commitEditor();
    // For year 2024 and month 5 the title ends in 工资花名册(2024年5月).
    exportGrid(this, *DBGridEh1,
               DM().Options.CompanyFullName
                   + QStringLiteral("工资花名册(%1年%2月)").arg(m_month->row().year, m_month->row().month));
}

// True means that the right is missing and the caller must stop. The audit and voucher handlers
// and the clearing of unaudited data ask this before anything else.
bool TFormGZ_Main::lacksAuditRight()
{
    return DM().LacksRight(this, payrollTexts::auditRight());
}

void TFormGZ_Main::btOKClick()
{
    if (lacksAuditRight())
        return;
    // A value still in the editor must be part of the lines that are checked and audited.
    commitEditor();
    int bad = -1;
    const QString error = lineError(m_month->lines(), bad);
    if (!error.isEmpty()) {
        BLL_2::ShowMsg(this, error);
        return;
    }
    if (attempt(QStringLiteral("审核通过"), [this] { m_month->audit(DM().Login.OperatorName); })) {
        showState();
        BLL_2::ShowMsg(this, QStringLiteral("审核通过成功！"), QStringLiteral("提示："), ui::Icon::Information);
    } else {
        // After a failed audit the month is opened again, whereas the other state changes only
        // show their message and leave the month as it stands.
        loadMonth();
    }
}

void TFormGZ_Main::btNotOKClick()
{
    if (lacksAuditRight())
        return;
    if (attempt(QStringLiteral("取消审核"), [this] { m_month->unaudit(DM().Login.OperatorName); })) {
        showState();
        BLL_2::ShowMsg(this, QStringLiteral("取消审核成功！"), QStringLiteral("提示："), ui::Icon::Information);
    }
}

void TFormGZ_Main::btMakeAccrualClick()
{
    if (lacksAuditRight())
        return;
    TFormDM &dm = DM();
    if (attempt(QStringLiteral("生成计提工资凭证"), [&] {
            m_month->makeAccrual(dm.Login.OperatorName, dm.Login.OperatorCode, dm.Login.ServerDate);
        })) {
        showState();
        BLL_2::ShowMsg(this, QStringLiteral("生成计提工资凭证成功！"), QStringLiteral("提示："), ui::Icon::Information);
    }
}

void TFormGZ_Main::btMakePaymentClick()
{
    if (lacksAuditRight())
        return;
    // Empty for the blank entry, and also when the list has no current entry; both end in the
    // message below.
    const QString path = cbPayAccount->currentData().toString();
    if (path.isEmpty()) {
        BLL_2::ShowMsg(this, QStringLiteral("还没有选择[支付帐户]呢！"));
        cbPayAccount->setFocus();
        return;
    }
    TFormDM &dm = DM();
    if (attempt(QStringLiteral("生成支付工资凭证"), [&] {
            m_month->makePayment(dm.Login.OperatorName, dm.Login.OperatorCode, dm.Login.ServerDate, path);
        })) {
        showState();
        BLL_2::ShowMsg(this, QStringLiteral("生成支付工资凭证成功！"), QStringLiteral("提示："), ui::Icon::Information);
    }
}

void TFormGZ_Main::btDeleteAccrualClick()
{
    if (lacksAuditRight())
        return;
    const MonthRow &r = m_month->row();
    // The payment voucher has to go before the accrual voucher, the reverse of the order in which
    // they are made.
    if (r.paid) {
        BLL_2::ShowMsg(this, QStringLiteral("本月工资数据已生成支付工资凭证，删除前，请先删除支付工资凭证！"));
        return;
    }
    // An invalid scalar means that no row has this ID, so the deletion stops before the user is
    // asked to confirm it.
    if (!DM().MainConnection.scalar(QStringLiteral("select ID from JZPZ_ZB where ID=?"), {r.accrualVoucher}).isValid()) {
        BLL_2::ShowMsg(this, QStringLiteral("该凭证不存在，删除失败！"));
        return;
    }
    // No is the default button, and any answer other than Yes leaves the voucher in place.
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要删除该计提工资凭证吗?"), QStringLiteral("提示："), ui::Icon::Question,
                       ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return;
    if (attempt(QStringLiteral("删除计提工资凭证"), [this] { m_month->deleteAccrual(); })) {
        showState();
        BLL_2::ShowMsg(this, QStringLiteral("删除计提工资凭证成功！"), QStringLiteral("提示："), ui::Icon::Information);
    }
}

void TFormGZ_Main::btDeletePaymentClick()
{
    if (lacksAuditRight())
        return;
    const MonthRow &r = m_month->row();
    // The same check as for the accrual voucher, here on the payment voucher's number. No later
    // voucher has to be ruled out first.
    if (!DM().MainConnection.scalar(QStringLiteral("select ID from JZPZ_ZB where ID=?"), {r.paymentVoucher}).isValid()) {
        BLL_2::ShowMsg(this, QStringLiteral("该凭证不存在，删除失败！"));
        return;
    }
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要删除该支付工资凭证吗?"), QStringLiteral("提示："), ui::Icon::Question,
                       ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return;
    if (attempt(QStringLiteral("删除支付工资凭证"), [this] { m_month->deletePayment(); })) {
        showState();
        BLL_2::ShowMsg(this, QStringLiteral("删除支付工资凭证成功！"), QStringLiteral("提示："), ui::Icon::Information);
    }
}

// An empty number means the month has no such voucher, and the call then does nothing.
void TFormGZ_Main::showVoucher(const QString &number)
{
    if (number.isEmpty())
        return;
    TFormDM &dm = DM();
    core::openDocument(dm.Login, dm.MainConnection, QStringLiteral("JZPZ_ZB"), number, this);
}

void TFormGZ_Main::btShowAccrualClick()
{
    showVoucher(m_month->row().accrualVoucher);
}

void TFormGZ_Main::btShowPaymentClick()
{
    showVoucher(m_month->row().paymentVoucher);
}

void TFormGZ_Main::miFetchStaffClick()
{
    // The footers are refreshed whether or not the step succeeded, so their sums and the count
    // follow the lines as they are now.
    attempt(QStringLiteral("提取员工"), [this] { m_month->appendStaff(); });
    DBGridEh1->refreshFooters();
}

// Remembers only which month was copied, not its lines. pasteFrom gets the year and month when the
// user pastes.
void TFormGZ_Main::miCopyClick()
{
    m_copiedYear = m_month->row().year;
    m_copiedMonth = m_month->row().month;
    m_paste->setEnabled(true);
}

void TFormGZ_Main::miPasteClick()
{
    if (m_copiedYear.isEmpty())
        return;
    // Asks only if the month already has lines; an empty month is pasted into at once.
    if (m_month->lines().rowCount() > 0
        && BLL_2::ShowMsg(this, QStringLiteral("本月数据已存在，您确信要粘贴吗?"), QStringLiteral("提示："), ui::Icon::Question,
                          ui::Buttons::YesNo, ui::Button::No)
               != ui::Button::Yes)
        return;
    attempt(QStringLiteral("粘贴数据"), [this] { m_month->pasteFrom(m_copiedYear, m_copiedMonth); });
    DBGridEh1->refreshFooters();
}

void TFormGZ_Main::miClearAmountsClick()
{
    // An audited month is refused before the question is asked.
    if (m_month->row().audited) {
        BLL_2::ShowMsg(this, QStringLiteral("本月工资数据已审核，不能清除！"));
        return;
    }
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要清除本月工资数据吗?"), QStringLiteral("提示："), ui::Icon::Question,
                       ui::Buttons::YesNo, ui::Button::No)
        == ui::Button::Yes)
        attempt(QStringLiteral("清除"), [this] { m_month->clearAmounts(); });
    DBGridEh1->refreshFooters();
}

void TFormGZ_Main::miClearLinesClick()
{
    if (m_month->row().audited) {
        BLL_2::ShowMsg(this, QStringLiteral("本月工资数据已审核，不能清除！"));
        return;
    }
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要清除本月所有数据吗?"), QStringLiteral("提示："), ui::Icon::Question,
                       ui::Buttons::YesNo, ui::Button::No)
        == ui::Button::Yes)
        attempt(QStringLiteral("清除"), [this] { m_month->clearLines(); });
    // Runs after a No as well, where the lines are unchanged and the footers merely computed
    // again.
    DBGridEh1->refreshFooters();
}

void TFormGZ_Main::miClearUnauditedClick()
{
    if (lacksAuditRight())
        return;
    if (BLL_2::ShowMsg(this, QStringLiteral("清除所有未审核数据后将不能再恢复，您确信要继续吗?"), QStringLiteral("提示："),
                       ui::Icon::Question, ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return;
    // A static call on the connection that is not limited to the month in the window, so the
    // displayed month is opened again afterwards, even if the clearing failed.
    attempt(QStringLiteral("清除"), [] { PayrollMonth::clearAllUnaudited(DM().MainConnection); });
    loadMonth();
}

// Does nothing in an audited month. appendLine returns the new line's dataset row, which is mapped
// to the grid's row to make it current.
void TFormGZ_Main::insertLine()
{
    if (m_month->row().audited)
        return;
    const int row = m_month->appendLine();
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), 0));
}

void TFormGZ_Main::deleteLine()
{
    const QModelIndex i = DBGridEh1->currentIndex();
    if (m_month->row().audited || !i.isValid())
        return;
    // The current index counts the grid's rows, so it is mapped back to the dataset's row;
    // otherwise another employee's line could be removed when the two orders differ.
    m_month->removeLine(DBGridEh1->datasetRow(i.row()));
    DBGridEh1->refreshFooters();
}

// Handles keys that the focused child has left unused. Insert adds a line and Ctrl+Delete removes
// one, while Delete alone goes on to the base class.
void TFormGZ_Main::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Insert) {
        insertLine();
        return;
    }
    if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) {
        deleteLine();
        return;
    }
    // Return, or Enter on the keypad, moves on from the year and month fields as Tab would.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (Edit_ND->hasFocus() || Edit_YF->hasFocus())) {
        focusNextChild();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFormGZ_Main::closeEvent(QCloseEvent *e)
{
    // Comes before hasChanges, so that a value still being typed counts as a change.
    commitEditor();
    if (m_month && m_month->hasChanges()
        && BLL_2::ShowMsg(this, QStringLiteral("数据没有保存，您确信要退出吗"), QStringLiteral("提示"), ui::Icon::Question,
                          ui::Buttons::YesNo, ui::Button::No)
               != ui::Button::Yes) {
        // Ignoring the event keeps the window open, and the check boxes are then not stored
        // either.
        e->ignore();
        return;
    }
    TFormDM &dm = DM();
    if (dm.DefaultIni) {
        dm.DefaultIni->writeBool(kSection, QStringLiteral("More"), cbMore->isChecked());
        dm.DefaultIni->writeBool(kSection, QStringLiteral("SDS"), cbTax->isChecked());
    }
    // With WA_DeleteOnClose set in the constructor, accepting the event also leads to the window's
    // deletion.
    e->accept();
}

} // namespace membership
