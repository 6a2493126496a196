/*
 * Builds the sales order's window and passes the operator's actions on to SalesOrderService.
 * Customer, lines and advance are written through the service; the window then reads the header
 * back into its boxes and renews totals, balances and the sales record beside the lines. That
 * record follows the pair of customer and goods on the current line and is loaded only when the
 * pair changes. An audited order can be turned into a replenishment bill, or the bill already made
 * from it is shown.
 */
#include "XS_DHDForm.h"

#include "XS_BHDForm.h"
#include "business/DocumentFormParts.h"
#include "core/BLL_2.h"
#include "core/NumberEntry.h"
#include "core/RightsCheck.h"
#include "platform/db/Dialect.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QVBoxLayout>

namespace sales {

namespace {

using business::codeOf;
using business::fillCodeBox;
using business::showCode;
using business::parts::column;
using business::parts::editor;
using business::parts::label;

} // namespace

TFormXS_DHD::TFormXS_DHD(QWidget *parent, business::DocumentSession *given)
    : business::PartnerBillForm(
          given, [](business::DocumentSession &s) { return std::make_unique<SalesOrderService>(s); }, parent,
          QStringLiteral("KH"))
{
    // Without CanUsePFJ the sales type is fixed to retail.
    const bool wholesale = session().rights.hasOther(session().login.LoginName, QStringLiteral("CanUsePFJ"));
    // The type used last is the default, but it counts only for operators who may choose the type;
    // for the others, and when it is empty, retail applies.
    QString type = remembered(QStringLiteral("LX"), QStringLiteral("零售"));
    if (!wholesale || type.isEmpty())
        type = QStringLiteral("零售");
    order().salesType = type;

    auto *row1 = new QHBoxLayout;
    headerArea()->addLayout(row1);
    addPartnerRow(row1, QStringLiteral("客户"), 120);
    Edit_YUSYE = addBalanceBox(row1, "Edit_YUSYE", QStringLiteral("预收余额"), 110);
    Edit_YINSYE = addBalanceBox(row1, "Edit_YINSYE", QStringLiteral("应收余额"), 110);
    Edit_YINFYE = addBalanceBox(row1, "Edit_YINFYE", QStringLiteral("应付余额"), 110);
    row1->addStretch();

    auto *row2 = new QHBoxLayout;
    headerArea()->addLayout(row2);
    addDepartmentAndHandler(row2, &Label_BMMC, &Label_JBRMC);
    label(this, row2, QStringLiteral("销售类型"));
    DBComboBox_LX = editor<QComboBox>(this, row2, "DBComboBox_LX", wholesale ? 5 : 0);
    DBComboBox_LX->addItems({QStringLiteral("批发"), QStringLiteral("零售")});
    DBComboBox_LX->setCurrentText(type);
    DBComboBox_LX->setEnabled(wholesale);
    addMakerAndAuditor(row2);
    row2->addStretch();

    auto *row3 = new QHBoxLayout;
    headerArea()->addLayout(row3);
    addNote(row3);
    btSPBM = editor<QToolButton>(this, row3, "btSPBM");
    btSPBM->setText(QStringLiteral("选商品"));
    addReferenceButton(row3);

    // The sales record beside the lines.
    DBGridEh2 = recordGrid(QStringLiteral("销售记录"));
    placeBesideLines(DBGridEh2);
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例（片） 、库存数量"));
    m_record = std::make_unique<db::Dataset>(*session().connection, QStringLiteral("XSD_MX"),
                                             QStringList{QStringLiteral("ID")});

    QHBoxLayout *bottom = bottomArea();
    // The running position in the bottom row. It is handed to the total boxes and counted on for
    // the widgets after them, so the order of these statements is the order on screen.
    int at = 0;
    Edit_ZHJ = addTotalBox(at, QStringLiteral("总 合 计"), "Edit_ZHJ", false);
    Edit_YJS = addTotalBox(at, QStringLiteral("预收"), "Edit_YJS", true);
    bottom->insertWidget(at++, new QLabel(QStringLiteral("结算方式"), this));
    DBLookupComboboxEh_JSFS = new QComboBox(this);
    DBLookupComboboxEh_JSFS->setObjectName(QStringLiteral("DBLookupComboboxEh_JSFS"));
    DBLookupComboboxEh_JSFS->setProperty("tag", 5);
    bottom->insertWidget(at++, DBLookupComboboxEh_JSFS);
    Label_JSFSMC = new QLabel(this);
    bottom->insertWidget(at++, Label_JSFSMC);
    btGenerate = new QPushButton(QStringLiteral("生成补货单(&B)"), this);
    btGenerate->setObjectName(QStringLiteral("btGenerate"));
    bottom->addWidget(btGenerate);

    bindText(DBEdit_BZ, QStringLiteral("BZ"));
    {
        // Cash and bank only: the advance is money received.
        db::Dataset methods(*session().connection, QStringLiteral("BM_JSFS"), {QStringLiteral("BM")});
        methods.load(QStringLiteral("select * from BM_JSFS where QY_FLAG='T' and LX in (0,1) order by BM"));
        fillCodeBox(*DBLookupComboboxEh_JSFS, methods);
    }

    connect(btSPBM, &QToolButton::clicked, this, &TFormXS_DHD::chooseGoods);
    connect(tbCK, &QToolButton::clicked, this, &TFormXS_DHD::tbCKClick);
    connect(btGenerate, &QPushButton::clicked, this, &TFormXS_DHD::btGenerateClick);
    // The new type is remembered even when no bill is open. An open, unaudited order also stores
    // it and takes its customer again under the new type; without a customer only the price column
    // is chosen anew. An audited order keeps its stored type.
    connect(DBComboBox_LX, &QComboBox::activated, this, [this] {
        order().salesType = DBComboBox_LX->currentText();
        setRemembered(QStringLiteral("LX"), order().salesType);
        if (!order().isOpen() || order().isAudited())
            return;
        order().header().setValue(0, "LX", order().salesType);
        const QString customer = order().headerValue("DWBM").toString();
        if (!customer.isEmpty())
            SQL_ZBDWBMSetText(customer, false);
        else
            order().selectPriceColumn();
    });
    connect(Edit_YJS, &QLineEdit::editingFinished, this, [this] {
        SalesOrderService &s = order();
        if (!s.isOpen() || s.isAudited())
            return;
        double v = 0;
        const QString text = Edit_YJS->text().trimmed();
        const QString caption = QStringLiteral("预收");
        // A true result means the text was not accepted; the box then returns to the stored
        // advance and the service is not touched.
        if (core::ParseNumber(core::NumberField{nullptr, 0, {}, core::kMoneyScale, caption}, text, caption, v)) {
            Edit_YJS->setText(QString::number(s.headerValue("YJS").toDouble(), 'f', 2));
            return;
        }
        s.setAdvance(v);
        // Shows what the header holds after setAdvance, not the text that was typed.
        Edit_YJS->setText(QString::number(s.headerValue("YJS").toDouble(), 'f', 2));
    });
    connect(DBLookupComboboxEh_JSFS, &QComboBox::activated, this, [this] {
        // The service is told first, because the name shown next is read from its header.
        order().setSettlementMethod(codeOf(*DBLookupComboboxEh_JSFS));
        Label_JSFSMC->setText(order().headerValue("JSFSMC").toString());
    });
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { handleHotKey(403); });
    const auto &o = session().options;
    std::vector<ui::DataGridColumn> cols = business::parts::goodsColumns();
    cols.insert(cols.end(), {
        column("SL", "数量", false, o.QtyDecimals, ui::FooterKind::Sum),
        column("PRICE", "定价", false, o.PriceDecimals),
        column("ZK", "折扣(%)", false, o.DiscountDecimals),
        column("DJ", "单价", false, o.PriceDecimals),
        column("JE", "金额", false, 2, ui::FooterKind::Sum),
        column("HJ", "定价合计", true, 2, ui::FooterKind::Sum),
        column("KCSL", "库存数量", true, o.QtyDecimals),
    });
    for (const char *flag : {"ZP", "DZ", "JF"}) {
        auto c = column(flag, flag, false);
        c.column.tick = true;
        c.visible = false;
        cols.push_back(c);
    }
    // The titles are set by position from the end: ZP is third from last, DZ second, JF last. A
    // column appended between the loop and these lines would get the wrong title.
    cols[cols.size() - 3].column.title = QStringLiteral("赠品");
    cols[cols.size() - 2].column.title = QStringLiteral("允许打折");
    cols[cols.size() - 1].column.title = QStringLiteral("积分");
    finishSetup(cols, true);
    // The goods cell's own button opens the goods picker for its line; the
    // number cells keep their editors.
    QAbstractItemDelegate *numbers = DBGridEh1->itemDelegate();
    // The delegate in use is saved beforehand and set again afterwards, so it goes on serving the
    // other columns while the new one serves SPBM alone. This follows finishSetup because the
    // column is looked up among those given to it.
    auto *goodsCell = new ui::CellEditors(DBGridEh1);
    DBGridEh1->setItemDelegate(numbers);
    DBGridEh1->setItemDelegateForColumn(DBGridEh1->columnOfField(QStringLiteral("SPBM")), goodsCell);
    goodsCell->setButton(QStringLiteral("SPBM"), [this](int row) {
        // The line of the clicked button must become current first, since the picked goods go in
        // from the current line.
        focusGoodsCell(row);
        chooseGoods();
    }, {.name = QStringLiteral("btPickGoods")});
    // Moving within lines of the same goods costs no query, because refreshSalesRecord compares
    // its key first.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { refreshSalesRecord(); });
}

