/*
 * Builds the purchase order window on PurchaseBillForm and keeps it in step with a
 * PurchaseOrderService, which holds the order and does the copying, checks and posting. The
 * constructor creates the boxes, restores the remembered settings and only then connects their
 * signals. The reference menus and generator dialogs yield a bill number or suggested lines, which
 * the service takes in at the current line. Moving to another line, changing its goods code or
 * altering the panel settings ends in refreshPanel, which reads stock, sales and past receipts
 * again. showTotals and showKindHeader copy the service's stored values back into the boxes.
 */
#include "CG_DHDForm.h"

#include "CG_DHD_ReferForms.h"
#include "OrderPanel.h"
#include "business/DocumentFormParts.h"
#include "core/BLL_2.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QVBoxLayout>

namespace stock {

using business::parts::column;
using business::parts::label;

namespace {

// The parent owns the box and the row only places it. The order's own fields keep the default tag
// of 5, while the figures in the side panel pass 0.
QLineEdit *textBox(QWidget *parent, QHBoxLayout *row, const char *name, int maxLength, int tag = 5)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setProperty("tag", tag);
    e->setMaxLength(maxLength);
    row->addWidget(e);
    return e;
}

// The same two letters serve the remembered check boxes and the header's ZZ column, and the
// readers here compare with "T", so anything else, an unset value included, counts as off.
QString flag(bool on)
{
    return on ? QStringLiteral("T") : QStringLiteral("F");
}

} // namespace

