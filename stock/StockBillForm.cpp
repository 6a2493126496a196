/*
 * Builds the part of a goods bill window that several stock documents share, and turns input into
 * header values and goods lines. The constructor lays out the header, note and barcode rows; a
 * derived constructor then calls finishStockSetup, which hooks up the line grid. Picked, typed and
 * scanned codes meet in AddGoods, which searches, settles on a row and leaves writing the goods to
 * the derived class. The bill itself lives in the document service, so goods entry and the header
 * handlers first check that it is open and not audited. afterOpen and setButtonsAndEditors bring
 * the widgets back in line with it.
 */
#include "StockBillForm.h"

#include "StockBills.h"
#include "business/DocumentFormParts.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/Lookups.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/CellEditors.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace stock {

using business::codeOf;
using business::nameOf;
using business::showCode;

void fillCategoryBox(db::Connection &c, QComboBox &box)
{
    db::Dataset list(c, QStringLiteral("BM_SPLB"), {QStringLiteral("BM")});
    list.load(QStringLiteral("select BM,MC,CC from BM_SPLB where QY_FLAG='T' order by BM"));
    core::IndentTree(list, QStringLiteral("ALL"));
    // Clearing and refilling would otherwise emit index changes to whoever listens to the box,
    // once for each intermediate state.
    const QSignalBlocker quiet(box);
    box.clear();
    for (int r = 0; r < list.rowCount(); ++r)
        box.addItem(list.value(r, "MC").toString(), list.value(r, "BM").toString());
    // findData gives -1 when no entry carries "%"; the maximum then falls back to the first entry.
    box.setCurrentIndex(std::max(box.findData(QStringLiteral("%")), 0));
}

// The result is borrowed. When the session comes from the data module, `owned` has to outlive each
// use of the pointer; when one is given, `owned` stays untouched.
business::DocumentSession *sessionOrDataModule(business::DocumentSession *given,
                                               std::unique_ptr<business::DocumentSession> &owned)
{
    if (given)
        return given;
    owned = std::make_unique<business::DocumentSession>(business::DocumentSession::fromDataModule(DM()));
    return owned.get();
}

QToolButton *addToolButton(QWidget *parent, QHBoxLayout *bar, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    bar->addWidget(b);
    return b;
}

// Keyed by field name, so if two columns show the same field the title of the later one wins.
QHash<QString, QString> columnTitles(const ui::DataGrid &grid)
{
    QHash<QString, QString> labels;
    for (int i = 0; i < grid.columnCountShown(); ++i)
        labels.insert(grid.fieldName(i), grid.gridColumn(i).column.title);
    return labels;
}

StockBillForm::StockBillForm(business::DocumentSession *session, const ServiceMaker &make, QWidget *parent,
                             bool deptHeader)
    : business::TFormDocument(session, make, parent), m_deptHeader(deptHeader)
{
    // Without the department header these pointers stay null, which is why the hot keys and
    // setButtonsAndEditors test them before use.
    if (deptHeader) {
        auto *row = new QHBoxLayout;
        headerArea()->addLayout(row);
        DBLookupComboboxEh_BM = codeBox(row, "DBLookupComboboxEh_BM", QStringLiteral("部门"), &Label_BMMC);
        DBLookupComboboxEh_JBR = codeBox(row, "DBLookupComboboxEh_JBR", QStringLiteral("经办人"));
        Label_ZDR = infoLabel(row, QStringLiteral("制单人"), "Label_ZDR");
        Label_SHR = infoLabel(row, QStringLiteral("审核人"), "Label_SHR");
        row->addStretch();
        // Departments are loaded once here. The staff list depends on the department, so it is
        // filled later, by showDeptHeader and deptChosen.
        business::openDepartments(this->session(), *DBLookupComboboxEh_BM);
        // activated comes from a choice by the operator and not from setting the index in code, so
        // showing a bill does not write back into its header.
        connect(DBLookupComboboxEh_BM, &QComboBox::activated, this, [this] { deptChosen(); });
        connect(DBLookupComboboxEh_JBR, &QComboBox::activated, this, [this] { handlerChosen(); });
    }
    auto *note = new QHBoxLayout;
    headerArea()->addLayout(note);
    note->addWidget(new QLabel(QStringLiteral("备注"), this));
    DBEdit_BZ = new QLineEdit(this);
    DBEdit_BZ->setObjectName(QStringLiteral("DBEdit_BZ"));
    DBEdit_BZ->setMaxLength(250);
    DBEdit_BZ->setProperty("tag", 9);
    note->addWidget(DBEdit_BZ);
    // textEdited is not emitted by setText or clear. Loading the note in afterOpen therefore
    // leaves the bill unchanged, which textChanged would not.
    connect(DBEdit_BZ, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (service().isOpen() && !service().isAudited())
            service().header().setValue(0, "BZ", t);
    });
    // Positions 0 to 2 put caption, barcode field and goods name in front of whatever the bottom
    // row already holds. Without a barcode field DBEdit_SPMC stays null, so each later use tests
    // it.
    if (Edit_TM) {
        QHBoxLayout *bottom = bottomArea();
        bottom->insertWidget(0, new QLabel(QStringLiteral("商品条码"), this));
        bottom->insertWidget(1, Edit_TM);
        DBEdit_SPMC = new QLabel(this);
        DBEdit_SPMC->setObjectName(QStringLiteral("DBEdit_SPMC"));
        DBEdit_SPMC->setMinimumWidth(160);
        bottom->insertWidget(2, DBEdit_SPMC);
    }
}