TFormXS_DHD::~TFormXS_DHD() = default;

QString TFormXS_DHD::stockDept()
{
    // The department whose stock counts is derived from the order's department through CostDept
    // and may differ from it, so callers should not use BMBM directly for stock.
    return business::CostDept(*session().connection, order().headerValue("BMBM").toString());
}

void TFormXS_DHD::afterOpen()
{
    SalesOrderService &s = order();
    if (!s.isOpen())
        return;
    // Forgetting the key forces a fresh load: the bill opened now may have the same customer and
    // goods as the one before.
    m_recordGoods.clear();
    m_record->setColumns({});
    if (s.isNew()) {
        // The state left by the previous bill is reset before the default customer is taken; in
        // the other order the reset would wipe out what that customer brought in.
        order().pricing.cap = 100;
        order().customer.reset();
        order().selectPriceColumn();
        const QString def = s.session().options.DefaultCustomer;
        // The default customer goes in as an exact code, not as typed search text.
        if (!def.isEmpty())
            SQL_ZBDWBMSetText(def, false);
        focusGoodsCell(0);
    } else {
        // For a stored order the discount cap is its saved ZDZK, and the customer is read for the
        // existing header instead of being taken anew.
        order().pricing.cap = s.headerValue("ZDZK").toDouble();
        order().readCustomer();
    }
    // Runs after both branches, so the boxes show what the default customer or the stored header
    // left behind.
    showHeader();
    showBalances();
    refreshSalesRecord();
}

