/*
 * Lets the operator edit a grid's column titles, widths, visibility and frozen count. The
 * constructor loads the stored rows into m_rows and m_frozen, or fills them from the live grid
 * when there are none. From then on edits live in these datasets: tbSaveClick stores them, while
 * done puts them on the grid when the window closes, so the two steps do not depend on each other.
 * XH ties a row to its column, being the column's position in the grid.
 */
#include "SetDisplayStyleForm.h"

#include "BLL_2.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Asked before saving, before clearing, and before widths and visibility are put on the grid.
const QString kRight = QStringLiteral("SetupBL");

} // namespace

// The grid is kept by reference, so it must outlive the dialog; the context is copied.
TFormSetDisplayStyle::TFormSetDisplayStyle(ui::DataGrid &grid, const QString &windowKey, const QString &extraCost,
                                           const core::GridLayoutContext &ctx,
                                           std::function<bool(QWidget *, const QString &)> lacksRight, QWidget *parent)
    : QDialog(parent), m_grid(grid), m_key(windowKey), m_costFields(core::setupCostFields() + extraCost), m_ctx(ctx),
      m_lacksRight(std::move(lacksRight))
{
    setObjectName(QStringLiteral("TFormSetDisplayStyle"));
    setWindowTitle(QStringLiteral("表栏设置"));
    db::Connection &c = *ctx.connection;
    m_rows = std::make_unique<db::Dataset>(c, QStringLiteral("GG_TB_GS"),
                                           QStringList{QStringLiteral("CZYBM"), QStringLiteral("BBName"), QStringLiteral("XH")});
    m_rows->load(QStringLiteral("select CZYBM,BBName,XH,DisplayName_Old,DisplayName_New,DisplayWidth,AllowDisplay from GG_TB_GS "
                                "where CZYBM=? and BBName=? order by XH"),
                 {ctx.operatorCode, windowKey});
    if (m_rows->rowCount() == 0) {
        for (int p = 0; p < grid.columnCountShown(); ++p) {
            // Columns tagged 1 get no row, but XH still counts them: with the second of three
            // tagged, the rows carry XH 0 and 2.
            if (grid.gridColumn(p).tag == 1)
                continue;
            const int r = m_rows->appendRow();
            m_rows->setValue(r, QStringLiteral("CZYBM"), ctx.operatorCode);
            m_rows->setValue(r, QStringLiteral("BBName"), windowKey);
            m_rows->setValue(r, QStringLiteral("XH"), p);
            m_rows->setValue(r, QStringLiteral("DisplayName_Old"), grid.gridColumn(p).column.title);
            m_rows->setValue(r, QStringLiteral("DisplayWidth"), grid.columnWidth(p));
            m_rows->setValue(r, QStringLiteral("AllowDisplay"), grid.isColumnHidden(p) ? QStringLiteral("F") : QStringLiteral("T"));
        }
    } else {
        // The live width replaces the stored one, so a column dragged since the last save shows
        // its present size. A row whose XH lies past the grid's last column is left alone.
        for (int r = 0; r < m_rows->rowCount(); ++r) {
            const int xh = m_rows->value(r, QStringLiteral("XH")).toInt();
            if (xh < grid.columnCountShown() && m_rows->value(r, QStringLiteral("DisplayWidth")).toInt() != grid.columnWidth(xh))
                m_rows->setValue(r, QStringLiteral("DisplayWidth"), grid.columnWidth(xh));
        }
    }
    m_frozen = std::make_unique<db::Dataset>(c, QStringLiteral("GG_TB_LS"), QStringList{QStringLiteral("CZYBM"), QStringLiteral("BBName")});
    m_frozen->load(QStringLiteral("select CZYBM,BBName,LS from GG_TB_LS where CZYBM=? and BBName=?"), {ctx.operatorCode, windowKey});
    // The edit field below reads row 0 of m_frozen, so a first use needs this row made for it.
    if (m_frozen->rowCount() == 0) {
        const int r = m_frozen->appendRow();
        m_frozen->setValue(r, QStringLiteral("CZYBM"), ctx.operatorCode);
        m_frozen->setValue(r, QStringLiteral("BBName"), windowKey);
        m_frozen->setValue(r, QStringLiteral("LS"), grid.frozenColumns());
    }

    m_rowGrid = new ui::DataGrid(this);
    m_rowGrid->setObjectName(QStringLiteral("DBGrid1"));
    std::vector<ui::DataGridColumn> cols(5);
    cols[0].column = {QStringLiteral("XH"), QStringLiteral("序号"), true};
    cols[1].column = {QStringLiteral("DisplayName_Old"), QStringLiteral("栏名|默认"), true};
    cols[2].column = {QStringLiteral("DisplayName_New"), QStringLiteral("栏名|自定义")};
    cols[3].column = {QStringLiteral("DisplayWidth"), QStringLiteral("栏宽")};
    cols[4].column = {QStringLiteral("AllowDisplay"), QStringLiteral("显示")};
    cols[4].column.tick = true;
    m_rowGrid->setDataset(*m_rows, cols);
    // The hook runs after a cell was edited, so a forbidden tick is taken back rather than
    // prevented.
    m_rowGrid->datasetModel()->onEdited = [this](int row, const QString &field) { refuseCostTicks(row, field); };

    m_ls = new QLineEdit(m_frozen->value(0, QStringLiteral("LS")).toString(), this);
    m_ls->setObjectName(QStringLiteral("Edit_LS"));
    m_ls->setValidator(new QIntValidator(0, 99, m_ls));
    // textEdited comes from typing only, not from setText. An emptied field is stored as 0.
    connect(m_ls, &QLineEdit::textEdited, this, [this](const QString &t) { m_frozen->setValue(0, QStringLiteral("LS"), t.toInt()); });
    auto *save = new QPushButton(QStringLiteral("保存[&S]"), this);
    save->setObjectName(QStringLiteral("tbSave"));
    auto *clear = new QPushButton(QStringLiteral("清空[&D]"), this);
    clear->setObjectName(QStringLiteral("tbClear"));
    connect(save, &QPushButton::clicked, this, &TFormSetDisplayStyle::tbSaveClick);
    connect(clear, &QPushButton::clicked, this, &TFormSetDisplayStyle::tbClearClick);

    auto *bar = new QHBoxLayout;
    bar->addWidget(save);
    bar->addWidget(clear);
    bar->addStretch();
    bar->addWidget(new QLabel(QStringLiteral("锁定栏数："), this));
    bar->addWidget(m_ls);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_rowGrid);
    resize(520, 480);
}