QComboBox *StockBillForm::codeBox(QHBoxLayout *row, const char *name, const QString &caption, QLabel **nameLabel)
{
    row->addWidget(new QLabel(caption, this));
    auto *box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setProperty("tag", 9);
    // The caption is a separate label that is not tied to the box, so the box needs the name
    // itself for assistive tools.
    box->setAccessibleName(caption);
    box->setMinimumContentsLength(12);
    row->addWidget(box);
    if (nameLabel) {
        *nameLabel = new QLabel(this);
        row->addWidget(*nameLabel);
    }
    return box;
}

QLabel *StockBillForm::infoLabel(QHBoxLayout *row, const QString &caption, const char *name)
{
    row->addWidget(new QLabel(caption, this));
    auto *l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(60);
    row->addWidget(l);
    return l;
}

// finishSetup has to run first, because the column lookups below need the grid with its columns. A
// bill without a grid gets no cell button and no typed entry.
void StockBillForm::finishStockSetup(const std::vector<ui::DataGridColumn> &columns)
{
    finishSetup(columns);
    if (!DBGridEh1)
        return;
    m_cells = new ui::CellEditors(DBGridEh1);
    // Goods codes can be entered in the cell only if the bill lets lines be inserted, the grid has
    // the SPBM column and that column is not read-only.
    if (def().lineInserts != business::LineInserts::Never && DBGridEh1->columnOfField(QStringLiteral("SPBM")) >= 0
        && !DBGridEh1->gridColumn(DBGridEh1->columnOfField(QStringLiteral("SPBM"))).column.readOnly) {
        // The picker fills the current line and takes no row argument, so the clicked row must
        // become current first.
        m_cells->setButton(QStringLiteral("SPBM"), [this](int row) {
            setCurrentLine(row);
            chooseGoodsClick();
        });
        // A typed code is looked up, never stored as typed.
        DBGridEh1->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &v) {
            // True lets the grid store other fields as usual. For SPBM the answer is false even
            // after a successful lookup, since AddGoods has by then written the line itself.
            if (field.compare(QLatin1String("SPBM"), Qt::CaseInsensitive) != 0)
                return true;
            const QString text = v.toString().trimmed();
            // Leaving the cell with its old code, or emptying it, starts no search and keeps the
            // line as it was.
            if (!text.isEmpty() && text != service().lines()->value(row, "SPBM").toString()) {
                setCurrentLine(row);
                AddGoods(text, 2);
            }
            return false;
        };
    }
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { handleHotKey(403); });
    // The current index can be invalid or point past the rows while lines are being replaced, so
    // the row is checked at both ends before the name is read.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (DBEdit_SPMC && service().isOpen() && currentLine() >= 0 && currentLine() < service().lines()->rowCount())
            DBEdit_SPMC->setText(service().lines()->value(currentLine(), "SPMC").toString());
    });
}

int StockBillForm::currentLine() const
{
    return currentLineRow();
}

// Takes a dataset row and translates it to the grid's own row order. A row out of range is
// ignored; an unknown field gives -1 and lands in column 0.
void StockBillForm::setCurrentLine(int row, const QString &field)
{
    if (!DBGridEh1 || !DBGridEh1->model() || row < 0 || row >= DBGridEh1->model()->rowCount())
        return;
    const int col = std::max(DBGridEh1->columnOfField(field), 0);
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), col));
}

// Needs the grid to exist. AddGoods calls it only in mode 2, whose text comes from the grid's own
// SPBM cell.
void StockBillForm::backToCell(int row)
{
    // The operator types the code again in the same cell.
    setCurrentLine(row);
    DBGridEh1->setFocus();
}

