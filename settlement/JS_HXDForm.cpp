/*
 * Runs the window that offsets two sides of open documents against each other. buildSide makes a
 * tool bar and a grid for each side, and the number 1 or 2 given to it selects the dataset in
 * OffsetService for every later action. Type, partner and department are passed on with the date
 * in DateTimePicker1, after which refreshSides renews the footers. For printing, both sides are
 * joined into one dataset that the form owns.
 */
#include "JS_HXDForm.h"

#include "business/DocumentFormParts.h"
#include "business/LineCellEditors.h"
#include "core/GridLayouts.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace settlement {

namespace {

using business::parts::column;

} // namespace

TFormJS_HXD::TFormJS_HXD(QWidget *parent, business::DocumentSession *given)
    : SettlementForm(
          given, [](business::DocumentSession &s) { return std::make_unique<OffsetService>(s); }, parent)
{
    auto *row1 = new QHBoxLayout;
    headerArea()->addLayout(row1);
    addPartner(row1, QStringLiteral("往来单位"), QStringLiteral("GHS"), true);

    auto *row2 = new QHBoxLayout;
    headerArea()->addLayout(row2);
    label(this, row2, QStringLiteral("核销类型"));
    ComboBox1 = editor<QComboBox>(this, row2, "ComboBox1");
    ComboBox1->addItems(offsetTypeNames());
    ComboBox1->setCurrentIndex(0);
    addDeptAndHandler(row2);
    CheckBox1 = editor<QCheckBox>(this, row2, "CheckBox1", 0);
    CheckBox1->setText(QStringLiteral("分部门核销"));
    // With nothing remembered the value is "1", so the box starts out checked.
    const QString fbm = remembered(QStringLiteral("FBM"), QStringLiteral("1"));
    CheckBox1->setChecked(fbm == QLatin1String("1") || fbm.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    // Copied by hand because setChecked does not emit clicked, so the handler below would not pass
    // the starting value on.
    offset().withinDept = CheckBox1->isChecked();
    row2->addStretch();

    auto *row3 = new QHBoxLayout;
    headerArea()->addLayout(row3);
    addNote(row3);
    addMakers(row3);

    auto *sides = new QVBoxLayout;
    headerArea()->addLayout(sides, 1);
    DBGridEh1 = buildSide(1, sides);
    DBGridEh2 = buildSide(2, sides);

    connect(ComboBox1, &QComboBox::activated, this, [this](int index) {
        // Stored before the test, so the choice is kept in defaultType even when the bill on show
        // cannot be changed.
        offset().defaultType = index;
        if (!editable() || m_opening)
            return;
        offset().setType(index, DateTimePicker1->date());
        refreshSides();
    });
    // Only the setting is stored, for the service and for the next window; the lines on show stay
    // as they are.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        offset().withinDept = on;
        setRemembered(QStringLiteral("FBM"), on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    // No columns are passed, since buildSide has already given each grid its own.
    finishSetup();
}

// pos must be 1 or 2. It also ends the buttons' object names, as in navFirst1 and navFirst2, which
// keeps the two bars apart.
ui::DataGrid *TFormJS_HXD::buildSide(int pos, QVBoxLayout *into)
{
    auto *bar = new QHBoxLayout;
    into->addLayout(bar);
    label(this, bar, pos == 1 ? QStringLiteral("核销方一") : QStringLiteral("核销方二"));
    const QString n = QString::number(pos);
    const auto tool = [&](const QString &name, const QString &text, int tag) {
        auto *b = new QToolButton(this);
        b->setObjectName(name + n);
        b->setText(text);
        b->setProperty("tag", tag);
        bar->addWidget(b);
        return b;
    };
    QToolButton *first = tool(QStringLiteral("navFirst"), QStringLiteral("首行"), 0);
    QToolButton *prior = tool(QStringLiteral("navPrior"), QStringLiteral("上行"), 0);
    QToolButton *next = tool(QStringLiteral("navNext"), QStringLiteral("下行"), 0);
    QToolButton *last = tool(QStringLiteral("navLast"), QStringLiteral("尾行"), 0);
    QToolButton *del = tool(QStringLiteral("navDelete"), QStringLiteral("删除"), 5);
    QToolButton *autoButton = tool(QStringLiteral("tbAuto"), QStringLiteral("自动分配"), 5);
    QToolButton *refresh = tool(QStringLiteral("tbRefresh"), QStringLiteral("刷新"), 5);
    (pos == 1 ? tbAuto1 : tbAuto2) = autoButton;
    (pos == 1 ? tbRefresh1 : tbRefresh2) = refresh;
    bar->addStretch();

    auto *grid = new ui::DataGrid(this);
    grid->setObjectName(pos == 1 ? QStringLiteral("DBGridEh1") : QStringLiteral("DBGridEh2"));
    into->addWidget(grid, 1);
    ui::DataGridColumn djrq = column("DJRQ", "开单日期", true);
    djrq.date = true;
    // The side's dataset has to have its columns before the grid is bound to it. The call is made
    // once for each grid.
    offset().layOutDatasets();
    grid->setDataset(offset().side(pos),
                     {column("XH", "序号", true), djrq, business::parts::totalsLabel(column("DJID", "单据编号", true), "合 计"),
                      column("ZY", "摘要", true), column("YJS", "应结算金额", true, 2), column("EJS", "已结算金额", true, 2),
                      column("WJS", "未结算金额", true, 2), column("XJS", "本次核销金额", false, 2, ui::FooterKind::Sum),
                      column("JBRMC", "经办人", true), column("ZDR", "制单人", true), column("SHR", "审核人", true),
                      column("BZ", "备注", true)});
    grid->setItemDelegate(new business::LineCellEditors(grid, *session().connection, {QStringLiteral("XJS")}));
    // The handler keeps pos, so an edit reports which side it came from. Only XJS has an effect on
    // the other side.
    grid->datasetModel()->onEdited = [this, pos](int row, const QString &field) {
        if (field.compare(QLatin1String("XJS"), Qt::CaseInsensitive) == 0)
            sideEdited(pos, row);
    };
    // how is 0 for first, 1 for prior, 2 for next and 3 for last. The target stays within the
    // grid: with 5 rows, next from row 4 gives min(5, 4) = 4. Without a current cell the move
    // starts at row 0, and column -1 becomes 0.
    const auto move = [grid](int how) {
        if (!grid->model() || grid->model()->rowCount() == 0)
            return;
        const int rows = grid->model()->rowCount();
        const int at = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
        const int to = how == 0 ? 0 : how == 1 ? std::max(at - 1, 0) : how == 2 ? std::min(at + 1, rows - 1) : rows - 1;
        grid->setCurrentIndex(grid->model()->index(to, std::max(grid->currentIndex().column(), 0)));
    };
    connect(first, &QToolButton::clicked, this, [move] { move(0); });
    connect(prior, &QToolButton::clicked, this, [move] { move(1); });
    connect(next, &QToolButton::clicked, this, [move] { move(2); });
    connect(last, &QToolButton::clicked, this, [move] { move(3); });
    connect(del, &QToolButton::clicked, this, [this, pos] { deleteSideLine(pos); });
    connect(autoButton, &QToolButton::clicked, this, [this, pos] { autoClick(pos); });
    connect(refresh, &QToolButton::clicked, this, [this, pos] { refreshClick(pos); });
    return grid;
}

void TFormJS_HXD::refreshSides()
{
    // A grid that has not been made yet is skipped.
    for (ui::DataGrid *g : {DBGridEh1, DBGridEh2})
        if (g)
            g->refreshFooters();
}

void TFormJS_HXD::autoClick(int pos)
{
    if (!editable())
        return;
    // The service changes the lines itself, so the footers have to be refreshed afterwards.
    offset().allocateSide(pos);
    refreshSides();
}

void TFormJS_HXD::refreshClick(int pos)
{
    if (!editable())
        return;
    // The side is built anew for the date now in the picker, which may have changed since the
    // lines were last drawn.
    offset().rebuildSide(pos, DateTimePicker1->date());
    refreshSides();
}

void TFormJS_HXD::sideEdited(int pos, int row)
{
    // The only line of the other side takes the same amount.
    db::Dataset &other = offset().side(pos == 1 ? 2 : 1);
    // With no line or several lines on the other side there is no single counterpart, and nothing
    // is copied.
    if (other.rowCount() == 1)
        other.setValue(0, QStringLiteral("XJS"), offset().side(pos).value(row, QStringLiteral("XJS")));
    refreshSides();
}

bool TFormJS_HXD::deleteSideLine(int pos)
{
    ui::DataGrid *grid = sideGrid(pos);
    db::Dataset &l = offset().side(pos);
    // An empty side must leave here, because the clamp below would get an upper bound of -1, under
    // its lower bound of 0.
    if (!editable() || l.rowCount() == 0)
        return false;
    // The grid's row is translated to the dataset's row; without a current cell the first line is
    // removed.
    const int r = grid->currentIndex().isValid() ? grid->datasetRow(grid->currentIndex().row()) : 0;
    l.removeRow(std::clamp(r, 0, l.rowCount() - 1));
    refreshSides();
    return true;
}

void TFormJS_HXD::afterOpen()
{
    OffsetService &s = offset();
    if (!s.isOpen())
        return;
    // While this is set, the handler of ComboBox1 does not call setType, so showing the stored
    // type leaves the opened lines alone.
    m_opening = true;
    ComboBox1->setCurrentIndex(s.type());
    m_opening = false;
    showCommon();
    showBalances();
    refreshSides();
}

// This window has no total box to fill; only the footers sum the lines.
void TFormJS_HXD::RecalcTotals()
{
    refreshSides();
}

bool TFormJS_HXD::kindHotKey(int action)
{
    if (action == 801 || action == 361 || action == 341)
        return false; // no line-delete key, no method
    return SettlementForm::kindHotKey(action);
}

void TFormJS_HXD::setButtonsAndEditors()
{
    SettlementForm::setButtonsAndEditors();
    // The second grid is locked here once the bill is audited. The test covers calls made before
    // the constructor has built it.
    if (DBGridEh2)
        core::SetBlueColumnsReadOnly(*DBGridEh2, offset().isAudited());
}

// Rebuilt on each call, so it holds the lines as they are now. The form keeps ownership, and the
// pointer returned before is no longer valid after another call.
db::Dataset *TFormJS_HXD::printedLines()
{
    db::Dataset &one = offset().side(1);
    m_printed = std::make_unique<db::Dataset>(*session().connection, one.table(), one.keyColumns());
    m_printed->setColumns(one.columns());
    // Side 1 comes first: with 3 and 2 lines, the second side starts at row 3. Values are copied
    // by column index under the columns of side 1, so both sides must have the same column order.
    for (int pos : {1, 2}) {
        const db::Dataset &side = offset().side(pos);
        for (int r = 0; r < side.rowCount(); ++r) {
            const int row = m_printed->appendRow();
            for (int c = 0; c < side.columnCount(); ++c)
                m_printed->setValue(row, c, side.value(r, c));
        }
    }
    return m_printed.get();
}

void TFormJS_HXD::partnerTaken(const db::Dataset *rows, int row)
{
    offset().takePartner(rows, row, DateTimePicker1->date());
    refreshSides();
}

// The date goes along as with the partner, and both sides may have changed afterwards. The handler
// below takes no date and leaves the sides as they are.
void TFormJS_HXD::deptChosen(const QString &code)
{
    offset().setDepartment(code, DateTimePicker1->date());
    refreshSides();
}

void TFormJS_HXD::handlerChosen(const QString &code)
{
    offset().setHandler(code);
}

} // namespace settlement
