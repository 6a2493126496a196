/*
 * Builds the fields that order windows share and runs the steps that hang on them: finding a
 * partner, picking goods, copying from a reference document and moving the focus by hot key. A
 * window first calls the add methods, which create the boxes and keep them in members; the later
 * steps work on those members. Typed text and picked codes meet in SQL_ZBDWBMSetText, which leaves
 * the search, the taking of the partner and the refresh to the window's virtual methods. The
 * bill's data stays in service(), and editable() is asked before a partner is changed or a
 * reference is chosen.
 */
#include "PartnerBillForm.h"

#include "DocumentFormParts.h"
#include "core/BLL_2.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace business {

using parts::editor;
using parts::label;

namespace {

// Two decimals, empty for 0.
QString amountText(double v)
{
    // The test comes before the rounding: 0 gives an empty text and 1234.5 gives 1234.50, but
    // 0.004 still shows as 0.00.
    return v == 0 ? QString() : QString::number(v, 'f', 2);
}

} // namespace

// No box is created here. The box members stay null until the window calls the add methods, so
// those have to run before the partner step or a focus key uses them.
PartnerBillForm::PartnerBillForm(DocumentSession *given, const ServiceMaker &make, QWidget *parent,
                                 const QString &partnerKind)
    : TFormDocument(given, make, parent), m_partnerKind(partnerKind)
{
}

void PartnerBillForm::addPartnerRow(QHBoxLayout *row, const QString &caption, int nameWidth)
{
    label(this, row, caption);
    DBEdit_DWBM = editor<QLineEdit>(this, row, "DBEdit_DWBM");
    DBEdit_DWBM->setMaximumWidth(120);
    btTS = editor<QToolButton>(this, row, "btTS");
    btTS->setText(QStringLiteral("..."));
    Label_DWMC = label(this, row, {});
    Label_DWMC->setObjectName(QStringLiteral("Label_DWMC"));
    Label_DWMC->setMinimumWidth(nameWidth);
    // editingFinished also comes when the field merely loses the focus. The comparison with the
    // header's DWBM keeps an unchanged code from being looked up again each time.
    connect(DBEdit_DWBM, &QLineEdit::editingFinished, this, [this] {
        // A text other than the bill's partner is a lookup.
        const QString text = DBEdit_DWBM->text().trimmed();
        if (editable() && text != service().headerValue("DWBM").toString())
            SQL_ZBDWBMSetText(text, true);
    });
    connect(btTS, &QToolButton::clicked, this, &PartnerBillForm::btTSClick);
}

void PartnerBillForm::addDepartmentAndHandler(QHBoxLayout *row, QLabel **deptName, QLabel **staffName)
{
    label(this, row, QStringLiteral("部门"));
    DBLookupComboboxEh_BM = editor<QComboBox>(this, row, "DBLookupComboboxEh_BM");
    // A caller that passes no pointer gets no name label, and the null goes on to
    // bindDepartmentAndStaff in the label's place.
    QLabel *deptLabel = deptName ? (*deptName = label(this, row, {})) : nullptr;
    label(this, row, QStringLiteral("经办人"));
    DBLookupComboboxEh_JBR = editor<QComboBox>(this, row, "DBLookupComboboxEh_JBR");
    QLabel *staffLabel = staffName ? (*staffName = label(this, row, {})) : nullptr;
    bindDepartmentAndStaff(DBLookupComboboxEh_BM, deptLabel, DBLookupComboboxEh_JBR, staffLabel);
}

QLineEdit *PartnerBillForm::addBalanceBox(QHBoxLayout *row, const char *name, const QString &caption, int width)
{
    label(this, row, caption);
    auto *e = editor<QLineEdit>(this, row, name, 0);
    e->setReadOnly(true);
    e->setMaximumWidth(width);
    return e;
}

void PartnerBillForm::addMakerAndAuditor(QHBoxLayout *row)
{
    label(this, row, QStringLiteral("制单人"));
    Label_ZDR = label(this, row, {});
    label(this, row, QStringLiteral("审核人"));
    Label_SHR = label(this, row, {});
    bindMakerAndAuditor(Label_ZDR, Label_SHR);
}

void PartnerBillForm::addNote(QHBoxLayout *row)
{
    label(this, row, QStringLiteral("备注"));
    DBEdit_BZ = editor<QLineEdit>(this, row, "DBEdit_BZ");
    DBEdit_BZ->setMaxLength(250);
}