// Runs in fixed stages: checks, search, choice among several matches, choice of the row, filling.
// Each return of false comes before a line is written, so a failed entry leaves the lines alone.
bool StockBillForm::AddGoods(const QString &text, int mode)
{
    business::DocumentService &s = service();
    if (!s.isOpen() || s.isAudited() || !s.lines())
        return false;
    const QString deptCaption = goodsDepartmentCaption();
    // RequireText answers true when the text is missing, so the true branch is the refusal. The
    // static_cast means an override of goodsDepartmentBox has to return a QComboBox.
    if (!deptCaption.isEmpty() && goodsDepartmentBox()
        && BLL_2::RequireText(this, codeOf(*static_cast<QComboBox *>(goodsDepartmentBox())), deptCaption)) {
        goodsDepartmentBox()->setFocus();
        return false;
    }
    const business::GoodsEntry entry = mode == 1   ? business::GoodsEntry::Picked
                                       : mode == 2 ? business::GoodsEntry::Typed
                                                   : business::GoodsEntry::Scanned;
    db::Connection &c = s.connection();
    db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    const business::GoodsSearch search = goodsSearch(text, entry);
    business::LoadDocumentGoods(c, search, goods);
    db::Dataset &l = *s.lines();
    int row = currentLine();
    if (goods.rowCount() == 0) {
        BLL_2::ShowMsg(this, business::NoGoodsText(c, search));
        if (mode == 2)
            backToCell(row);
        return false;
    }
    // Row 0 of `goods` is what gets used below, so the match list has to leave the chosen item
    // there. Only Cancelled ends the entry.
    if (goods.rowCount() > 1
        && core::entryPoints().showGoodsMatches(goods, matchPriceColumns()) == core::Outcome::Cancelled) {
        if (mode == 2)
            backToCell(row);
        return false;
    }
    const QString code = goods.value(0, "BM").toString();
    if (mode == 3) {
        if (CheckBox_AddUp && CheckBox_AddUp->isChecked()) {
            // Adding up looks for the first line with the same code: a quantity of 3 becomes 4 and
            // no line is added. The value is set in code and not through the grid, so
            // lineFieldChanged is called by hand to let the kind recalculate.
            for (int i = 0; i < l.rowCount(); ++i)
                if (l.value(i, "SPBM").toString() == code) {
                    l.setValue(i, def().quantityColumn, l.value(i, def().quantityColumn).toDouble() + 1);
                    lineFieldChanged(i, def().quantityColumn);
                    setCurrentLine(i, def().quantityColumn);
                    RecalcTotals();
                    return true;
                }
            // With no match the last line is the candidate. Of three lines, a blank last one (row
            // 2) is reused and a filled one leads to a new line; with no lines the row is -1,
            // which also appends.
            row = l.rowCount() - 1;
        }
        // A scan does not overwrite a line that already has goods.
        if (row < 0 || !l.value(row, "SPBM").toString().trimmed().isEmpty())
            row = appendLine(s);
    } else if (row < 0 || row >= l.rowCount()) {
        // Picked and typed codes do replace the goods of the current line; a new line is made only
        // when there is no current one.
        row = appendLine(s);
    }
    fillGoodsLine(row, goods, 0);
    setCurrentLine(row, def().quantityColumn);
    // If the quantity cell was already current, no change signal arrives, so the name is set
    // directly as well.
    if (DBEdit_SPMC)
        DBEdit_SPMC->setText(l.value(row, "SPMC").toString());
    RecalcTotals();
    return true;
}

void StockBillForm::chooseGoodsClick()
{
    business::DocumentService &s = service();
    if (!s.isOpen() || s.isAudited())
        return;
    const QString deptCaption = goodsDepartmentCaption();
    // AddGoods repeats the same check, but asking here spares the operator a picker whose choice
    // would then be refused.
    if (!deptCaption.isEmpty() && goodsDepartmentBox()
        && BLL_2::RequireText(this, codeOf(*static_cast<QComboBox *>(goodsDepartmentBox())), deptCaption)) {
        goodsDepartmentBox()->setFocus();
        return;
    }
    QStringList codes;
    core::Outcome o = core::Outcome::NotAvailable;
    if (auto params = stockPickerParameters()) {
        // The list works both ways: it carries the parameters into the stock picker and the chosen
        // codes out. The plain picker starts with an empty list.
        codes = *params;
        o = core::entryPoints().chooseStockGoods(codes);
    } else {
        o = core::entryPoints().chooseGoods(codes);
    }
    if (o != core::Outcome::Ok)
        return;
    bool first = true;
    // The first code goes onto the current line and each further one onto a line appended for it.
    // With five lines and row 2 current, three codes land in rows 2, 5 and 6.
    for (const QString &code : codes) {
        if (!first)
            setCurrentLine(appendLine(s));
        first = false;
        AddGoods(code, 1);
    }
}