void TFormXS_DHD::showHeader()
{
    SalesOrderService &s = order();
    DBEdit_DWBM->setText(s.headerValue("DWBM").toString());
    // The text comes from the header, not from the keyboard, so it must not count as an edit.
    DBEdit_DWBM->setModified(false);
    Label_DWMC->setText(s.headerValue("DWMC").toString());
    showBindings();
    // An order without a stored type leaves the box on its present choice.
    if (const QString lx = s.headerValue("LX").toString(); !lx.isEmpty())
        DBComboBox_LX->setCurrentText(lx);
    Edit_YJS->setText(QString::number(s.headerValue("YJS").toDouble(), 'f', 2));
    showCode(*DBLookupComboboxEh_JSFS, s.headerValue("JSFSBM").toString());
    Label_JSFSMC->setText(s.headerValue("JSFSMC").toString());
    Edit_ZHJ->setText(QString::number(s.headerValue("ZHJ").toDouble(), 'f', 2));
}

void TFormXS_DHD::showBalances()
{
    showPartnerBalances({{Edit_YUSYE, "YUSYE"}, {Edit_YINSYE, "YINSYE"}, {Edit_YINFYE, "YINFYE"}}, false);
}

void TFormXS_DHD::refreshSalesRecord()
{
    SalesOrderService &s = order();
    const QString customer = s.isOpen() ? s.headerValue("DWBM").toString() : QString();
    // The row can be 0 while the order has no lines, hence the comparison with the row count
    // before the goods code is read.
    const int row = currentLine();
    const QString goods =
        s.isOpen() && row < s.lines()->rowCount() ? s.lines()->value(row, "SPBM").toString() : QString();
    // The line break keeps the two codes apart: without it, customer "1" with goods "23" and
    // customer "12" with goods "3" would give the same key.
    const QString key = customer + QLatin1Char('\n') + goods;
    if (key == m_recordGoods)
        return;
    // Stored before the check for empty codes, so an empty pair is also handled just once.
    m_recordGoods = key;
    if (customer.isEmpty() || goods.isEmpty()) {
        m_record->setColumns({});
        return;
    }
    loadSalesRecord(*session().connection, customer, goods, *m_record);
    // The grid is bound to the record on the first load; later loads refill the same dataset.
    if (DBGridEh2->dataset() != m_record.get())
        DBGridEh2->setDataset(*m_record, {column("RQ", "日期", true), column("SL", "数量", true),
                                          column("DJ", "单价", true), column("JE", "金额", true),
                                          column("JBRMC", "经办人", true), column("ID", "单号", true),
                                          column("BZ", "备注", true)});
}