TFormSetDisplayStyle::~TFormSetDisplayStyle() = default;

// Undoes a tick that would show a cost column to an operator from whom costs are hidden. The row's
// XH leads to the grid's field name, which is looked up with its brackets, so [A] is not found
// inside [AB].
void TFormSetDisplayStyle::refuseCostTicks(int row, const QString &field)
{
    if (field.compare(QLatin1String("AllowDisplay"), Qt::CaseInsensitive) != 0 || !m_ctx.hideCost)
        return;
    const QString column = m_grid.fieldName(m_rows->value(row, QStringLiteral("XH")).toInt());
    if (m_rows->value(row, QStringLiteral("AllowDisplay")).toString() == QLatin1String("T")
        && m_costFields.contains(QLatin1Char('[') + column + QLatin1Char(']'), Qt::CaseInsensitive))
        m_rows->setValue(row, QStringLiteral("AllowDisplay"), QStringLiteral("F"));
}

// The silent form asks anew each time. The form with a message remembers a granted right for the
// life of the window but not a refusal, so the next click asks again.
bool TFormSetDisplayStyle::rightGranted(bool withMessage)
{
    if (!withMessage)
        return !m_lacksRight(nullptr, kRight);
    if (m_rightChecked)
        return true;
    if (m_lacksRight(this, kRight))
        return false;
    m_rightChecked = true;
    return true;
}

void TFormSetDisplayStyle::tbSaveClick()
{
    if (!rightGranted(true))
        return;
    try {
        // Column rows and frozen count describe one layout, so neither is to be stored without the
        // other.
        db::runInTransaction(*m_ctx.connection, [&] {
            m_rows->applyChanges();
            m_frozen->applyChanges();
        });
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return;
    }
    BLL_2::ShowMsg(this, QStringLiteral("保存成功！"));
}

void TFormSetDisplayStyle::tbClearClick()
{
    if (!rightGranted(true))
        return;
    // Removing from the end keeps the remaining row numbers valid.
    while (m_rows->rowCount() > 0)
        m_rows->removeRow(m_rows->rowCount() - 1);
    while (m_frozen->rowCount() > 0)
        m_frozen->removeRow(0);
}

// Titles are put into the grid's columns while the shown rows are counted, before the answer is
// known. At least one shown column must stay unfrozen: 2 frozen of 3 shown passes, 3 of 3 is
// refused with the minimum 4. With no rows, as after clearing, there is nothing to count and
// closing is allowed.
bool TFormSetDisplayStyle::canClose()
{
    int shown = 0;
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        const int xh = m_rows->value(r, QStringLiteral("XH")).toInt();
        const QString title = m_rows->value(r, QStringLiteral("DisplayName_New")).toString();
        if (!title.isEmpty() && xh < m_grid.columnCountShown())
            m_grid.editColumn(xh).column.title = title;
        if (m_rows->value(r, QStringLiteral("AllowDisplay")).toString() == QLatin1String("T"))
            ++shown;
    }
    const int ls = m_ls->text().toInt();
    if (ls < shown || m_rows->rowCount() == 0) {
        m_grid.applyColumns();
        m_grid.setFrozenColumns(ls);
        return true;
    }
    BLL_2::ShowMsg(this, QStringLiteral("显示列不能少于%1！").arg(ls + 1));
    return false;
}

// Accepting, rejecting and closing a QDialog all end here; returning without the base call keeps
// the window open.
void TFormSetDisplayStyle::done(int r)
{
    if (!canClose())
        return;
    if (rightGranted(false)) {
        for (int row = 0; row < m_rows->rowCount(); ++row) {
            const int xh = m_rows->value(row, QStringLiteral("XH")).toInt();
            // The row may come from a layout with more columns than the grid has now.
            if (xh >= m_grid.columnCountShown())
                continue;
            ui::DataGridColumn &gc = m_grid.editColumn(xh);
            gc.width = m_rows->value(row, QStringLiteral("DisplayWidth")).toInt();
            gc.visible = m_rows->value(row, QStringLiteral("AllowDisplay")).toString() == QLatin1String("T");
        }
        // One call after the loop brings all changed columns into effect together. Columns without
        // a row keep their width and visibility.
        m_grid.applyColumns();
        m_grid.setFrozenColumns(m_ls->text().toInt());
    }
    QDialog::done(r);
}
