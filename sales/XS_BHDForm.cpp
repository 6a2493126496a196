/*
 * Builds the replenishment bill's window and the modal dialog around it. Goods that are typed into
 * the grid, scanned or picked all go through AddGoods, which looks them up in BM_SP, has the
 * service fill a line and renews the totals. CreateByOrder either hands an order to the service
 * and opens a new number, or opens an existing bill. afterOpen then keeps the number, which
 * showReplenishment returns once the dialog has closed.
 */
#include "XS_BHDForm.h"

#include "business/DocumentFormParts.h"
#include "core/BLL_2.h"
#include "core/NumberEntry.h"
#include "platform/db/Dialect.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sales {

namespace {

using business::codeOf;
using business::nameOf;
using business::openDepartments;
using business::openStaff;
using business::showCode;
using business::parts::column;
using business::parts::label;

} // namespace

// The base class gets a factory that makes a ReplenishmentService; the cast in bill() relies on
// this.
TFormXS_BHD::TFormXS_BHD(QWidget *parent, business::DocumentSession *given)
    : business::TFormDocument(
          given, [](business::DocumentSession &s) { return std::make_unique<ReplenishmentService>(s); }, parent)
{
    auto *row = new QHBoxLayout;
    headerArea()->addLayout(row);
    label(this, row, QStringLiteral("部门"));
    DBLookupComboboxEh_BM = new QComboBox(this);
    DBLookupComboboxEh_BM->setObjectName(QStringLiteral("DBLookupComboboxEh_BM"));
    DBLookupComboboxEh_BM->setProperty("tag", 5);
    row->addWidget(DBLookupComboboxEh_BM);
    Label_BMMC = label(this, row, {});
    label(this, row, QStringLiteral("经办人"));
    DBLookupComboboxEh_JBR = new QComboBox(this);
    DBLookupComboboxEh_JBR->setObjectName(QStringLiteral("DBLookupComboboxEh_JBR"));
    DBLookupComboboxEh_JBR->setProperty("tag", 5);
    row->addWidget(DBLookupComboboxEh_JBR);
    Label_JBRMC = label(this, row, {});
    label(this, row, QStringLiteral("制单人"));
    Label_ZDR = label(this, row, {});
    label(this, row, QStringLiteral("审核人"));
    Label_SHR = label(this, row, {});
    row->addStretch();
    auto *note = new QHBoxLayout;
    headerArea()->addLayout(note);
    label(this, note, QStringLiteral("备注"));
    DBEdit_BZ = new QLineEdit(this);
    DBEdit_BZ->setObjectName(QStringLiteral("DBEdit_BZ"));
    DBEdit_BZ->setMaxLength(250);
    DBEdit_BZ->setProperty("tag", 5);
    note->addWidget(DBEdit_BZ);

    QHBoxLayout *bottom = bottomArea();
    bottom->insertWidget(0, new QLabel(QStringLiteral("商品条码"), this));
    Edit_TM->setObjectName(QStringLiteral("Edit_SPTM"));
    bottom->insertWidget(1, Edit_TM);
    Label_SPMC = new QLabel(this);
    bottom->insertWidget(2, Label_SPMC);

    bindDepartmentAndStaff(DBLookupComboboxEh_BM, Label_BMMC, DBLookupComboboxEh_JBR, Label_JBRMC);
    bindText(DBEdit_BZ, QStringLiteral("BZ"));
    bindMakerAndAuditor(Label_ZDR, Label_SHR);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { handleHotKey(403); });
    const business::DocumentSession &s = session();
    std::vector<ui::DataGridColumn> cols = business::parts::goodsColumns();
    cols.insert(cols.end(), {column("SL", "数量", false, s.options.QtyDecimals, ui::FooterKind::Sum),
                             column("DJ", "定价", false, s.options.PriceDecimals),
                             column("JE", "金额", false, 2, ui::FooterKind::Sum), column("BZ", "备注", false)});
    finishSetup(cols, true);
}