// The factory passed to the base makes a PurchaseOrderService and nothing else; the static_cast in
// order() depends on that.
TFormCG_DHD::TFormCG_DHD(QWidget *parent, business::DocumentSession *given)
    : PurchaseBillForm([](business::DocumentSession &s) { return std::make_unique<PurchaseOrderService>(s); }, given, parent)
{
    // The service starts with the delivery place and contact kept from earlier, and fillNewHeader
    // puts them into new orders. The saved callback goes the other way: it runs after a commit,
    // when the service's three fields already hold the saved order's values.
    PurchaseOrderService &s = order();
    s.deliveryPlace = remembered(QStringLiteral("DHDD"));
    s.contact = remembered(QStringLiteral("LXR"));
    s.phone = remembered(QStringLiteral("LXDH"));
    s.saved = [this] {
        setRemembered(QStringLiteral("DHDD"), order().deliveryPlace);
        setRemembered(QStringLiteral("LXR"), order().contact);
        setRemembered(QStringLiteral("LXDH"), order().phone);
    };

    QHBoxLayout *row = kindRow();
    label(this, row, QStringLiteral("到货地点"));
    DBEdit_DHDD = textBox(this, row, "DBEdit_DHDD", 50);
    label(this, row, QStringLiteral("交货日期"));
    DateTimePicker_JH = new QDateTimeEdit(this);
    DateTimePicker_JH->setObjectName(QStringLiteral("DateTimePicker_JH"));
    DateTimePicker_JH->setCalendarPopup(true);
    DateTimePicker_JH->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker_JH->setProperty("tag", 9);
    // The server's day is preferred to this machine's clock, which is used only when the login
    // carries no valid date. Thirty days are added and the time is set to midnight, so an order
    // begun on 1 March proposes 31 March.
    const QDate today = session().login.ServerDate.isValid() ? session().login.ServerDate : QDate::currentDate();
    DateTimePicker_JH->setDateTime(QDateTime(today.addDays(30), QTime(0, 0)));
    row->addWidget(DateTimePicker_JH);
    label(this, row, QStringLiteral("联系人"));
    DBEdit_LXR = textBox(this, row, "DBEdit_LXR", 10);
    label(this, row, QStringLiteral("联系电话"));
    DBEdit_LXDH = textBox(this, row, "DBEdit_LXDH", 20);
    label(this, row, QStringLiteral("合同号"));
    DBEdit_HTH = textBox(this, row, "DBEdit_HTH", 20);
    row->addStretch();
    bindText(DBEdit_DHDD, QStringLiteral("DHDD"));
    bindText(DBEdit_LXR, QStringLiteral("LXR"));
    bindText(DBEdit_LXDH, QStringLiteral("LXDH"));
    bindText(DBEdit_HTH, QStringLiteral("HTH"));
    // A new order keeps the date shown (the last order's, or 30 days on).
    bindDate(DateTimePicker_JH, QStringLiteral("JHRQ"));

    addReferenceMenu(PopupMenu1_DHD, QStringLiteral("采购订货单(&D)"), PopupMenu1_BHD, QStringLiteral("销售补货单(&B)"));
    tbZNDH = toolButton("tbZNDH", QStringLiteral("智能订货"));
    auto *generators = new QMenu(this);
    MenuItem_Model = generators->addAction(QStringLiteral("根据数学模型生成订单(&A)"));
    MenuItem_Sales = generators->addAction(QStringLiteral("根据期间销售数量生成订单(&B)"));
    MenuItem_Stocks = generators->addAction(QStringLiteral("根据最高与最低库存设置生成订单(&C)"));
    tbZNDH->setMenu(generators);
    tbZNDH->setPopupMode(QToolButton::InstantPopup);
    toolRow()->addWidget(tbZNDH);
    // Set before the toggled handler further down is connected, so restoring the tick does not
    // store the setting again through that handler.
    CheckBox_Price->setChecked(remembered(QStringLiteral("DJ")) == QLatin1String("T"));
    CheckBox_KCSL = new QCheckBox(QStringLiteral("不分部门显示库存数量与销售数量"), this);
    CheckBox_KCSL->setObjectName(QStringLiteral("CheckBox_KCSL"));
    CheckBox_KCSL->setChecked(remembered(QStringLiteral("KCSL")) == QLatin1String("T"));
    toolRow()->addWidget(CheckBox_KCSL);

    // The stock and sales panel and the receipt history beside the lines.
    auto *panel = new QVBoxLayout;
    auto *figures = new QHBoxLayout;
    panel->addLayout(figures);
    label(this, figures, QStringLiteral("当前库存数量"));
    Edit_KCSL = textBox(this, figures, "Edit_KCSL", 20, 0);
    Edit_KCSL->setReadOnly(true);
    label(this, figures, QStringLiteral("近"));
    Edit_Days = textBox(this, figures, "Edit_Days", 5, 0);
    Edit_Days->setMaximumWidth(40);
    Edit_Days->setText(remembered(QStringLiteral("Days1"), QStringLiteral("30")));
    label(this, figures, QStringLiteral("天销售数量"));
    Edit_XSSL = textBox(this, figures, "Edit_XSSL", 20, 0);
    Edit_XSSL->setReadOnly(true);
    DBGridEh2 = recordGrid(QStringLiteral("采购记录"));
    panel->addWidget(DBGridEh2, 1);
    placeBesideLines(panel);
    // The receipt history has its own dataset, separate from the order's lines. refreshPanel hands
    // it to RefreshOrderPanel, so it must exist before the first refresh.
    m_history = std::make_unique<db::Dataset>(*session().connection, QStringLiteral("RKD_MX"), QStringList{QStringLiteral("ID")});
    const bool hideCost = session().rights.HideCost;
    std::vector<ui::DataGridColumn> history{column("RQ", "日期", true), column("SL", "数量", true, session().options.QtyDecimals),
                                            column("DJ", "单价", true, session().options.PriceDecimals),
                                            column("JE", "金额", true, 2), column("DWMC", "供货商", true),
                                            column("JBRMC", "经办人", true), column("ID", "单号", true),
                                            column("BZ", "备注", true)};
    // These indexes follow the order of the list above: 0 is the date, 2 the unit price and 3 the
    // amount. Inserting a column before them means changing the numbers, or the wrong columns
    // would be hidden from a user without cost rights.
    history[0].date = true;
    history[2].visible = history[3].visible = !hideCost;
    m_history->setColumns({QStringLiteral("RQ"), QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("JE"),
                           QStringLiteral("DWMC"), QStringLiteral("JBRMC"), QStringLiteral("ID"), QStringLiteral("BZ")});
    DBGridEh2->setDataset(*m_history, history);

    int at = 0;
    Edit_ZHJ = addTotalBox(at, QStringLiteral("总 合 计"), "Edit_ZHJ", false);
    Edit_YJS = addTotalBox(at, QStringLiteral("预付"), "Edit_YJS", true);
    DBCheckBox_Terminated = new QCheckBox(QStringLiteral("整单终止"), this);
    DBCheckBox_Terminated->setObjectName(QStringLiteral("DBCheckBox_Terminated"));
    bottomArea()->insertWidget(at++, DBCheckBox_Terminated);

    connect(PopupMenu1_DHD, &QAction::triggered, this, &TFormCG_DHD::PopupMenu1_DHDClick);
    connect(PopupMenu1_BHD, &QAction::triggered, this, &TFormCG_DHD::PopupMenu1_BHDClick);
    connect(MenuItem_Model, &QAction::triggered, this, [this] { runGenerator(1); });
    connect(MenuItem_Sales, &QAction::triggered, this, [this] { runGenerator(2); });
    connect(MenuItem_Stocks, &QAction::triggered, this, [this] { runGenerator(3); });
    connect(CheckBox_Price, &QCheckBox::toggled, this, [this](bool on) { setRemembered(QStringLiteral("DJ"), flag(on)); });
    connect(CheckBox_KCSL, &QCheckBox::toggled, this, [this](bool on) {
        setRemembered(QStringLiteral("KCSL"), flag(on));
        refreshPanel();
    });
    // textEdited fires for typing but not for setText, so filling the box in code stores nothing.
    // Each keystroke is remembered and refreshes the panel, and the text is passed on as typed,
    // even when it is empty or half finished.
    connect(Edit_Days, &QLineEdit::textEdited, this, [this](const QString &t) {
        setRemembered(QStringLiteral("Days1"), t);
        refreshPanel();
    });
    // showTotals runs whether or not the text was accepted, so the box returns to the prepayment
    // the header really holds. On a closed or audited order the handler leaves before reading the
    // text.
    connect(Edit_YJS, &QLineEdit::editingFinished, this, [this] {
        if (!order().isOpen() || order().isAudited())
            return;
        double v = 0;
        if (typedNumber(Edit_YJS, QStringLiteral("预付"), v))
            order().setPrepayment(v);
        showTotals();
    });
    // clicked answers the user only, whereas toggled would also fire when showKindHeader sets the
    // tick, and merely showing an order would then write ZZ. There is no isAudited test because an
    // audited order may still be terminated.
    connect(DBCheckBox_Terminated, &QCheckBox::clicked, this, [this](bool on) {
        if (order().isOpen())
            putValue(order().header(), 0, QStringLiteral("ZZ"), flag(on));
    });
    // One handler for both audit buttons.
    disconnect(btOK, &QPushButton::clicked, nullptr, nullptr);
    // Passing nullptr for the receiver drops every connection made so far to clicked. If one
    // stayed, a single click would run the old handler as well as btOKClick.
    disconnect(btNotOK, &QPushButton::clicked, nullptr, nullptr);
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(btOK); });
    connect(btNotOK, &QPushButton::clicked, this, [this] { btOKClick(btNotOK); });
    finishPurchaseSetup();
    // A Qt view gets a new selection model whenever its model is set, and a connection to the old
    // one would then be lost. Hence this comes after finishPurchaseSetup and not among the
    // connections above.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { refreshPanel(); });
    // Goods typed or picked into the current line change what the panel shows.
    connect(s.lines(), &db::Dataset::valueChanged, this, [this](int row, int col) {
        // The signal gives a column index, so the name is looked up after a range check. Only SPBM
        // in the current row matters: a new quantity, or goods changed in another row, leaves the
        // panel's figures valid.
        const QStringList &cols = order().lines()->columns();
        if (row == currentLineRow() && col >= 0 && col < cols.size()
            && cols.at(col).compare(QLatin1String("SPBM"), Qt::CaseInsensitive) == 0)
            refreshPanel();
    });
}