void TFormXS_DHD::setButtonsAndEditors()
{
    business::TFormDocument::setButtonsAndEditors();
    // Covers a call that arrives before the constructor has made the button.
    if (!btGenerate)
        return;
    const bool audited = order().isAudited();
    // A replenishment bill is made only from an audited order.
    btGenerate->setEnabled(audited);
    if (order().isOpen())
        showBalances();
}

void TFormXS_DHD::RecalcTotals()
{
    // The service computes the totals first, since the box below reads ZHJ from the header.
    order().recalcTotals();
    DBGridEh1->refreshFooters();
    Edit_ZHJ->setText(QString::number(order().headerValue("ZHJ").toDouble(), 'f', 2));
}

// Typed text is matched as an exact code or as a part of JP, DH or SJ; otherwise only the exact
// code counts. Both ways find enabled partners only, and only of the kinds the operator may see.
void TFormXS_DHD::findPartners(const QString &text, bool typed, db::Dataset &partners)
{
    db::Connection &c = *session().connection;
    const QString visible =
        core::partnerKindFilter(QStringLiteral("DWLX"), session().login.LoginName, session().rights.OtherRights);
    if (typed) {
        const db::Dialect &d = c.dialect();
        const QString like = db::Dialect::containsPattern(text);
        // The brackets keep the enabled and visibility conditions valid for all the alternatives.
        // The values are bound in the order of the placeholders: the plain text once, then the
        // pattern three times.
        partners.load(QStringLiteral("select * from BM_WLDW where QY_FLAG='T' and (BM=? or %1 or %2 or %3)%4 order by BM")
                          .arg(d.likeClause(QStringLiteral("JP")), d.likeClause(QStringLiteral("DH")),
                               d.likeClause(QStringLiteral("SJ")), visible),
                      {text, like, like, like});
    } else {
        partners.load(QStringLiteral("select * from BM_WLDW where QY_FLAG='T' and BM=?") + visible, {text});
    }
}

QString TFormXS_DHD::noPartnerText() const
{
    return QStringLiteral("无符合条件的客户！");
}

