/*
 * Drives the part of the window that purchase bills share, passing what the user enters to
 * PurchaseBillService and showing the header, lines and totals that result. The constructor builds
 * the header rows; a subclass adds its own fields and then calls finishPurchaseSetup, which builds
 * the line grid. Goods typed, picked or scanned all end in AddGoods, which searches, settles on a
 * line, lets the service fill it and refreshes the totals. A supplier goes through takePartner,
 * which changes the bill, and partnerTaken, which shows it.
 */
#include "PurchaseBillForm.h"

#include "business/DocumentFormParts.h"
#include "business/DocumentGoods.h"
#include "core/BLL_2.h"
#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QVBoxLayout>

namespace stock {

using business::codeOf;
using business::showCode;
using business::parts::editor;
using business::parts::label;

// The grid is left to finishPurchaseSetup because its columns come from lineColumns(), which is
// pure virtual and cannot reach the subclass while this constructor runs.
PurchaseBillForm::PurchaseBillForm(const ServiceMaker &make, business::DocumentSession *given, QWidget *parent)
    : business::PartnerBillForm(given, make, parent, QStringLiteral("GHS"))
{
    auto *row1 = new QHBoxLayout;
    headerArea()->addLayout(row1);
    addPartnerRow(row1, QStringLiteral("供货商"), 160);
    // The tuples hold the addresses of the member pointers, so the loop both creates each box and
    // stores it in its member.
    for (auto [box, name, caption] : {std::tuple{&Edit_YUFYE, "Edit_YUFYE", "预付余额"},
                                      std::tuple{&Edit_YINFYE, "Edit_YINFYE", "应付余额"},
                                      std::tuple{&Edit_YINSYE, "Edit_YINSYE", "应收余额"}}) {
        *box = addBalanceBox(row1, name, QString::fromUtf8(caption), 100);
        (*box)->setToolTip(QString::fromUtf8(caption));
    }
    row1->addStretch();

    auto *row2 = new QHBoxLayout;
    headerArea()->addLayout(row2);
    addDepartmentAndHandler(row2);
    label(this, row2, QStringLiteral("结算方式"));
    DBLookupComboboxEh_JSFS = editor<QComboBox>(this, row2, "DBLookupComboboxEh_JSFS");
    addMakerAndAuditor(row2);
    row2->addStretch();

    m_kindRow = new QHBoxLayout;
    headerArea()->addLayout(m_kindRow);

    m_toolRow = new QHBoxLayout;
    headerArea()->addLayout(m_toolRow);
    addNote(m_toolRow);
    addReferenceButton(m_toolRow);
    CheckBox_Price = new QCheckBox(QStringLiteral("使用当前供货商最近一次供货价格"), this);
    CheckBox_Price->setObjectName(QStringLiteral("CheckBox_Price"));

    bindLabel(Label_DWMC, QStringLiteral("DWMC"));
    bindText(DBEdit_BZ, QStringLiteral("BZ"));
    // Adding the first item to an empty combo box makes it current and emits a change signal.
    // Signals stay blocked until the index is back at -1, so filling the list does not look like a
    // choice.
    DBLookupComboboxEh_JSFS->blockSignals(true);
    // The text shows code and name, while the item data holds the bare code that barcodeTaken
    // compares with.
    for (const business::PayMethod &m : bill().methods())
        DBLookupComboboxEh_JSFS->addItem(m.BM + QLatin1Char(' ') + m.MC, m.BM);
    DBLookupComboboxEh_JSFS->setCurrentIndex(-1);
    DBLookupComboboxEh_JSFS->blockSignals(false);

    // A department chosen: the stock department changes what the kind shows.
    connect(DBLookupComboboxEh_BM, &QComboBox::activated, this, [this] { supplierTaken(); });
    // activated fires for a choice by the user, not for setCurrentIndex, so code that changes the
    // method itself has to call methodChosen.
    connect(DBLookupComboboxEh_JSFS, &QComboBox::activated, this, [this] { methodChosen(); });
    connect(CheckBox_Price, &QCheckBox::clicked, this, [this] {
        // The flag must be set before the supplier is taken again, because takeSupplier reads it
        // to decide whether to reprice the lines.
        bill().useLastPrice = CheckBox_Price->isChecked();
        CheckBox_PriceClick();
    });
}

// The price box and the stretch are added here, at the end, so that tool buttons the subclass has
// put into toolRow() stand to the left of them.
void PurchaseBillForm::finishPurchaseSetup()
{
    std::vector<ui::DataGridColumn> cols = business::parts::goodsColumns();
    for (ui::DataGridColumn &c : lineColumns())
        cols.push_back(std::move(c));
    finishSetup(cols, true);
    // A code typed into the goods cell is looked up; the cell keeps its
    // goods unless the lookup puts others there.
    DBGridEh1->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &v) {
        if (field.compare(QLatin1String("SPBM"), Qt::CaseInsensitive) != 0)
            return true;
        const QString text = v.toString().trimmed();
        if (!text.isEmpty()) {
            // AddGoods takes its target from currentLineRow() and not from the edited index, so
            // the edited line has to be made current first.
            focusLine(row, QStringLiteral("SPBM"));
            AddGoods(text, Mode::Typed);
        }
        return false;
    };
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片)"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { handleHotKey(403); });
    m_toolRow->addWidget(CheckBox_Price);
    m_toolRow->addStretch();
}