void PartnerBillForm::addReferenceButton(QHBoxLayout *row)
{
    tbCK = editor<QToolButton>(this, row, "tbCK");
    tbCK->setText(QStringLiteral("参考[&K]"));
}

// Moves at past both widgets, so calls can be chained with one counter: with at = 2 the caption
// goes to 2, the box to 3, and at is left at 4.
QLineEdit *PartnerBillForm::addTotalBox(int &at, const QString &caption, const char *name, bool editable)
{
    QHBoxLayout *bottom = bottomArea();
    bottom->insertWidget(at++, new QLabel(caption, this));
    auto *e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    if (editable)
        e->setProperty("tag", 5);
    else
        e->setReadOnly(true);
    e->setMaximumWidth(110);
    bottom->insertWidget(at++, e);
    return e;
}

ui::DataGrid *PartnerBillForm::recordGrid(const QString &tip)
{
    auto *g = new ui::DataGrid(this);
    g->setObjectName(QStringLiteral("DBGridEh2"));
    g->setToolTip(tip);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
}

namespace {

// The line grid (stretch 3) and what add puts beside it (stretch 2) in one
// row where the grid stood.
void splitLines(QWidget &window, QWidget *lines, const std::function<void(QHBoxLayout &)> &add)
{
    auto *root = qobject_cast<QVBoxLayout *>(window.layout());
    if (!root)
        return;
    // The position has to be read before the grid is removed, since the new row goes in at the
    // same place. removeWidget only takes the grid out of the layout; it stays a child of the
    // window.
    const int at = root->indexOf(lines);
    root->removeWidget(lines);
    auto *split = new QHBoxLayout;
    split->addWidget(lines, 3);
    add(*split);
    root->insertLayout(at, split, 1);
}

} // namespace

// Meant for one call per window: afterwards the grid sits in the inner row and is no longer a
// direct item of the window's layout.
void PartnerBillForm::placeBesideLines(QWidget *w)
{
    splitLines(*this, DBGridEh1, [w](QHBoxLayout &split) { split.addWidget(w, 2); });
}

void PartnerBillForm::placeBesideLines(QLayout *l)
{
    splitLines(*this, DBGridEh1, [l](QHBoxLayout &split) { split.addLayout(l, 2); });
}

// The order of boxes ties the query to the screen: column i of the select fills box i. Columns A
// and B give "select A,B from BM_WLDW where BM=?". Every box is cleared first, so each early
// return leaves them empty and not with the last partner's figures.
void PartnerBillForm::showPartnerBalances(const std::vector<std::pair<QLineEdit *, const char *>> &boxes, bool hidden)
{
    QStringList columns;
    for (const auto &[box, column] : boxes) {
        box->clear();
        columns << QString::fromLatin1(column);
    }
    const QString partner = service().isOpen() ? service().headerValue("DWBM").toString() : QString();
    if (partner.isEmpty() || hidden)
        return;
    db::Rows r = session().connection->query(
        QStringLiteral("select %1 from BM_WLDW where BM=?").arg(columns.join(QLatin1Char(','))), {partner});
    if (!r.next())
        return;
    for (int i = 0; i < int(boxes.size()); ++i)
        boxes[i].first->setText(amountText(r.value(i).toDouble()));
}

bool PartnerBillForm::editable()
{
    return service().isOpen() && !service().isAudited();
}

// RequireText answers true when the text is missing, hence the negation. A missing department also
// moves the focus to its box, so call this only where the operator expects that.
bool PartnerBillForm::departmentGiven()
{
    if (!BLL_2::RequireText(this, service().headerValue("BMBM").toString(), QStringLiteral("部门")))
        return true;
    DBLookupComboboxEh_BM->setFocus();
    return false;
}

QString PartnerBillForm::chooseReference(const QString &captionWord, const QString &table, const QString &partner)
{
    // editable() is tested first, so a closed or audited bill never brings up the department
    // message.
    if (!editable() || !departmentGiven())
        return {};
    db::Dataset list(*session().connection, table, {QStringLiteral("ID")});
    const core::Picked p =
        core::entryPoints().chooseReferenceDocument(this, 0, list, captionWord, table, partner, stockDept());
    return p.ok() ? p.code : QString();
}

