/*
 * Builds the transfer window and turns the operator's choices into calls on TransferService, which
 * does the pricing, the line fills and the totals. Choices in the header boxes are written
 * straight into the bill's header; the fill buttons first pass through fillNeeds, then let the
 * service add lines and refresh the grid. The price basis lives in three places that are kept in
 * step here: the selector, the service's basisName and the remembered setting SYJG. afterOpen
 * brings the boxes in line with whichever bill has just been opened.
 */
#include "KC_DBDForm.h"

#include "StockBills.h"
#include "business/DocumentFormParts.h"
#include "core/BLL_2.h"
#include "core/BusinessLookups.h"
#include "core/Lookups.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace stock {

using business::codeOf;
using business::nameOf;
using business::showCode;
using business::parts::column;

// Order matters in here: the boxes exist before their lists are filled, the remembered values are
// set before the signals are connected, and the grid columns go in last through finishStockSetup.
TFormKC_DBD::TFormKC_DBD(QWidget *parent, business::DocumentSession *session)
    : StockBillForm(
          session, [](business::DocumentSession &s) { return std::make_unique<TransferService>(s); }, parent, false)
{
    business::DocumentSession &s = this->session();
    auto *row = new QHBoxLayout;
    headerArea()->insertLayout(0, row);
    DBLookupComboboxEh_DCBM = codeBox(row, "DBLookupComboboxEh_DCBM", QStringLiteral("调出部门"), &Label_DCBMMC);
    DBLookupComboboxEh_DRBM = codeBox(row, "DBLookupComboboxEh_DRBM", QStringLiteral("调入部门"), &Label_DRBMMC);
    DBLookupComboboxEh_JBR = codeBox(row, "DBLookupComboboxEh_JBR", QStringLiteral("经办人"));
    row->addWidget(new QLabel(QStringLiteral("适用价格"), this));
    DBComboBox_JG = new QComboBox(this);
    DBComboBox_JG->setObjectName(QStringLiteral("DBComboBox_JG"));
    DBComboBox_JG->setProperty("tag", 9);
    DBComboBox_JG->addItems(BLL_2::PriceKindNames(true).split(QLatin1Char(',')));
    row->addWidget(DBComboBox_JG);
    Label_ZDR = infoLabel(row, QStringLiteral("制单人"), "Label_ZDR");
    Label_SHR = infoLabel(row, QStringLiteral("审核人"), "Label_SHR");
    lbMessage = new QLabel(this);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    lbMessage->hide();
    row->addWidget(lbMessage);
    row->addStretch();

    business::openDepartments(s, *DBLookupComboboxEh_DCBM);
    {
        // Goods go to any enabled department, whatever the operator may see.
        db::Dataset list(*s.connection, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
        core::OpenDeptList(list, false, QString(), QString());
        business::fillCodeBox(*DBLookupComboboxEh_DRBM, list, QStringLiteral("MZ"));
    }
    // Falls back to cost when nothing is remembered, and the next line stores that value, so the
    // setting exists from the first opening on.
    bill().basisName = remembered(QStringLiteral("SYJG"), QStringLiteral("成本价"));
    setRemembered(QStringLiteral("SYJG"), bill().basisName);
    if (!s.rights.hasOther(s.login.LoginName, QStringLiteral("YJDB"))) {
        // Without the right every transfer moves at cost.
        m_mayChooseBasis = false;
        // Only the window's basis changes here. The remembered one stays as it was, so it applies
        // again if the operator is later given the right.
        bill().basisName = QStringLiteral("成本价");
        DBComboBox_JG->setProperty("tag", 0);
        DBComboBox_JG->setEnabled(false);
    }
    DBComboBox_JG->setCurrentText(bill().basisName);

    auto *fill = new QHBoxLayout;
    bottomArea()->insertLayout(0, fill);
    fill->addWidget(new QLabel(QStringLiteral("商品类别"), this));
    DBLookupComboboxEh_LB = new QComboBox(this);
    DBLookupComboboxEh_LB->setObjectName(QStringLiteral("DBLookupComboboxEh_LB"));
    fill->addWidget(DBLookupComboboxEh_LB);
    fillCategoryBox(*s.connection, *DBLookupComboboxEh_LB);
    btALL = new QPushButton(QStringLiteral("全部调拨(&V)"), this);
    btALL->setObjectName(QStringLiteral("btALL"));
    btALL->setProperty("tag", 9);
    fill->addWidget(btALL);
    btCK = new QToolButton(this);
    btCK->setObjectName(QStringLiteral("btCK"));
    btCK->setText(QStringLiteral("参考[&K]"));
    btCK->setProperty("tag", 9);
    btCK->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(btCK);
    PopupMenu1_RKD = menu->addAction(QStringLiteral("入库单(&R)"));
    PopupMenu1_DBD = menu->addAction(QStringLiteral("调拨单(&D)"));
    btCK->setMenu(menu);
    fill->addWidget(btCK);
    CheckBox_AddUp = new QCheckBox(QStringLiteral("相同商品自动累加"), this);
    CheckBox_AddUp->setObjectName(QStringLiteral("CheckBox_AddUp"));
    CheckBox_AddUp->setChecked(remembered(QStringLiteral("AddUp"), QStringLiteral("0")) == QLatin1String("1"));
    bottomArea()->insertWidget(4, CheckBox_AddUp);

    // activated fires only when the user picks an entry, not when code sets the box. That lets
    // afterOpen show a bill's codes without the handlers writing them back into the header.
    connect(DBLookupComboboxEh_DCBM, &QComboBox::activated, this, [this] { outChosen(); });
    connect(DBLookupComboboxEh_DRBM, &QComboBox::activated, this, [this] { inChosen(); });
    connect(DBLookupComboboxEh_JBR, &QComboBox::activated, this, [this] { handlerChosen(); });
    connect(DBComboBox_JG, &QComboBox::activated, this, [this] { DBComboBox_JGClick(); });
    connect(btALL, &QPushButton::clicked, this, &TFormKC_DBD::btALLClick);
    connect(PopupMenu1_RKD, &QAction::triggered, this, &TFormKC_DBD::PopupMenu1_RKDClick);
    connect(PopupMenu1_DBD, &QAction::triggered, this, &TFormKC_DBD::PopupMenu1_DBDClick);
    // Connected after the setChecked above, so restoring the remembered state does not store it
    // again.
    connect(CheckBox_AddUp, &QCheckBox::toggled, this,
            [this](bool on) { setRemembered(QStringLiteral("AddUp"), on ? QStringLiteral("1") : QStringLiteral("0")); });

    const core::AccountSetOptions &o = s.options;
    std::vector<ui::DataGridColumn> cols = business::parts::goodsColumns();
    // Relies on the third of the shared goods columns being the barcode; a change of order in
    // goodsColumns would put this title on another column.
    cols[2].column.title = QStringLiteral("商品条码");
    auto hidden = [](ui::DataGridColumn c) {
        c.visible = false;
        return c;
    };
    // The three cost columns start hidden but are still part of the grid, and recalcTotals fills
    // DBCB and DBCE for every line whether they are shown or not.
    cols.insert(cols.end(), {column("SL", "数量", false, o.QtyDecimals, ui::FooterKind::Sum),
                             column("DJ", "单价", false, o.PriceDecimals),
                             column("JE", "金额", false, 2, ui::FooterKind::Sum),
                             hidden(column("CBJJ", "成本均价", true, o.PriceDecimals)),
                             hidden(column("DBCB", "调拨成本", true, 2, ui::FooterKind::Sum)),
                             hidden(column("DBCE", "调拨差额", true, 2, ui::FooterKind::Sum))});
    finishStockSetup(cols);
}

business::GoodsSearch TFormKC_DBD::goodsSearch(const QString &text, business::GoodsEntry mode)
{
    return bill().goodsSearch(text, mode);
}

void TFormKC_DBD::fillGoodsLine(int row, const db::Dataset &goods, int goodsRow)
{
    bill().fillLine(row, goods, goodsRow);
}

// bill() is not const because it hands out the service for changes; the cast is only there to read
// the basis column from a const method.
QString TFormKC_DBD::matchPriceColumns() const
{
    return const_cast<TFormKC_DBD *>(this)->bill().basisColumn();
}

// The picker works on the stock department behind the chosen out department, and with the price
// column of the current basis.
std::optional<QStringList> TFormKC_DBD::stockPickerParameters()
{
    return QStringList{bill().outStockDept(), bill().basisColumn()};
}

void TFormKC_DBD::lineFieldChanged(int row, const QString &field)
{
    bill().lineChanged(row, field);
}

// The service goes first: it writes DBCB and DBCE on the lines and the sums in the header, and the
// base class then works from those values.
void TFormKC_DBD::RecalcTotals()
{
    bill().recalcTotals();
    StockBillForm::RecalcTotals();
}

// Picks the out department. An audited bill or an empty choice leaves the header alone.
void TFormKC_DBD::outChosen()
{
    TransferService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return;
    const QString dept = codeOf(*DBLookupComboboxEh_DCBM);
    if (dept.isEmpty())
        return;
    db::Dataset &h = s.header();
    // The handler is chosen from the staff of the out department, so another department clears
    // him. Compared before DCBMBM is overwritten below; afterwards the two would always be equal.
    // Picking the same department again keeps the handler.
    if (h.value(0, "DCBMBM").toString() != dept) {
        put(h, 0, QStringLiteral("JBRBM"), QString());
        put(h, 0, QStringLiteral("JBRMC"), QString());
    }
    put(h, 0, QStringLiteral("DCBMBM"), dept);
    put(h, 0, QStringLiteral("DCBMMC"), nameOf(*DBLookupComboboxEh_DCBM));
    Label_DCBMMC->setText(nameOf(*DBLookupComboboxEh_DCBM));
    // The list is refilled for the department first, then the header's handler is selected in it;
    // after a change of department that is an empty code.
    business::openStaff(session(), *DBLookupComboboxEh_JBR, dept);
    showCode(*DBLookupComboboxEh_JBR, h.value(0, "JBRBM").toString());
}

void TFormKC_DBD::inChosen()
{
    TransferService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return;
    const QString dept = codeOf(*DBLookupComboboxEh_DRBM);
    if (dept.isEmpty())
        return;
    put(s.header(), 0, QStringLiteral("DRBMBM"), dept);
    put(s.header(), 0, QStringLiteral("DRBMMC"), nameOf(*DBLookupComboboxEh_DRBM));
    Label_DRBMMC->setText(nameOf(*DBLookupComboboxEh_DRBM));
}

// A new basis is remembered for later bills in any case. It changes the bill only when one is open
// and not audited; otherwise just the service's basisName moves.
void TFormKC_DBD::DBComboBox_JGClick()
{
    TransferService &s = bill();
    if (!m_mayChooseBasis)
        return;
    const QString name = DBComboBox_JG->currentText();
    setRemembered(QStringLiteral("SYJG"), name);
    if (!s.isOpen() || s.isAudited()) {
        s.basisName = name;
        return;
    }
    // Repricing touches every line, so the current line is noted here and restored afterwards.
    const int at = currentLine();
    // With no lines there is nothing to reprice, and only the basis in the header changes.
    s.setBasis(name, s.lines()->rowCount() > 0);
    setCurrentLine(at);
    // The base version is called directly, because the service has already recomputed its totals
    // while repricing; the override would do that a second time.
    StockBillForm::RecalcTotals();
}

// The check in front of every fill: false when the bill cannot be changed or a needed department
// is missing, with the focus put on the box to fill in. inToo asks for the in department as well.
bool TFormKC_DBD::fillNeeds(bool inToo)
{
    TransferService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return false;
    // Header values still in the editors must reach the header first, as the checks below and the
    // service's fills read the departments from there.
    writeHeaderFromWindow();
    if (BLL_2::RequireText(this, s.headerValue(QStringLiteral("DCBMBM")).toString(), QStringLiteral("调出部门"))) {
        DBLookupComboboxEh_DCBM->setFocus();
        return false;
    }
    if (inToo && BLL_2::RequireText(this, s.headerValue(QStringLiteral("DRBMBM")).toString(), QStringLiteral("调入部门"))) {
        DBLookupComboboxEh_DRBM->setFocus();
        return false;
    }
    return true;
}

// Only the out department is needed, since the lines come from its stock. The fill may use the
// current line if that is blank, so its index is passed along; afterwards the first line becomes
// the current one.
void TFormKC_DBD::btALLClick()
{
    if (!fillNeeds(false))
        return;
    bill().fillAll(DBLookupComboboxEh_LB->currentData().toString(), currentLine());
    setCurrentLine(0);
    StockBillForm::RecalcTotals();
}

void TFormKC_DBD::PopupMenu1_RKDClick()
{
    if (!fillNeeds(false))
        return;
    TransferService &s = bill();
    db::Dataset list(s.connection(), QStringLiteral("RKD_ZB"), {QStringLiteral("ID")});
    // The choice is made for the out stock department. A cancelled choice or an empty code leaves
    // the lines untouched.
    const core::Picked p = core::entryPoints().chooseReferenceDocument(this, 0, list, QStringLiteral("采购入库单"),
                                                                       QStringLiteral("RKD_ZB"), QString(), s.outStockDept());
    if (!p.ok() || p.code.isEmpty())
        return;
    s.fillFromReceipt(p.code, currentLine());
    setCurrentLine(0);
    StockBillForm::RecalcTotals();
}

void TFormKC_DBD::PopupMenu1_DBDClick()
{
    if (!fillNeeds(true))
        return;
    TransferService &s = bill();
    db::Dataset list(s.connection(), QStringLiteral("DBD_ZB"), {QStringLiteral("ID")});
    const core::Picked p = core::entryPoints().chooseReferenceDocument(this, 0, list, QStringLiteral("调拨单"),
                                                                       QStringLiteral("DBD_ZB"), QString(), s.outStockDept());
    if (!p.ok() || p.code.isEmpty())
        return;
    s.fillFromTransfer(p.code, currentLine());
    setCurrentLine(0);
    StockBillForm::RecalcTotals();
}

// Runs after a bill is opened or started, and returns early when none is open, so everything below
// can read the header.
void TFormKC_DBD::afterOpen()
{
    StockBillForm::afterOpen();
    TransferService &s = bill();
    if (!s.isOpen())
        return;
    const QString out = s.headerValue("DCBMBM").toString();
    showCode(*DBLookupComboboxEh_DCBM, out);
    Label_DCBMMC->setText(s.headerValue("DCBMMC").toString());
    showCode(*DBLookupComboboxEh_DRBM, s.headerValue("DRBMBM").toString());
    Label_DRBMMC->setText(s.headerValue("DRBMMC").toString());
    // The staff list depends on the out department, so it is loaded before the handler's code is
    // selected in it.
    business::openStaff(session(), *DBLookupComboboxEh_JBR, out);
    showCode(*DBLookupComboboxEh_JBR, s.headerValue("JBRBM").toString());
    // A new transfer starts at the remembered basis (at cost without the
    // right); an opened one makes its own basis the current one.
    if (s.isNew())
        s.setBasis(m_mayChooseBasis ? remembered(QStringLiteral("SYJG"), QStringLiteral("成本价")) : QStringLiteral("成本价"),
                   false);
    else if (m_mayChooseBasis)
        setRemembered(QStringLiteral("SYJG"), s.basisName);
    DBComboBox_JG->setCurrentText(s.basisName);
    showConfirmation(s.headerValue("QR").toString() == QLatin1String("T"));
}

// The label appears only when transfers need a confirmation, and never on a new bill, which cannot
// have been confirmed yet.
void TFormKC_DBD::showConfirmation(bool confirmed)
{
    const bool confirming = session().options.TransferNeedsConfirm && !bill().isNew();
    lbMessage->setVisible(confirming);
    if (confirming)
        lbMessage->setText(confirmed ? texts::confirmedLabel() : texts::unconfirmedLabel());
}

void TFormKC_DBD::setButtonsAndEditors()
{
    StockBillForm::setButtonsAndEditors();
    // Covers a call that comes before the constructor has created the boxes.
    if (!DBLookupComboboxEh_DCBM)
        return;
    // With no bill open, the codes, names and confirmation of the last one must not stay on
    // screen.
    if (!bill().isOpen()) {
        for (QComboBox *b : {DBLookupComboboxEh_DCBM, DBLookupComboboxEh_DRBM, DBLookupComboboxEh_JBR})
            showCode(*b, {});
        Label_DCBMMC->clear();
        Label_DRBMMC->clear();
        lbMessage->hide();
    }
}

// Asks the database rather than the loaded header, because the confirmation can be given in
// another window while this one is open. True means that the warning was shown and the unaudit
// must stop.
bool TFormKC_DBD::unauditRefused()
{
    const bool confirmed = bill().confirmedUnderOption();
    if (session().options.TransferNeedsConfirm)
        showConfirmation(confirmed); // the window may have opened it before the confirmation
    return BLL_2::WarnIf(this, confirmed, texts::confirmedNoUnaudit());
}

// Two actions jump to the department boxes; all others are left to the base class.
bool TFormKC_DBD::kindHotKey(int action)
{
    switch (action) {
    case 131:
        DBLookupComboboxEh_DCBM->setFocus();
        return true;
    case 132:
        DBLookupComboboxEh_DRBM->setFocus();
        return true;
    default:
        return StockBillForm::kindHotKey(action);
    }
}

// Adds the variable KCSL, the out department's present stock of the line's goods, to the general
// ones. The name is matched without regard to case.
report::VariableFn TFormKC_DBD::printVariables(report::VariableFn general, int &)
{
    return [this, general](const QString &name, int row) -> std::optional<QString> {
        if (name.compare(QLatin1String("KCSL"), Qt::CaseInsensitive) != 0)
            return general(name, row);
        const db::Dataset &l = *bill().lines();
        // A negative row means that no line is being printed, so the current line stands in. If
        // that is out of range too, the variable is empty rather than unknown.
        const int r = row >= 0 ? row : currentLine();
        return r >= 0 && r < l.rowCount() ? bill().outStockText(l.value(r, "SPBM").toString()) : QString();
    };
}

void registerTransfer()
{
    core::registerWindow(business::documentWindowEntry(transferDef(), [](QWidget *parent) { return new TFormKC_DBD(parent); }));
}

} // namespace stock
