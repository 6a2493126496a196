/*
 * Sets up and runs the report on unsettled documents. The constructor adds a partner entry, an
 * overdue check box and a group of balance kinds to the report frame. runReport packs their state,
 * with the login and its department rights, into one request that fills the report's table. A
 * double click takes kind and number from the clicked row and opens that document. The label
 * stWLDW doubles as state: a name in it means the partner code is already resolved, so typing
 * clears it and leaving the field looks a partner up only while it is empty.
 */
#include "JS108Form.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace settlement {

namespace {

business::ReportDef js108Def()
{
    business::ReportDef d;
    d.code = QStringLiteral("JS108");
    d.caption = QStringLiteral("未结清业务单据清册");
    d.dates = false;
    return d;
}

} // namespace

TFormJS108::TFormJS108(QWidget *parent) : business::TFormReport(js108Def(), parent)
{
    // The one date is the cut-off.
    if (QLayoutItem *item = selectorRow()->itemAt(0); item && item->widget())
        if (auto *l = qobject_cast<QLabel *>(item->widget()))
            l->setText(QStringLiteral("截止日期："));

    // The running index at puts these widgets, in this order, ahead of whatever the row already
    // holds.
    QHBoxLayout *row = secondRow();
    int at = 0;
    row->insertWidget(at++, new QLabel(QStringLiteral("往来单位："), this));
    Edit_WLDW = new QLineEdit(this);
    Edit_WLDW->setObjectName(QStringLiteral("Edit_WLDW"));
    Edit_WLDW->setMaximumWidth(120);
    row->insertWidget(at++, Edit_WLDW);
    btWLDW = new QToolButton(this);
    btWLDW->setObjectName(QStringLiteral("btWLDW"));
    btWLDW->setText(QStringLiteral("..."));
    row->insertWidget(at++, btWLDW);
    stWLDW = new QLabel(this);
    stWLDW->setObjectName(QStringLiteral("stWLDW"));
    stWLDW->setMinimumWidth(160);
    row->insertWidget(at++, stWLDW);
    CheckBox1 = new QCheckBox(QStringLiteral("仅汇总已过结算期单据"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Hidden for the advances without the rows above it moving.
    QSizePolicy keep = CheckBox1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    CheckBox1->setSizePolicy(keep);
    row->insertWidget(at++, CheckBox1);

    RadioGroup_KX = new QGroupBox(QStringLiteral("款项类型"), this);
    RadioGroup_KX->setObjectName(QStringLiteral("RadioGroup1"));
    auto *grid = new QGridLayout(RadioGroup_KX);
    auto *group = new QButtonGroup(RadioGroup_KX);
    int i = 0;
    // The button id is the position in balanceKindNames, and kind() casts that position to
    // BalanceKind, so names and enum must keep the same order. Two buttons share a row: the one
    // with id 2 lands in row 1, column 0.
    for (const QString &name : balanceKindNames()) {
        auto *b = new QRadioButton(name, RadioGroup_KX);
        b->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
        group->addButton(b, i);
        grid->addWidget(b, i / 2, i % 2);
        m_kinds.push_back(b);
        ++i;
    }
    // Checked before the connect below, so the handler does not run for it; kind 0 fits the
    // visible, unchecked CheckBox1. front() needs at least one name in the list.
    m_kinds.front()->setChecked(true);
    if (auto *top = qobject_cast<QBoxLayout *>(toolArea()->parent()))
        top->addWidget(RadioGroup_KX);
    // A switch toggles two buttons, and the one going off is ignored. Unchecking the hidden box
    // keeps runReport from sending overdueOnly for a kind that does not show it.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (!on)
            return;
        // The overdue choice belongs to receivables and payables.
        const bool trade = id <= 1;
        CheckBox1->setVisible(trade);
        if (!trade)
            CheckBox1->setChecked(false);
    });

    setFields(unsettledFields(), QStringLiteral("ID"));
    DBGridEh1->setToolTip(QStringLiteral("双击－打开单据"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormJS108::DBGridEh1DblClick);
    // textEdited fires for typing only, so the setText calls in Edit_WLDWExit and btWLDWClick do
    // not wipe the name.
    connect(Edit_WLDW, &QLineEdit::textEdited, stWLDW, &QLabel::clear);
    connect(Edit_WLDW, &QLineEdit::editingFinished, this, &TFormJS108::Edit_WLDWExit);
    connect(btWLDW, &QToolButton::clicked, this, &TFormJS108::btWLDWClick);
}

BalanceKind TFormJS108::kind() const
{
    for (std::size_t i = 0; i < m_kinds.size(); ++i)
        if (m_kinds[i]->isChecked())
            return BalanceKind(int(i));
    return BalanceKind::Receivable;
}

// A value past the last button makes at() throw. Checking the button also runs the toggle handler,
// which adjusts CheckBox1.
void TFormJS108::setKind(BalanceKind k)
{
    m_kinds.at(std::size_t(k))->setChecked(true);
}

bool TFormJS108::runReport()
{
    TFormDM &dm = DM();
    UnsettledRequest r;
    r.kind = kind();
    r.cutOff = DateTimePicker1->date();
    // The server's date goes first; the workstation's clock is used only when the login carries no
    // valid one.
    r.today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    r.partner = Edit_WLDW->text().trimmed();
    r.dept = chosenDept();
    r.loginName = dm.Login.LoginName;
    r.deptRights = dm.Rights.DeptRights;
    r.overdueOnly = CheckBox1->isChecked();
    unsettledDocuments(connection(), table(), r);
    return true;
}

QString TFormJS108::outputTitle() const
{
    return def().caption + QLatin1Char('-') + balanceKindNames().at(int(kind()));
}

void TFormJS108::DBGridEh1DblClick()
{
    const QModelIndex at = DBGridEh1->currentIndex();
    if (!at.isValid())
        return;
    // The view's row is translated first, because shown() is read by dataset row.
    const int row = DBGridEh1->datasetRow(at.row());
    const QString kindText = shown().value(row, QStringLiteral("LX")).toString();
    const QString number = shown().value(row, QStringLiteral("ID")).toString();
    TFormDM &dm = DM();
    // The total row and opening rows of no document kind open nothing.
    core::openDocument(dm.Login, dm.MainConnection, kindText, number, this);
}

void TFormJS108::Edit_WLDWExit()
{
    const QString text = Edit_WLDW->text().trimmed();
    if (text.isEmpty() || !stWLDW->text().isEmpty())
        return;
    db::Connection &c = connection();
    const db::Dialect &d = c.dialect();
    const QString like = db::Dialect::containsPattern(text);
    db::Dataset rows(c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    // The text must equal BM or be contained in JP, DH or SJ, hence one plain value and three
    // patterns, in the order of the placeholders.
    rows.load(QStringLiteral("select * from BM_WLDW where (BM=? or %1 or %2 or %3) and QY_FLAG='T'%4 order by BM")
                  .arg(d.likeClause(QStringLiteral("JP")), d.likeClause(QStringLiteral("DH")), d.likeClause(QStringLiteral("SJ")),
                       core::partnerKindFilter(QStringLiteral("DWLX"), DM().Login.LoginName, DM().Rights.OtherRights)),
              {text, like, like, like});
    if (rows.rowCount() == 0) {
        BLL_2::ShowMsg(this, QStringLiteral("无符合条件的往来单位！"));
        Edit_WLDW->clear();
        stWLDW->clear();
        return;
    }
    // Several matches are shown first; the code and name are then read from row 0.
    if (rows.rowCount() > 1)
        core::entryPoints().showPartnerMatches(rows);
    Edit_WLDW->setText(rows.value(0, QStringLiteral("BM")).toString());
    stWLDW->setText(rows.value(0, QStringLiteral("MC")).toString());
}

void TFormJS108::btWLDWClick()
{
    const core::Picked p = core::entryPoints().choosePartner(QStringLiteral("GHS"));
    if (!p.ok())
        return;
    // Code and name are set together, so a later Edit_WLDWExit finds the name and skips its query.
    Edit_WLDW->setText(p.code);
    stWLDW->setText(p.name);
}

} // namespace settlement