bool PartnerBillForm::copyFromReference(const QString &captionWord, const QString &table, const QString &partner,
                                        const std::function<void(const QString &number)> &copy)
{
    const QString number = chooseReference(captionWord, table, partner);
    if (number.isEmpty())
        return false;
    // The copy runs first so that row 0 and the new lines exist when the focus is set and the
    // totals are worked out.
    copy(number);
    focusGoodsCell(0);
    RecalcTotals();
    return true;
}

void PartnerBillForm::focusLine(int row, const QString &field)
{
    // row counts the bill's lines and viewRow turns it into the grid's row. A row out of range is
    // ignored, and a negative column from columnOfField becomes 0.
    if (DBGridEh1->model() && row >= 0 && row < DBGridEh1->model()->rowCount())
        DBGridEh1->setCurrentIndex(
            DBGridEh1->model()->index(DBGridEh1->viewRow(row), std::max(DBGridEh1->columnOfField(field), 0)));
}

void PartnerBillForm::focusGoodsCell(int row)
{
    focusLine(row, QStringLiteral("SPBM"));
}

void PartnerBillForm::addPickedGoods(const QStringList &codes, const QString &focusField,
                                     const std::function<void(const QString &code)> &add)
{
    bool first = true;
    for (const QString &code : codes) {
        // With codes A, B and C, A is added without a new line, while B and C each insert one
        // first. The new line is the last: if the insert makes five lines, row 4 is focused before
        // add runs.
        if (!first && insertLine())
            focusLine(service().lines()->rowCount() - 1, focusField);
        first = false;
        add(code);
    }
}

// What an empty search result means depends on typed. Typed text gets a message and clears the
// partner; a code from the program goes to partnerFallback, and if that declines, the bill stays
// as it was.
void PartnerBillForm::SQL_ZBDWBMSetText(const QString &text, bool typed)
{
    // An emptied field ends here too, so deleting the text does not clear the bill's partner.
    if (text.trimmed().isEmpty() || !editable())
        return;
    db::Dataset rows(*session().connection, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    findPartners(text, typed, rows);
    // Row 0 serves a single match, a fallback and a match list alike; -1 stands for no partner.
    int row = 0;
    if (rows.rowCount() == 0) {
        if (typed) {
            BLL_2::ShowMsg(this, noPartnerText());
            DBEdit_DWBM->setFocus();
            row = -1;
        } else if (!partnerFallback(rows)) {
            return;
        }
    } else if (rows.rowCount() > 1) {
        // The match list leaves the chosen row alone; cancelled, its first row is taken.
        if (core::entryPoints().showPartnerMatches(rows) == core::Outcome::Cancelled && typed)
            DBEdit_DWBM->setFocus();
    }
    // rows is local to this call, so takePartner must copy what it needs and not keep the pointer.
    // The totals follow once the partner is set, and the window's own refresh comes last.
    takePartner(row < 0 ? nullptr : &rows, row);
    RecalcTotals();
    partnerTaken();
}

void PartnerBillForm::btTSClick()
{
    if (!editable())
        return;
    const core::Picked p = core::entryPoints().choosePartner(m_partnerKind);
    // The picked code goes in as not typed, so finding nothing leads to the fallback and not to
    // the message for typed text.
    if (p.ok())
        SQL_ZBDWBMSetText(p.code, false);
}

bool PartnerBillForm::kindHotKey(int action)
{
    if (action == 361 || action == 402) {
        DBGridEh1->setFocus();
        // With no current line the row is negative and 0 is used. For 402 the focus is set before
        // the picker opens, because the first picked code belongs on the current line.
        focusGoodsCell(std::max(currentLineRow(), 0));
        if (action == 402)
            pickGoods();
        return true;
    }
    if (action == 401) {
        DBEdit_DWBM->setFocus();
        btTSClick();
        return true;
    }
    std::vector<std::pair<int, QWidget *>> boxes{{102, DateTimePicker1},        {111, DBLookupComboboxEh_BM},
                                                 {121, DBEdit_DWBM},            {161, DBLookupComboboxEh_JBR},
                                                 {341, DBLookupComboboxEh_JSFS}, {352, DBEdit_BZ}};
    // The kind's boxes come after the shared ones and the first match wins, so a kind's entry for
    // 121 would never be reached: DBEdit_DWBM takes it.
    for (const auto &kind : kindKeyBoxes())
        boxes.push_back(kind);
    for (const auto &[key, box] : boxes) {
        if (key == action) {
            box->setFocus();
            return true;
        }
    }
    return false;
}

} // namespace business