// Defined here because destroying the unique_ptr to db::Dataset needs the complete type, which
// this source file includes.
TFormCG_DHD::~TFormCG_DHD() = default;

// Adds the arrived and outstanding quantities after the shared purchase columns. Both use the
// session's quantity decimals and have a sum in the footer.
std::vector<ui::DataGridColumn> TFormCG_DHD::lineColumns()
{
    const int places = session().options.QtyDecimals;
    std::vector<ui::DataGridColumn> cols = figureColumns();
    cols.push_back(column("YDSL", "已到货数量", true, places, ui::FooterKind::Sum));
    cols.push_back(column("WDSL", "未到货数量", true, places, ui::FooterKind::Sum));
    return cols;
}

// Any sender other than btNotOK audits. The calls name TFormDocument explicitly, so they run that
// class's handlers directly and are not dispatched to an override.
void TFormCG_DHD::btOKClick(QObject *sender)
{
    if (sender == btNotOK)
        business::TFormDocument::btNotOKClick();
    else
        business::TFormDocument::btOKClick();
}

void TFormCG_DHD::afterOpen()
{
    PurchaseBillForm::afterOpen();
    refreshPanel();
}

void TFormCG_DHD::showKindHeader()
{
    DBCheckBox_Terminated->setChecked(order().headerValue("ZZ").toString() == QLatin1String("T"));
}