void TFormXS_DHD::takePartner(db::Dataset *rows, int row)
{
    SalesOrderService &s = order();
    // The flag is off while the service writes the customer's values and on again afterwards, as
    // in the copying of lines and the whole-order discount. A return added between the two
    // assignments would leave it off.
    s.recalc = false;
    s.takeCustomer(rows, row, QString(), DateTimePicker1->date());
    s.recalc = true;
}

void TFormXS_DHD::partnerTaken()
{
    showHeader();
    showBalances();
    // The customer has changed, so the record is loaded again whatever key was shown before.
    m_recordGoods.clear();
    refreshSalesRecord();
}

// A typed goods code refills the line. Any of the arithmetic fields makes the service recompute
// the line, and then the totals follow.
void TFormXS_DHD::lineEdited(int row, const QString &field)
{
    SalesOrderService &s = order();
    db::Dataset &l = *s.lines();
    if (field == QLatin1String("SPBM")) {
        const QString text = l.value(row, "SPBM").toString().trimmed();
        if (!text.isEmpty())
            AddGoods(text, 2);
        return;
    }
    // The typed discount is already in the line at this point. Goods whose DZ is not "T" get a
    // message, and the discount is worked out again from the price, which stays as it was.
    if (field == QLatin1String("ZK") && l.value(row, "DZ").toString() != QLatin1String("T")) {
        BLL_2::ShowMsg(this, QStringLiteral("该商品不允许打折！"));
        s.recalcLine(QStringLiteral("DJ"), row); // back to the discount of its price
        DBGridEh1->refreshFooters();
        return;
    }
    static const QStringList arithmetic{QStringLiteral("SL"), QStringLiteral("PRICE"), QStringLiteral("ZK"),
                                        QStringLiteral("DJ"), QStringLiteral("JE"),    QStringLiteral("ZP")};
    if (arithmetic.contains(field)) {
        // The field name tells the service which value was typed, so that it can adjust the others
        // to it.
        s.recalcLine(field, row);
        RecalcTotals();
    }
}

// Fills the current line with the goods found. A line is appended only when the order has none, so
// a caller that adds several goods has to move to a fresh line between the calls. False means that
// nothing was filled in.
bool TFormXS_DHD::AddGoods(const QString &text, int mode)
{
    SalesOrderService &s = order();
    // The department is required because the stock department for the query and the line is
    // derived from it.
    if (!editable() || !departmentGiven())
        return false;
    const QString dept = stockDept();
    GoodsQuery q;
    q.text = text;
    q.mode = mode == 1 ? GoodsMode::Code : GoodsMode::Cell;
    q.stockDept = dept;
    q.requireStock = false; // an order never needs stock
    db::Dataset goods(*session().connection, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    LoadSaleGoods(*session().connection, q, goods);
    int row = currentLine();
    if (goods.rowCount() == 0) {
        // After a failed or cancelled lookup only mode 2, text typed into the cell, puts the
        // cursor back into the goods cell.
        BLL_2::ShowMsg(this, QStringLiteral("无符合条件的商品！"));
        if (mode == 2)
            focusGoodsCell(row);
        return false;
    }
    // The matches are shown together with the order's current price column. Row 0 of the set is
    // what fills the line below.
    if (goods.rowCount() > 1 && core::entryPoints().showGoodsMatches(goods, s.pricing.column) == core::Outcome::Cancelled) {
        if (mode == 2)
            focusGoodsCell(row);
        return false;
    }
    db::Dataset &l = *s.lines();
    if (l.rowCount() == 0) {
        row = l.appendRow();
        l.setValue(row, "ID", s.number());
        l.setValue(row, "XH", 1);
    }
    s.fillLine(row, SaleGoodsFromRow(goods, 0), dept, DateTimePicker1->date());
    RecalcTotals();
    if (DBGridEh1->model())
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), std::max(DBGridEh1->columnOfField(QStringLiteral("SL")), 0)));
    refreshSalesRecord();
    return true;
}