void TFormXS_BHD::CreateByOrder(const QString &orderNumber, const QString &billNumber)
{
    QString number = billNumber;
    if (!orderNumber.isEmpty()) {
        // The department is read here because the service takes it over into the new header
        // together with the order.
        const QString dept =
            session().connection->scalar(QStringLiteral("select BMBM from XDD_ZB where ID=?"), {orderNumber}).toString();
        // The order must be with the service before the number is opened: fillNewHeader looks at
        // it to choose between the order's shortfall lines and a single blank line.
        bill().setOrder(orderNumber, dept);
        if (number.isEmpty())
            number = bill().newNumber();
    }
    // With neither an order nor a bill number the window stays empty.
    if (number.isEmpty())
        return;
    Edit_ID->setText(number);
    Edit_IDExit();
}

int TFormXS_BHD::currentLine() const
{
    // Turns the grid's view row into a dataset row. Without a current cell it gives 0 even when
    // the bill has no lines, so a caller must check the row count before it reads the row.
    return DBGridEh1->currentIndex().isValid() ? DBGridEh1->datasetRow(DBGridEh1->currentIndex().row()) : 0;
}

void TFormXS_BHD::afterOpen()
{
    ReplenishmentService &s = bill();
    if (!s.isOpen())
        return;
    // Set only after a bill has really opened; an opening that fails leaves the earlier number in
    // place.
    m_lastNumber = s.number();
    // A new bill starts in the goods-code cell; if the column lookup gives a negative index, the
    // first column is used.
    if (s.isNew() && s.lines()->rowCount() > 0)
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(0, std::max(DBGridEh1->columnOfField(QStringLiteral("SPBM")), 0)));
}

void TFormXS_BHD::RecalcTotals()
{
    bill().recalcTotals();
    DBGridEh1->refreshFooters();
}

// A typed goods code refills the line through the lookup. A new SL or DJ recomputes JE, while a
// typed JE stands as it is and only moves the totals: with SL 3 and DJ 2.5 the amount becomes
// 7.50, and overtyping it with 7 leaves SL and DJ alone.
void TFormXS_BHD::lineEdited(int row, const QString &field)
{
    ReplenishmentService &s = bill();
    if (field == QLatin1String("SPBM")) {
        const QString text = s.lines()->value(row, "SPBM").toString().trimmed();
        if (!text.isEmpty())
            AddGoods(text, 2);
        return;
    }
    if (field == QLatin1String("SL") || field == QLatin1String("DJ"))
        s.recalcLine(row);
    if (field == QLatin1String("SL") || field == QLatin1String("DJ") || field == QLatin1String("JE"))
        RecalcTotals();
}

// Mode 1 matches the code only; the other modes also match the barcode and any part of JP. When
// several goods match, the picker is shown, and row 0 of the goods set is what fills the line
// afterwards.
bool TFormXS_BHD::AddGoods(const QString &text, int mode)
{
    ReplenishmentService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return false;
    db::Connection &c = *session().connection;
    db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    // Shared by both queries, so disabled goods are not found in either. The alternatives of the
    // wider query stand in brackets because this condition would otherwise bind to the last of
    // them only.
    const QString tail = QStringLiteral(" and QY_FLAG='T' order by LB,BM");
    if (mode == 1)
        goods.load(QStringLiteral("select * from BM_SP where BM=?") + tail, {text});
    else
        goods.load(QStringLiteral("select * from BM_SP where (TM=? or BM=? or %1)").arg(c.dialect().likeClause(QStringLiteral("JP")))
                       + tail,
                   {text, text, db::Dialect::containsPattern(text)});
    int row = currentLine();
    // Puts the cursor back into the goods cell after a failed lookup of typed text; the other
    // modes leave the cursor where it is.
    const auto backToCell = [&] {
        if (mode == 2 && DBGridEh1->model())
            DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), DBGridEh1->columnOfField(QStringLiteral("SPBM"))));
    };
    if (goods.rowCount() == 0) {
        BLL_2::ShowMsg(this, QStringLiteral("无符合条件的商品！"));
        backToCell();
        return false;
    }
    if (goods.rowCount() > 1 && core::entryPoints().showGoodsMatches(goods, QString()) == core::Outcome::Cancelled) {
        backToCell();
        return false;
    }
    db::Dataset &l = *s.lines();
    if (l.rowCount() == 0 || (mode == 3 && !l.value(row, "SPBM").toString().trimmed().isEmpty())) {
        row = l.appendRow();
        l.setValue(row, "ID", s.number());
        l.setValue(row, "XH", l.rowCount());
    }
    s.fillLine(row, goods, 0);
    // The cursor goes on to the quantity, the value that usually has to be changed from its
    // default of 1.
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), std::max(DBGridEh1->columnOfField(QStringLiteral("SL")), 0)));
    Label_SPMC->setText(l.value(row, "SPMC").toString());
    RecalcTotals();
    return true;
}