// Decimals for quantity, prices and discount follow the session's options, while the amounts JE
// and HJ keep two places like the header sums. The Sum footers on SL, JE and HJ are brought up to
// date by RecalcTotals.
std::vector<ui::DataGridColumn> PurchaseBillForm::figureColumns() const
{
    using business::parts::column;
    const auto &o = session().options;
    return {column("SL", "数量", false, o.QtyDecimals, ui::FooterKind::Sum),
            column("PRICE", "定价", false, o.PriceDecimals),
            column("ZK", "折扣(%)", false, o.DiscountDecimals),
            column("DJ", "单价", false, o.PriceDecimals),
            column("JE", "金额", false, 2, ui::FooterKind::Sum),
            column("HJ", "定价合计", true, 2, ui::FooterKind::Sum)};
}

QString PurchaseBillForm::stockDept()
{
    return bill().stockDept();
}

// ---- Showing the bill ----

void PurchaseBillForm::afterOpen()
{
    PurchaseBillService &s = bill();
    if (!s.isOpen())
        return;
    if (s.isNew()) {
        // The service's flag is matched to the box before the default supplier is taken, since the
        // supplier step depends on it.
        s.useLastPrice = CheckBox_Price->isChecked();
        const QString def = s.session().options.DefaultSupplier;
        if (!def.isEmpty())
            SQL_ZBDWBMSetText(def, false);
        else
            showHeader();
        focusGoodsCell(0);
    } else {
        showHeader();
    }
    showBalances();
}

// While m_showing is on, methodChosen returns at once, so values on their way from the bill to the
// fields are not written back. The flag is cleared at the end, not restored, so calls must not be
// nested.
void PurchaseBillForm::showHeader()
{
    PurchaseBillService &s = bill();
    m_showing = true;
    showBindings();
    DBEdit_DWBM->setText(s.headerValue("DWBM").toString());
    showCode(*DBLookupComboboxEh_JSFS, s.headerValue("JSFSBM").toString());
    showKindHeader();
    showTotals();
    m_showing = false;
}

void PurchaseBillForm::showBalances()
{
    showPartnerBalances({{Edit_YUFYE, "YUFYE"}, {Edit_YINFYE, "YINFYE"}, {Edit_YINSYE, "YINSYE"}},
                        session().rights.HideCost);
}

// The service goes first: it may rewrite ZKJE on the lines as well as the header sums, and the
// footers and total fields show those results.
void PurchaseBillForm::RecalcTotals()
{
    bill().recalcTotals();
    DBGridEh1->refreshFooters();
    showTotals();
}

void PurchaseBillForm::setButtonsAndEditors()
{
    business::TFormDocument::setButtonsAndEditors();
    // The box pointer is null until the constructor has made it, and there is nothing to show the
    // balances in before then.
    if (Edit_YUFYE)
        showBalances();
}

bool PurchaseBillForm::unauditRefused()
{
    // An empty optional means no objection; the && then skips the message and the result is false.
    const auto why = bill().unauditGuard();
    return why && BLL_2::WarnIf(this, true, *why);
}