void TFormXS_DHD::chooseGoods()
{
    if (!editable() || !departmentGiven())
        return;
    // The list works both ways: it carries the stock department, the price column and the document
    // mark in, and the picked goods codes out.
    QStringList codes{stockDept(), order().pricing.column, QStringLiteral("XDD")};
    core::Outcome outcome = core::entryPoints().chooseStockGoods(codes);
    // The list is emptied before the second picker runs, or the three inputs could be taken for
    // goods codes.
    if (outcome == core::Outcome::NotAvailable) {
        // An order never needs stock: the plain goods picker will do.
        codes.clear();
        outcome = core::entryPoints().chooseGoods(codes);
    }
    if (outcome != core::Outcome::Ok)
        return;
    // Each code is exact by now, so mode 1 finds it without the wider text search.
    addPickedGoods(codes, QString(), [this](const QString &code) { AddGoods(code, 1); });
}

void TFormXS_DHD::tbCKClick()
{
    SalesOrderService &s = order();
    // The order's customer is passed along to the choice of a source order; the function below
    // then runs with the chosen number and copies its lines, with the stock department of this
    // order.
    copyFromReference(QStringLiteral("销售订货单"), QStringLiteral("XDD_ZB"), s.headerValue("DWBM").toString(),
                      [this, &s](const QString &number) {
                          s.recalc = false;
                          s.copyLinesFrom(number, stockDept());
                          s.recalc = true;
                      });
}

void TFormXS_DHD::btGenerateClick()
{
    SalesOrderService &s = order();
    // Repeats the condition of the button, so a call by another way does nothing on an unaudited
    // order.
    if (!s.isAudited())
        return;
    // An existing bill is opened by its own number. Only without one does the order number go
    // along, which makes the window generate a new bill. The database is asked at each click, so a
    // bill made in another window is found as well.
    const QString bill = replenishmentOfOrder(*session().connection, s.number());
    if (bill.isEmpty())
        showReplenishment(this, s.number(), QString(), &session());
    else
        showReplenishment(this, QString(), bill, &session());
}

// Cancelling the input changes nothing. A number is rounded to two digits, so 85.456 becomes
// 85.46, and text that is not a number counts as 100.
void TFormXS_DHD::wholeOrderDiscount()
{
    SalesOrderService &s = order();
    QString text = QString::number(s.headerValue("ZDZK").toDouble());
    if (!ui::dialogs().inputText(this, QStringLiteral("整单折扣"), QStringLiteral("请输入整单折扣："), false, text))
        return;
    bool ok = false;
    double v = text.trimmed().toDouble(&ok);
    v = ok ? core::roundDigits(2, QStringLiteral("整单折扣"), v, true, false) : 100;
    // The header keeps the discount, and afterOpen reads it back as the cap when the order is
    // opened again.
    s.header().setValue(0, "ZDZK", v);
    s.recalc = false;
    s.applyWholeDiscount(v);
    s.recalc = true;
    // Follows the change of the lines, because the totals and footers are taken from them.
    RecalcTotals();
}

bool TFormXS_DHD::kindHotKey(int action)
{
    if (action == 409) {
        wholeOrderDiscount();
        return true;
    }
    // All other actions belong to the base form.
    return business::PartnerBillForm::kindHotKey(action);
}

bool TFormXS_DHD::unauditRefused()
{
    // The stored order decides, not this window's copy of it.
    db::Rows r = session().connection->query(QStringLiteral("select WJS,YJS from XDD_ZB where ID=?"), {order().number()});
    // An order with no stored row has nothing that could stand against the reversal.
    if (!r.next())
        return false;
    // The reversal is refused with a message once WJS and YJS differ: an advance of 500 with 200
    // in WJS is refused, while 500 in both goes through.
    return BLL_2::WarnIf(this, !db::sameValue(r.value(0).toDouble(), r.value(1).toDouble()),
                         business::texts::laterSettlement());
}

bool TFormXS_DHD::exportLines(const QString &title)
{
    // The customer's name is added to the title, so exports for different customers can be told
    // apart.
    return business::TFormDocument::exportLines(title + QStringLiteral("-") + order().headerValue("DWMC").toString());
}

} // namespace sales