void TFormCG_DHD::showTotals()
{
    Edit_ZHJ->setText(session().rights.HideCost ? QString()
                                                : QString::number(order().headerValue("ZHJ").toDouble(), 'f', 2));
    Edit_YJS->setText(QString::number(order().headerValue("YJS").toDouble(), 'f', 2));
}

// The base sets the common state first, then the termination box is enabled for any open order,
// audited or not. The null test covers a call that comes before the constructor has created the
// box.
void TFormCG_DHD::setButtonsAndEditors()
{
    PurchaseBillForm::setButtonsAndEditors();
    if (DBCheckBox_Terminated)
        DBCheckBox_Terminated->setEnabled(order().isOpen());
}

// Gathers the current line's goods code, the department, the days text and the day to count from,
// then lets RefreshOrderPanel fill the history and return the figures. With no order open or no
// valid current row the goods code is empty. Without a stock figure both boxes keep their text;
// with stock but no sales figure, the sales box is cleared.
void TFormCG_DHD::refreshPanel()
{
    if (!m_history)
        return;
    PurchaseOrderService &s = order();
    const int row = currentLineRow();
    OrderPanelQuery q;
    q.goods = s.isOpen() && row >= 0 && row < s.lines()->rowCount() ? s.lines()->value(row, "SPBM").toString() : QString();
    q.stockDept = s.isOpen() ? stockDept() : QString();
    q.allDepartments = CheckBox_KCSL->isChecked();
    q.daysText = Edit_Days->text();
    q.serverDay = session().login.ServerDate.isValid() ? session().login.ServerDate : QDate::currentDate();
    try {
        const OrderPanelFigures f = RefreshOrderPanel(*session().connection, q, *m_history);
        if (!f.stock)
            return;
        Edit_KCSL->setText(QString::number(*f.stock, 'f', session().options.QtyDecimals));
        Edit_XSSL->setText(f.sales ? QString::number(*f.sales, 'f', session().options.QtyDecimals) : QString());
    } catch (const db::DbError &) {
        // The panel only informs; a failed read leaves it as it was.
    }
}

// The lambda receives the number picked and copies that order in at the current line. The panel is
// refreshed only if copyFromReference reports success, since otherwise the lines have not changed.
void TFormCG_DHD::PopupMenu1_DHDClick()
{
    if (copyFromReference(QStringLiteral("采购订货单"), QStringLiteral("DHD_ZB"), order().headerValue("DWBM").toString(),
                          [this](const QString &number) { order().copyOrder(number, currentLineRow()); }))
        refreshPanel();
}

void TFormCG_DHD::PopupMenu1_BHDClick()
{
    if (copyFromReference(QStringLiteral("销售补货单"), QStringLiteral("BHD_ZB"), QString(),
                          [this](const QString &number) { order().copyReplenishment(number, currentLineRow()); }))
        refreshPanel();
}

// Needs an editable order with a department given. Any value of which other than 1 or 2 opens the
// stock limits dialog. Suggestions are taken only when the dialog is accepted, and are read from
// it before the unique_ptr destroys it at the end of the function.
void TFormCG_DHD::runGenerator(int which)
{
    PurchaseOrderService &s = order();
    if (!editable() || !departmentGiven())
        return;
    const QString supplier = s.headerValue("DWBM").toString(), dept = stockDept();
    std::unique_ptr<CG_DHD_ReferBase> d;
    if (which == 1)
        d = std::make_unique<TFormCG_DHD_ReferMX>(this, session(), supplier, dept);
    else if (which == 2)
        d = std::make_unique<TFormCG_DHD_ReferXS>(this, session(), supplier, dept);
    else
        d = std::make_unique<TFormCG_DHD_ReferKC>(this, session(), supplier, dept);
    if (ui::dialogs().runModal(*d) == QDialog::Accepted)
        s.takeSuggestions(d->result(), currentLineRow());
    RecalcTotals();
    refreshPanel();
}

// Adds the supplier's name to the title, so "Order" for a supplier named "North" becomes
// "Order-North".
bool TFormCG_DHD::exportLines(const QString &title)
{
    return business::TFormDocument::exportLines(title + QStringLiteral("-") + order().headerValue("DWMC").toString());
}

} // namespace stock