bool PurchaseBillForm::typedNumber(QLineEdit *box, const QString &caption, double &value)
{
    // The money boxes take two places; anything else is refused as typed.
    value = 0;
    // ParseNumber reports a refusal with true, so its result is inverted: callers get true for a
    // usable number.
    return !core::ParseNumber(core::NumberField{nullptr, 0, {}, core::kMoneyScale, caption}, box->text().trimmed(), caption,
                              value);
}

// ---- Supplier, department, handler, method ----

void PurchaseBillForm::findPartners(const QString &text, bool typed, db::Dataset &rows)
{
    bill().findSuppliers(text, typed, rows);
}

QString PurchaseBillForm::noPartnerText() const
{
    return texts::noSupplier();
}

bool PurchaseBillForm::partnerFallback(db::Dataset &rows)
{
    // A database error is shown to the user and then counts as having no fallback supplier, so the
    // exception does not leave the lookup.
    try {
        return bill().fallbackSupplier(rows);
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, texts::defaultSupplierFailed(), e.message());
        return false;
    }
}

// With recalc off, lineChanged does not sum the totals; repriceLines still does so once, at its
// end. The flag is set to true afterwards whatever it was before, so this does not fit inside a
// stretch that needs it off.
void PurchaseBillForm::takePartner(db::Dataset *rows, int row)
{
    bill().recalc = false;
    bill().takeSupplier(rows, row);
    bill().recalc = true;
}

// The header comes first because taking a supplier also changes department and handler. The
// subclass hook runs last and so finds the fields already up to date.
void PurchaseBillForm::partnerTaken()
{
    showHeader();
    showBalances();
    supplierTaken();
}

// Puts the current supplier's code through the lookup again. With the box ticked, takeSupplier
// reprices the lines; with it cleared, prices already on the lines stay. Department and handler
// are set again too, replacing any chosen by hand.
void PurchaseBillForm::CheckBox_PriceClick()
{
    if (!editable())
        return;
    SQL_ZBDWBMSetText(bill().headerValue("DWBM").toString(), false);
}

void PurchaseBillForm::methodChosen()
{
    if (m_showing)
        return;
    bill().setMethod(codeOf(*DBLookupComboboxEh_JSFS));
    showTotals();
}

// ---- Goods ----