void TFormXS_BHD::chooseGoods()
{
    ReplenishmentService &s = bill();
    if (!s.isOpen() || s.isAudited())
        return;
    QStringList codes;
    if (core::entryPoints().chooseGoods(codes) != core::Outcome::Ok)
        return;
    bool first = true;
    for (const QString &code : codes) {
        // The first code goes into the current line. Each further code gets an appended line that
        // is made current first, because AddGoods in mode 1 writes to the current line: three
        // codes overwrite one line and add two.
        if (!first) {
            db::Dataset &l = *s.lines();
            const int r = l.appendRow();
            l.setValue(r, "ID", s.number());
            l.setValue(r, "XH", l.rowCount());
            DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(r), 0));
        }
        first = false;
        AddGoods(code, 1);
    }
}

bool TFormXS_BHD::kindHotKey(int action)
{
    switch (action) {
    case 102:
        DateTimePicker1->setFocus();
        return true;
    case 111:
        DBLookupComboboxEh_BM->setFocus();
        return true;
    case 161:
        DBLookupComboboxEh_JBR->setFocus();
        return true;
    case 301:
        Edit_TM->setFocus();
        return true;
    case 352:
        DBEdit_BZ->setFocus();
        return true;
    // Both actions go to the goods cell of the current line; 402 then opens the goods picker as
    // well.
    case 361:
    case 402:
        DBGridEh1->setFocus();
        if (DBGridEh1->model())
            DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(currentLine()), DBGridEh1->columnOfField(QStringLiteral("SPBM"))));
        if (action == 402)
            chooseGoods();
        return true;
    // False tells the caller that the action was not handled here.
    default:
        return false;
    }
}

// The form is a child of the dialog, so the pointer handed out through form is valid only as long
// as the dialog lives.
QDialog *replenishmentDialog(QWidget *owner, TFormXS_BHD **form, business::DocumentSession *session)
{
    auto *dialog = new QDialog(owner);
    dialog->setObjectName(QStringLiteral("TFormXS_BHD"));
    dialog->setWindowTitle(replenishmentDef().caption);
    auto *layout = new QVBoxLayout(dialog);
    *form = new TFormXS_BHD(dialog, session);
    (*form)->setObjectName(QStringLiteral("TFormXS_BHD_frame"));
    layout->addWidget(*form);
    dialog->resize(1000, 600);
    return dialog;
}

QString showReplenishment(QWidget *owner, const QString &orderNumber, const QString &billNumber,
                          business::DocumentSession *session)
{
    TFormXS_BHD *form = nullptr;
    std::unique_ptr<QDialog> dialog(replenishmentDialog(owner, &form, session));
    form->CreateByOrder(orderNumber, billNumber);
    ui::dialogs().runModal(*dialog);
    // The number is copied into the result before the dialog, and the form inside it, are
    // destroyed.
    return form->lastNumber();
}

core::WindowEntry replenishmentEntry()
{
    core::WindowEntry e;
    e.code = replenishmentDef().windowCode();
    e.caption = replenishmentDef().caption;
    e.mode = core::OpenMode::Modal;
    // Without a number the window opens empty; 新增 starts a bill.
    e.factory = [](QWidget *parent) -> QWidget * {
        TFormXS_BHD *form = nullptr;
        return replenishmentDialog(parent, &form);
    };
    e.factoryForNumber = [](QWidget *parent, const QString &number) -> QDialog * {
        TFormXS_BHD *form = nullptr;
        QDialog *d = replenishmentDialog(parent, &form);
        // The number is passed as a bill number with an empty order, so an existing bill is opened
        // and none is generated.
        form->CreateByOrder(QString(), number);
        return d;
    };
    return e;
}

} // namespace sales