void StockBillForm::lineEdited(int row, const QString &field)
{
    // Goods codes are dealt with by AddGoods, which recalculates on its own. Other fields are
    // passed on in upper case, so kinds can compare names exactly.
    if (field.compare(QLatin1String("SPBM"), Qt::CaseInsensitive) == 0)
        return;
    lineFieldChanged(row, field.toUpper());
    RecalcTotals();
}

void StockBillForm::RecalcTotals()
{
    if (DBGridEh1)
        DBGridEh1->refreshFooters();
}

void StockBillForm::showDeptHeader()
{
    business::DocumentService &s = service();
    if (!m_deptHeader)
        return;
    const QString dept = s.headerValue("BMBM").toString();
    showCode(*DBLookupComboboxEh_BM, dept);
    Label_BMMC->setText(s.headerValue("BMMC").toString());
    // The staff list has to be loaded for the department before the handler's code is shown, or
    // the code would be looked up in the previous department's list.
    business::openStaff(session(), *DBLookupComboboxEh_JBR, business::CostDept(s.connection(), dept));
    showCode(*DBLookupComboboxEh_JBR, s.headerValue("JBRBM").toString());
}

void StockBillForm::afterOpen()
{
    business::DocumentService &s = service();
    if (!s.isOpen())
        return;
    showDeptHeader();
    DBEdit_BZ->setText(s.headerValue("BZ").toString());
    if (s.lines() && s.lines()->rowCount() > 0)
        setCurrentLine(0);
}

void StockBillForm::setButtonsAndEditors()
{
    business::TFormDocument::setButtonsAndEditors();
    // The maker and auditor labels are created together, so testing one covers both.
    if (Label_ZDR) {
        Label_ZDR->setText(service().headerValue("ZDR").toString());
        Label_SHR->setText(service().headerValue("SHR").toString());
    }
    // With no bill open the editors are emptied, so nothing of the last bill stays on screen.
    if (!service().isOpen() && DBEdit_BZ) {
        DBEdit_BZ->clear();
        if (m_deptHeader) {
            showCode(*DBLookupComboboxEh_BM, {});
            showCode(*DBLookupComboboxEh_JBR, {});
            Label_BMMC->clear();
        }
        if (DBEdit_SPMC)
            DBEdit_SPMC->clear();
    }
}

void StockBillForm::deptChosen()
{
    business::DocumentService &s = service();
    if (!s.isOpen() || s.isAudited())
        return;
    const QString dept = codeOf(*DBLookupComboboxEh_BM);
    if (dept.isEmpty())
        return;
    db::Dataset &h = s.header();
    put(h, 0, QStringLiteral("BMBM"), dept);
    put(h, 0, QStringLiteral("BMMC"), nameOf(*DBLookupComboboxEh_BM));
    // The staff list is about to change with the department, so the old handler may not be in it
    // and is taken off the header.
    put(h, 0, QStringLiteral("JBRBM"), QString());
    put(h, 0, QStringLiteral("JBRMC"), QString());
    Label_BMMC->setText(nameOf(*DBLookupComboboxEh_BM));
    business::openStaff(session(), *DBLookupComboboxEh_JBR, business::CostDept(s.connection(), dept));
    // Called last, so that an override finds header, label and staff list already in their new
    // state.
    departmentChosen();
}

void StockBillForm::handlerChosen()
{
    business::DocumentService &s = service();
    if (!s.isOpen() || s.isAudited())
        return;
    // Code and name are written together to keep the header's pair consistent.
    put(s.header(), 0, QStringLiteral("JBRBM"), codeOf(*DBLookupComboboxEh_JBR));
    put(s.header(), 0, QStringLiteral("JBRMC"), nameOf(*DBLookupComboboxEh_JBR));
}

// True means the key is used up. A missing box or barcode field still counts as handled, whereas a
// missing grid gives false.
bool StockBillForm::kindHotKey(int action)
{
    switch (action) {
    case 102:
        DateTimePicker1->setFocus();
        return true;
    case 111:
        if (DBLookupComboboxEh_BM)
            DBLookupComboboxEh_BM->setFocus();
        return true;
    case 161:
        if (DBLookupComboboxEh_JBR)
            DBLookupComboboxEh_JBR->setFocus();
        return true;
    case 301:
        if (Edit_TM)
            Edit_TM->setFocus();
        return true;
    case 352:
        DBEdit_BZ->setFocus();
        return true;
    case 361:
    case 402:
        if (!DBGridEh1)
            return false;
        DBGridEh1->setFocus();
        // With no current line (-1) the first one is taken; on an empty grid setCurrentLine
        // ignores the row.
        setCurrentLine(std::max(currentLine(), 0));
        if (action == 402)
            chooseGoodsClick();
        return true;
    default:
        return false;
    }
}

} // namespace stock