bool PurchaseBillForm::AddGoods(const QString &text, Mode mode)
{
    PurchaseBillService &s = bill();
    // The checks stop at the first failure, so a missing supplier is dealt with before the
    // department is asked for.
    if (!editable() || !supplierGiven() || !departmentGiven())
        return false;
    const business::GoodsEntry entry = mode == Mode::Picked   ? business::GoodsEntry::Picked
                                       : mode == Mode::Typed ? business::GoodsEntry::Typed
                                                              : business::GoodsEntry::Scanned;
    db::Dataset goods(*session().connection, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    const business::GoodsSearch search = s.goodsSearch(text, entry);
    business::LoadDocumentGoods(*session().connection, search, goods);
    // Read before the dialogs below open, so the target line does not depend on where the focus is
    // afterwards.
    const int current = currentLineRow();
    if (goods.rowCount() == 0) {
        if (offerNewGoods()) {
            if (BLL_2::ShowMsg(this, texts::addGoodsNow(), QStringLiteral("提示："), ui::Icon::Question, ui::Buttons::YesNo,
                               ui::Button::No)
                == ui::Button::Yes) {
                QStringList codes{QStringLiteral("@@AddNewCode@@"), QStringLiteral("0")};
                // The list carries the request in and the chosen codes out. The first code runs
                // through this method again as Picked, so new goods are loaded and placed like
                // existing ones.
                if (core::entryPoints().chooseGoods(codes) == core::Outcome::Ok && !codes.isEmpty())
                    return AddGoods(codes.first(), Mode::Picked);
                return false;
            }
        } else {
            BLL_2::ShowMsg(this, business::NoGoodsText(*session().connection, search));
        }
        // Typed entry goes back to the goods cell so the code can be corrected; the other modes
        // leave the focus alone.
        if (mode == Mode::Typed)
            focusGoodsCell(current);
        return false;
    }
    // Several matches are put to the user. After Ok, row 0 of goods is used as the choice, both
    // for the scan and for filling the line.
    if (goods.rowCount() > 1 && core::entryPoints().showGoodsMatches(goods, QString()) != core::Outcome::Ok) {
        if (mode == Mode::Typed)
            focusGoodsCell(current);
        return false;
    }
    db::Dataset &l = *s.lines();
    int row = current;
    if (mode == Mode::Scanned) {
        row = s.lineForScan(goods.value(0, "BM").toString(), current);
        // A negative row means the scan raised SL on a line that already had these goods. Filling
        // it would set SL back to 1, so only the totals are refreshed.
        if (row < 0) {
            RecalcTotals();
            return true;
        }
    } else if (row < 0 || row >= l.rowCount()) {
        // Without a valid current line a new one is appended; XH counts from 1, so row 4 gets XH
        // 5. A valid current line is overwritten, even when it already holds goods.
        row = l.appendRow();
        l.setValue(row, "ID", s.number());
        l.setValue(row, "XH", row + 1);
    }
    s.fillLine(row, goods, 0);
    RecalcTotals();
    // After a scan the goods cell stays current, ready for the next one; otherwise the user goes
    // on to the quantity.
    focusLine(row, mode == Mode::Scanned ? QStringLiteral("SPBM") : QStringLiteral("SL"));
    return true;
}

void PurchaseBillForm::DBGridEh1Columns1EditButtonClick()
{
    if (!editable() || !supplierGiven() || !departmentGiven())
        return;
    // The list goes to the picker with the supplier's code and comes back holding the chosen goods
    // codes.
    QStringList codes{bill().headerValue("DWBM").toString()};
    if (core::entryPoints().chooseGoods(codes) != core::Outcome::Ok)
        return;
    addPickedGoods(codes, QStringLiteral("SPBM"), [this](const QString &code) { AddGoods(code, Mode::Picked); });
}

bool PurchaseBillForm::supplierGiven()
{
    // RequireText returns true when the text is missing, so the focus moves to the supplier only
    // in that case.
    if (!goodsNeedSupplier() || !BLL_2::RequireText(this, bill().headerValue("DWBM").toString(), QStringLiteral("供货商")))
        return true;
    DBEdit_DWBM->setFocus();
    return false;
}

void PurchaseBillForm::lineEdited(int row, const QString &field)
{
    // lineChanged compares names in exact upper case and ignores others, so the field is raised to
    // upper case before it is passed on.
    const QString f = field.toUpper();
    static const QStringList arithmetic{QStringLiteral("SL"), QStringLiteral("PRICE"), QStringLiteral("ZK"),
                                        QStringLiteral("DJ"), QStringLiteral("JE")};
    if (arithmetic.contains(f)) {
        bill().lineChanged(row, f);
        RecalcTotals();
    }
}

// The actions are handed back through the reference parameters for the caller to connect. The
// button itself only opens the menu.
void PurchaseBillForm::addReferenceMenu(QAction *&first, const QString &firstText, QAction *&second,
                                        const QString &secondText)
{
    PopupMenu1 = new QMenu(this);
    first = PopupMenu1->addAction(firstText);
    second = PopupMenu1->addAction(secondText);
    tbCK->setMenu(PopupMenu1);
    tbCK->setPopupMode(QToolButton::InstantPopup);
}

// The button belongs to the form but is in no layout yet; the caller places and connects it.
QToolButton *PurchaseBillForm::toolButton(const char *name, const QString &text)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setProperty("tag", 5);
    return b;
}

// False means the text was not a method's code and is still unused. Texts of three or more
// characters are turned away without searching the list.
bool PurchaseBillForm::barcodeTaken(const QString &text)
{
    // A settlement method's short code chooses that method.
    if (text.size() > 2)
        return false;
    const int i = [&] {
        for (int k = 0; k < DBLookupComboboxEh_JSFS->count(); ++k)
            if (DBLookupComboboxEh_JSFS->itemData(k).toString().compare(text, Qt::CaseInsensitive) == 0)
                return k;
        return -1;
    }();
    if (i < 0)
        return false;
    DBLookupComboboxEh_JSFS->setCurrentIndex(i);
    // Setting the index from code does not emit activated, so the bill is told here.
    methodChosen();
    return true;
}

bool PurchaseBillForm::addScannedGoods(const QString &text)
{
    return AddGoods(text, Mode::Scanned);
}

} // namespace stock
