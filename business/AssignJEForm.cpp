/*
 * Runs the two dialogs that split a bill's amount over payment methods: a plain one with one
 * amount per method, and a sales one with money tendered, change, points, coupons and barcode
 * payments. The shared base keeps the split in m_rows; a grid edit changes a row there, then
 * recompute() puts new totals in the header dataset and rewrites the rows dataset. The datasets
 * therefore change while the dialog is still open, and reject() relies on the snapshot that
 * start() takes before the first write. The derived constructors call start() as their last step,
 * and an accepted confirm() ends in finish().
 */
#include "AssignJEForm.h"

#include "core/BLL_2.h"
#include "core/NumberEntry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Dialogs.h"

#include <algorithm>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace business {

namespace {

// Header columns these dialogs overwrite: five through setHeader(), the last two in finish(). The
// snapshot covers just this list, so a newly written header column must be added here or
// cancelling will not put it back.
const char *const headerColumns[] = {"SK", "ZL", "XJS", "EJS", "WJS", "JSFSBM", "JSFSMC"};

// Zero is stored as null, which num() reads back as 0, so an amount survives being saved and
// loaded again.
QVariant amountOrNull(double v)
{
    return v == 0 ? QVariant() : QVariant(v);
}

double num(const QVariant &v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

// Grid text for an amount: 12.5 gives "12.50", while exactly zero gives an empty cell.
QString shown(double v)
{
    return v == 0 ? QString() : QString::number(v, 'f', 2);
}

QString footerNumber(double v)
{
    return v == 0 ? QString() : core::FormatNumber(12, 2, false, v).trimmed();
}

} // namespace

// The same number can occur under more than one PH. Rows with ZT = 0 sort first, then the lowest
// PH, so with PH A at ZT 1 and PH B at ZT 0 the result is B. If no row has ZT 0, a row with
// another ZT is still returned; the caller has to look at ZT, as nullopt means only that the
// number was not found.
std::optional<CouponInfo> FindCoupon(db::Connection &c, const QString &number)
{
    auto rows = c.query(QStringLiteral("select a.ZT, b.QQ, b.ZQ, b.MZ, a.PH from DJQ_MX a join DJQ_ZB b on a.PH = b.PH "
                                       "where a.HM = ? order by case when a.ZT = 0 then 0 else 1 end, a.PH"),
                        {number});
    if (!rows.next())
        return std::nullopt;
    CouponInfo info;
    info.ZT = rows.value(0).toInt();
    info.QQ = rows.value(1).toDate();
    info.ZQ = rows.value(2).toDate();
    info.MZ = rows.value(3).toDouble();
    info.PH = rows.value(4).toString();
    return info;
}

// Takes the coupon with one conditional update: ZT=0 in the where clause means a coupon already
// set to ZT=1 matches nothing and the result is false. The subquery picks the lowest PH still at
// ZT=0, the same choice FindCoupon makes. The number is bound twice, once for each HM.
bool UseCoupon(db::Connection &c, const QString &number, const QString &bill)
{
    return c.exec(QStringLiteral("update DJQ_MX set ID=?,ZT=1 where HM=? and ZT=0 and PH=(select min(PH) from DJQ_MX "
                                 "where HM=? and ZT=0)"),
                  {bill, number, number})
           == 1;
}

// Builds the widgets both dialogs share but does not call start(). That method uses virtual
// functions such as recompute() and fillFooters(), and during base construction those calls would
// not reach the derived class.
AssignJEBase::AssignJEBase(QWidget *owner, db::Dataset &header, db::Dataset &rows, std::vector<PayMethod> methods,
                           SplitContext context, bool sales)
    : QDialog(owner), m_header(header), m_rowsDs(rows), m_methods(std::move(methods)), m_ctx(std::move(context)),
      m_sales(sales)
{
    setWindowTitle(QStringLiteral("结算金额分配"));
    auto *layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->verticalHeader()->hide();
    layout->addWidget(m_grid);
    m_footer = new QTableWidget(2, 0, this);
    m_footer->setObjectName(QStringLiteral("Footer"));
    m_footer->horizontalHeader()->hide();
    m_footer->verticalHeader()->hide();
    m_footer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_footer->setFocusPolicy(Qt::NoFocus);
    m_footer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_footer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Exactly two rows plus the frame at top and bottom; the scroll bars are off, so a lower
    // height would cut off the second row.
    m_footer->setFixedHeight(2 * m_footer->verticalHeader()->defaultSectionSize() + 2 * m_footer->frameWidth());
    // The footer is a table of its own, so its columns stay under the grid's only because each
    // resize is copied across.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, m_footer,
            [this](int column, int, int width) { m_footer->setColumnWidth(column, width); });
    layout->addWidget(m_footer);
    auto *buttons = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("确定(F1或+)"), this);
    m_ok->setObjectName(QStringLiteral("btOK"));
    m_reset = new QPushButton(QStringLiteral("重置(F2)"), this);
    m_reset->setObjectName(QStringLiteral("btReset"));
    // Stays hidden until start() finds an editable bill; handleKey() tests this visibility before
    // it lets F2 reset.
    m_reset->hide();
    buttons->addWidget(m_reset);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { confirm(); });
    connect(m_reset, &QPushButton::clicked, this, [this] { reset(); });
    connect(m_grid, &QTableWidget::cellChanged, this, &AssignJEBase::cellEdited);
    // The filter sees keys before the table does. By default a Qt table opens a cell editor on F2
    // or on a typed character such as +, which would swallow the shortcuts.
    m_grid->installEventFilter(this);
}

// The grid gets its column count in refreshGrid(), after the footer was created with none, so the
// count is matched here on use. Existing items are reused and only their text changes.
void AssignJEBase::setFooter(int row, int column, const QString &text)
{
    if (m_footer->columnCount() != m_grid->columnCount())
        m_footer->setColumnCount(m_grid->columnCount());
    if (QTableWidgetItem *item = m_footer->item(row, column))
        item->setText(text);
    else
        m_footer->setItem(row, column, new QTableWidgetItem(text));
}

// A missing column, an empty header and a null value all come back as 0, so a caller cannot tell
// them from a stored zero.
double AssignJEBase::header(const char *column) const
{
    const int c = m_header.columnIndex(QLatin1String(column));
    return c < 0 || m_header.rowCount() == 0 ? 0.0 : num(m_header.value(0, c));
}

// Does nothing when the header has no row or lacks the column, so bills without, say, EJS can use
// the same code.
void AssignJEBase::setHeader(const char *column, double value)
{
    if (m_header.columnIndex(QLatin1String(column)) >= 0 && m_header.rowCount() > 0)
        m_header.setValue(0, QLatin1String(column), value);
}

void AssignJEBase::warn(const QString &text)
{
    BLL_2::ShowMsg(this, text);
    m_grid->setFocus();
}

int AssignJEBase::currentRow() const
{
    return m_grid->currentRow();
}

// Copies the row cells by position and, from the header, just those listed columns that exist.
// Because absent columns are not recorded, restoreSnapshot() can write its header values without
// checking again.
void AssignJEBase::takeSnapshot()
{
    m_snapshot = {};
    for (int r = 0; r < m_rowsDs.rowCount(); ++r) {
        std::vector<QVariant> values;
        for (int c = 0; c < m_rowsDs.columnCount(); ++c)
            values.push_back(m_rowsDs.value(r, c));
        m_snapshot.rows.push_back(std::move(values));
    }
    for (const char *column : headerColumns) {
        const QString name = QLatin1String(column);
        if (m_header.rowCount() > 0 && m_header.columnIndex(name) >= 0)
            m_snapshot.header.emplace_back(name, m_header.value(0, name));
    }
}

// Rebuilds the rows dataset from the copy, relying on the column order being the same as when it
// was taken. m_rows and the grid are left alone; reject() calls start() afterwards when it needs
// them in step.
void AssignJEBase::restoreSnapshot()
{
    m_rowsDs.setProperty("tag", 0);
    while (m_rowsDs.rowCount() > 0)
        m_rowsDs.removeRow(m_rowsDs.rowCount() - 1);
    for (const auto &values : m_snapshot.rows) {
        const int r = m_rowsDs.appendRow();
        for (int c = 0; c < int(values.size()); ++c)
            m_rowsDs.setValue(r, c, values[size_t(c)]);
    }
    for (const auto &[name, value] : m_snapshot.header)
        m_header.setValue(0, name, value);
}

// Loads or builds the rows and puts the dialog in its first state. Besides the constructors,
// reject() calls it to reload the restored data before barcode payments are put back.
void AssignJEBase::start()
{
    m_yjs = header("YJS");
    // With SH equal to "T" the bill is view-only: cells lose their editable flag, recompute()
    // returns at once, and confirm() just closes.
    m_audited = m_header.rowCount() > 0 && m_header.columnIndex(QStringLiteral("SH")) >= 0 &&
                m_header.value(0, QStringLiteral("SH")).toString() == QLatin1String("T");
    // Has to come before recompute() below, which already rewrites the header totals and the rows
    // even if the user types nothing.
    takeSnapshot();
    m_rows.clear();
    bool built = false;
    if (m_rowsDs.rowCount() == 0) {
        m_rows = BuildSplitRows(m_methods);
        built = true;
    } else {
        for (int r = 0; r < m_rowsDs.rowCount(); ++r) {
            SplitRow row;
            const auto text = [&](const char *c) { return m_rowsDs.value(r, QLatin1String(c)).toString(); };
            row.method.BM = text("BM");
            row.method.MC = text("MC");
            row.method.KM1BM = text("KM1BM");
            row.method.KM2BM = text("KM2BM");
            row.method.KM3BM = text("KM3BM");
            row.method.KMBM = text("KMBM");
            row.method.KMQC = text("KMQC");
            // LX comes from the methods passed in, matched by BM, not from the stored row. A
            // stored BM that is no longer among them keeps the default LX, so lookups by kind may
            // miss that row.
            for (const PayMethod &m : m_methods)
                if (m.BM == row.method.BM)
                    row.method.LX = m.LX;
            row.JSJE = num(m_rowsDs.value(r, QStringLiteral("JSJE")));
            row.PH = text("PH");
            if (m_sales) {
                row.SK = num(m_rowsDs.value(r, QStringLiteral("SK")));
                row.ZL = num(m_rowsDs.value(r, QStringLiteral("ZL")));
                row.DXJF = num(m_rowsDs.value(r, QStringLiteral("DXJF")));
            }
            m_rows.push_back(row);
        }
        // The stored rows stay; the other methods are offered after them
        // (the rest is typed into cash after a declined open amount).
        if (m_sales && !m_audited)
            for (SplitRow &r : BuildSplitRows(m_methods))
                if (std::none_of(m_rows.begin(), m_rows.end(), [&](const SplitRow &x) { return x.method.BM == r.method.BM; }))
                    m_rows.push_back(std::move(r));
    }
    refreshGrid();
    // Leaves before the tag is raised and before any recalculation, so the footers show the stored
    // header figures and neither dataset is written.
    if (m_audited) {
        m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        fillFooters();
        return;
    }
    // The tag is 1 while the rows are being edited. finish() and reject() set it back to 0, and
    // writeBack() lowers it for the length of its rewrite.
    m_rowsDs.setProperty("tag", 1);
    const QString headerMethod =
        m_header.rowCount() > 0 ? m_header.value(0, QStringLiteral("JSFSBM")).toString() : QString();
    const int current = InitialRow(m_rows, headerMethod, SeveralMethod(m_methods).BM, m_ctx.defaultMethod);
    // Only for freshly built rows, never for stored ones, and before recompute() so that an amount
    // placed by the hook is counted in the totals.
    if (built)
        rowsBuilt(current);
    if (current >= 0)
        m_grid->setCurrentCell(current, 2);
    recompute();
    m_reset->show();
    m_grid->setFocus();
}

// Throws away typed and stored amounts alike and starts from the bare methods. The snapshot is not
// retaken, so cancelling after a reset still returns to the data the dialog opened with.
void AssignJEBase::reset()
{
    m_rows = BuildSplitRows(m_methods);
    refreshGrid();
    const QString headerMethod =
        m_header.rowCount() > 0 ? m_header.value(0, QStringLiteral("JSFSBM")).toString() : QString();
    const int current = InitialRow(m_rows, headerMethod, SeveralMethod(m_methods).BM, m_ctx.defaultMethod);
    if (current >= 0)
        m_grid->setCurrentCell(current, 2);
    recompute();
    m_grid->setFocus();
}

// Replaces the whole rows dataset with m_rows, as no row is matched to its earlier record. Rows
// without an amount are written too while editing goes on; finish() drops them before its last
// recompute().
void AssignJEBase::writeBack()
{
    // The tag is 0 while rows are removed and appended, then gets its former value, so code that
    // looks at it can tell this rewrite from editing.
    const int tag = m_rowsDs.property("tag").toInt();
    m_rowsDs.setProperty("tag", 0);
    while (m_rowsDs.rowCount() > 0)
        m_rowsDs.removeRow(m_rowsDs.rowCount() - 1);
    const QString id = m_header.rowCount() > 0 ? m_header.value(0, QStringLiteral("ID")).toString() : QString();
    // Columns the dataset does not have are skipped, so one list of fields serves datasets of
    // different shape.
    const auto set = [this](int r, const char *column, const QVariant &v) {
        if (m_rowsDs.columnIndex(QLatin1String(column)) >= 0)
            m_rowsDs.setValue(r, QLatin1String(column), v);
    };
    // XH is numbered from 1 in the order of m_rows: the third row gets 3, and numbers close up
    // again after rows are dropped.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const SplitRow &row = m_rows[i];
        const int r = m_rowsDs.appendRow();
        set(r, "ID", id);
        set(r, "XH", int(i) + 1);
        set(r, "BM", row.method.BM);
        set(r, "MC", row.method.MC);
        set(r, "KM1BM", row.method.KM1BM);
        set(r, "KM2BM", row.method.KM2BM);
        set(r, "KM3BM", row.method.KM3BM);
        set(r, "KMBM", row.method.KMBM);
        set(r, "KMQC", row.method.KMQC);
        set(r, "LX", row.method.LX);
        set(r, "JSJE", amountOrNull(row.JSJE));
        set(r, "PH", row.PH);
        if (m_sales) {
            set(r, "SK", amountOrNull(row.SK));
            set(r, "ZL", amountOrNull(row.ZL));
            set(r, "DXJF", amountOrNull(row.DXJF));
        }
    }
    m_rowsDs.setProperty("tag", tag);
}

// Redraws the grid from m_rows, one grid row per entry at the same index. The sales layout has six
// columns and the plain one four, but in both the amount is column 2 and the ticket number is
// last; cellEdited() depends on that.
void AssignJEBase::refreshGrid()
{
    // Setting an item emits cellChanged, which would run cellEdited() for cells filled by the
    // program and, in the sales dialog, lead back into this method.
    m_filling = true;
    const QStringList titles = m_sales ? QStringList{QStringLiteral("序号"), QStringLiteral("结算方式"),
                                                     QStringLiteral("收款(*)"), QStringLiteral("找零"),
                                                     QStringLiteral("实收"), QStringLiteral("票据号码")}
                                       : QStringList{QStringLiteral("序号"), QStringLiteral("结算方式"),
                                                     QStringLiteral("结算金额"), QStringLiteral("票据号码")};
    m_grid->setColumnCount(int(titles.size()));
    m_grid->setHorizontalHeaderLabels(titles);
    m_grid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const SplitRow &row = m_rows[size_t(r)];
        QStringList cells{QString::number(r + 1), row.method.MC};
        if (m_sales)
            cells << shown(row.SK) << shown(row.ZL) << shown(row.JSJE) << row.PH;
        else
            cells << shown(row.JSJE) << row.PH;
        for (int c = 0; c < int(cells.size()); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Editable are columns 2 and 5 in the sales layout, 2 and 3 in the plain one. The
            // others are numbered or computed here and could not be taken back from typed text.
            const bool editable = c == 2 || c == int(cells.size()) - 1;
            if (!editable || m_audited)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            m_grid->setItem(r, c, item);
        }
    }
    m_filling = false;
}

// Passes a typed cell to the derived class, then recomputes even if the value was refused; the row
// is unchanged in that case, so the totals come out the same.
void AssignJEBase::cellEdited(int row, int column)
{
    if (m_filling || row < 0 || row >= int(m_rows.size()))
        return;
    const QString text = m_grid->item(row, column)->text().trimmed();
    if (column == 2) {
        editAmount(row, text);
    } else if (column == m_grid->columnCount() - 1) {
        editTicket(row, text);
    }
    recompute();
}

// Enter is always consumed here and moves on through enterInGrid(). Other keys go to the virtual
// handleKey(), and what that declines reaches the table for normal typing and navigation.
bool AssignJEBase::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_grid && e->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            enterInGrid();
            return true;
        }
        if (handleKey(key))
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

// Wraps at the end: from row 4 of 5, (4 + 1) % 5 gives row 0. With no current cell the row is -1,
// so the first row is chosen, and column -1 is raised to 0.
void AssignJEBase::nextRow()
{
    if (m_grid->rowCount() == 0)
        return;
    const int column = std::max(m_grid->currentColumn(), 0);
    m_grid->setCurrentCell((m_grid->currentRow() + 1) % m_grid->rowCount(), column);
}

// True means the key is used up, even if nothing happened, for instance F2 with the reset button
// hidden. Reached both from the grid's filter and from keyPressEvent().
bool AssignJEBase::handleKey(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_F1:
    case Qt::Key_Plus:
        confirm();
        return true;
    case Qt::Key_F2:
        if (m_reset->isVisible())
            reset();
        return true;

    case Qt::Key_F3:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
        // Buttons are found by object name because only the sales dialog creates them; in the
        // plain one the search gives null and the key has no effect. Renaming a button there
        // breaks its shortcut here. A hidden or disabled button is not clicked.
        if (QPushButton *b = findChild<QPushButton *>(QLatin1String(
                e->key() == Qt::Key_F3 ? "btExchange" : e->key() == Qt::Key_F4 ? "btWxPay" : e->key() == Qt::Key_F5 ? "btAliPay" : "btVoucher"));
            b && b->isVisible() && b->isEnabled())
            b->click();
        return true;
    default:
        return false;
    }
}

// Catches the shortcuts when the focus is on a button instead of the grid. Unhandled keys go to
// QDialog, where Esc leads to reject().
void AssignJEBase::keyPressEvent(QKeyEvent *e)
{
    if (!handleKey(e))
        QDialog::keyPressEvent(e);
}

// Puts the datasets back as they were on opening, unless the bill is view-only or already
// confirmed. With 30 typed into cash and 70 charged by barcode, cash returns to its stored value
// but the 70 stays.
void AssignJEBase::reject()
{
    if (!m_audited && !m_confirmed) {
        // Barcode payments taken stay; everything else is as it was.
        std::vector<SplitRow> paid;
        for (const SplitRow &r : m_rows)
            if (r.paidByCode)
                paid.push_back(r);
        // The paid rows are copied out first because start() refills m_rows from the restored
        // dataset. They are then matched by BM and written to the datasets by recompute(),
        // although the dialog is being cancelled.
        restoreSnapshot();
        if (!paid.empty()) {
            start();
            for (const SplitRow &p : paid)
                for (SplitRow &r : m_rows)
                    if (r.method.BM == p.method.BM)
                        r = p;
            recompute();
        }
    }
    // Needed here as well as in restoreSnapshot(), because start() above may have raised the tag
    // to 1 again.
    m_rowsDs.setProperty("tag", 0);
    QDialog::reject();
}

// Common end of a successful confirm(). Empty rows go first so that recompute() stores the
// shortened, renumbered list; the header method is then chosen from the rows that remain. No
// choice leaves the header's method as it was.
void AssignJEBase::finish(bool bySk, bool setsHeaderMethod)
{
    DropEmptyRows(m_rows, bySk);
    recompute();
    if (setsHeaderMethod)
        if (const auto method = HeaderMethodAfterOk(m_rows, m_methods, m_ctx.defaultMethod)) {
            m_header.setValue(0, QStringLiteral("JSFSBM"), method->BM);
            m_header.setValue(0, QStringLiteral("JSFSMC"), method->MC);
        }
    // From here on reject() no longer restores the snapshot, so the stored split stands.
    m_confirmed = true;
    m_rowsDs.setProperty("tag", 0);
    done(1);
}

// ---- TFormAssignJE1 ----

TFormAssignJE1::TFormAssignJE1(QWidget *owner, db::Dataset &header, db::Dataset &rows, std::vector<PayMethod> methods,
                               const QString &kindCode, SplitContext context)
    : AssignJEBase(owner, header, rows, std::move(methods), std::move(context), false), m_kind(kindCode)
{
    setObjectName(QStringLiteral("FormAssignJE1"));
    start();
}

// The header must be set first, since fillFooters() reads its figures from there. With YJS 100 and
// rows of 30 and 50, XJS and EJS become 80 and WJS 20.
void TFormAssignJE1::recompute()
{
    if (m_audited)
        return;
    const double total = SettledTotal(m_rows);
    setHeader("XJS", total);
    setHeader("EJS", total);
    setHeader("WJS", m_yjs - total);
    fillFooters();
    writeBack();
}

void TFormAssignJE1::fillFooters()
{
    setFooter(0, 1, QStringLiteral("合计"));
    setFooter(1, 1, QStringLiteral("余款"));
    setFooter(0, 2, footerNumber(header("XJS")));
    setFooter(1, 2, footerNumber(header("WJS")));
}

// An empty cell counts as 0. Text that fails the two-decimal check leaves the row untouched, and
// refreshGrid() puts the old amount back in the cell, because recompute() in this dialog does not
// redraw the grid.
bool TFormAssignJE1::editAmount(int row, const QString &text)
{
    double value = 0;
    if (core::checkNumberText(text, 2) != core::NumberCheck::Good && !text.isEmpty()) {
        warn(core::numberCheckText(core::checkNumberText(text, 2), QStringLiteral("结算金额"), text));
        refreshGrid();
        return false;
    }
    value = text.isEmpty() ? 0 : text.toDouble();
    m_rows[size_t(row)].JSJE = value;
    return true;
}

// CheckReturnOk() answers with a message, empty when the split is acceptable; a refusal keeps the
// dialog open. The header's payment method is updated just for kind XTD_POS.
void TFormAssignJE1::confirm()
{
    if (m_audited) {
        done(1);
        return;
    }
    const QString refusal = CheckReturnOk(m_kind, m_yjs, SettledTotal(m_rows));
    if (!refusal.isEmpty()) {
        warn(refusal);
        return;
    }
    finish(false, m_kind == QLatin1String("XTD_POS"));
}

// ---- TFormAssignJE2 ----

TFormAssignJE2::TFormAssignJE2(QWidget *owner, db::Dataset &header, db::Dataset &rows, std::vector<PayMethod> methods,
                               std::optional<CouponOptions> options, std::function<void(int, double)> display,
                               SplitContext context)
    : AssignJEBase(owner, header, rows, std::move(methods), std::move(context), true), m_options(options),
      m_display(std::move(display))
{
    setObjectName(QStringLiteral("FormAssignJE2"));
    m_panel = new QLabel(QStringLiteral("无提示信息"), this);
    m_panel->setObjectName(QStringLiteral("PanelMessage"));
    QFont bold = m_panel->font();
    bold.setBold(true);
    m_panel->setFont(bold);
    // The counter's figures, large beside the rows: the change largest, the
    // figure a cashier reads out.
    m_large = new QFrame(this);
    m_large->setObjectName(QStringLiteral("PanelLargerFont"));
    m_large->setFrameShape(QFrame::StyledPanel);
    auto *figures = new QGridLayout(m_large);
    const struct {
        const char *caption, *name;
        int size; // points
    } figureRows[] = {{"应收：", "LabelYS", 22}, {"收款：", "LabelSK", 22}, {"欠款：", "LabelQK", 22}, {"找零：", "LabelZL", 32}};
    // The label order, amount due, tendered, owed and change, has to match shownFigures in
    // fillFooters(), which fills them by index.
    for (int i = 0; i < 4; ++i) {
        auto *caption = new QLabel(QString::fromUtf8(figureRows[i].caption), m_large);
        auto *value = new QLabel(m_large);
        value->setObjectName(QLatin1String(figureRows[i].name));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A style sheet of their own: the program's skin sets every widget's
        // size and would win over a font set on them.
        for (QLabel *l : {caption, value})
            l->setStyleSheet(QStringLiteral("QLabel { font-size: %1pt; font-weight: bold; }").arg(figureRows[i].size));
        // Room for the largest figure a counter meets, whatever is shown now.
        value->ensurePolished();
        // Measured after polishing, when the style sheet's 22 or 32 points are in effect; before
        // that the width would be that of the default font.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-999999.99")));
        figures->addWidget(caption, i, 0);
        figures->addWidget(value, i, 1);
        m_figures[size_t(i)] = value;
    }
    m_large->hide();
    auto *vbox = static_cast<QVBoxLayout *>(layout());
    vbox->insertWidget(0, m_panel);
    // The rows and the figures side by side.
    const int at = vbox->indexOf(m_grid);
    // The base put the grid straight into the vertical layout. It is taken out and returned inside
    // a horizontal one at the same index, so the footer and buttons stay below it.
    vbox->removeWidget(m_grid);
    auto *middle = new QHBoxLayout;
    middle->addWidget(m_grid, 1);
    middle->addWidget(m_large);
    vbox->insertLayout(at, middle, 1);
    auto *payRow = new QHBoxLayout;
    static_cast<QVBoxLayout *>(layout())->addLayout(payRow);
    // Buttons start hidden and disabled; showEvent() decides which appear. WeChat and Alipay are
    // enabled right below, while points wait for a usable balance and vouchers for the promotion
    // result.
    const auto button = [this, payRow](const QString &text, const char *name, auto action) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->hide();
        b->setEnabled(false);
        payRow->addWidget(b);
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    m_exchange = button(QStringLiteral("积分支付(F3)"), "btExchange", [this] { exchangePoints(); });
    m_wx = button(QStringLiteral("微信支付(F4)"), "btWxPay", [this] { pay(PayService::WxPay); });
    m_ali = button(QStringLiteral("支付宝支付(F5)"), "btAliPay", [this] { pay(PayService::Alipay); });
    m_voucher = button(QStringLiteral("代金券支付(F6)"), "btVoucher", [this] { takeCoupon(); });
    m_wx->setEnabled(true);
    m_ali->setEnabled(true);
    // Must stay last: start() reaches fillFooters(), which writes to the figure labels created
    // above.
    start();
}

// Applies when counter options were given and YJS, rounded to cents, is negative. The initially
// selected row is used if it is cash, otherwise the first cash row; with YJS at -35.50 its SK
// becomes -35.50. Without a cash row nothing is set.
void TFormAssignJE2::rowsBuilt(int current)
{
    // A counter bill that gives money back: the refund stands on the cash
    // row, to be paid out as it shows.
    if (!m_options || core::roundChecked(header("YJS"), 2).value >= 0)
        return;
    int cash = current >= 0 && m_rows[size_t(current)].method.LX == KindCash ? current : rowOfKind(KindCash);
    if (cash >= 0)
        m_rows[size_t(cash)].SK = header("YJS");
}

// Call it before the dialog is shown: showEvent() reads both values to enable the points button
// and evaluate the promotion. Points given for a non-member are dropped to 0.
void TFormAssignJE2::setMember(bool member, double points)
{
    m_member = member;
    m_points = member ? points : 0;
}

// Settles what depends on data supplied after construction. Paying with points needs a balance, a
// positive rate and a positive YJS; if one is lacking, a counter sale shows the button but leaves
// it disabled.
void TFormAssignJE2::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_audited) {
        m_panel->hide();
        return;
    }
    QString text;
    if (m_points > 0) {
        text = QStringLiteral("剩余积分：") + core::roundChecked(m_points, 4).text;
        if (m_ctx.pointsPerCashUnit > 0 && m_yjs > 0) {
            m_exchange->setEnabled(true);
            m_exchange->show();
        }
    }
    if (m_options) {
        m_exchange->show();
        m_ali->show();
        m_wx->show();
        m_voucher->show();
        // Change and kept amount are hidden, not removed, so the ticket number remains the last
        // column and the indexes used elsewhere still hold.
        m_grid->setColumnHidden(3, true);
        m_grid->setColumnHidden(4, true);
        m_footer->hide();
        m_large->show();
        if (m_options->enabled) {
            // Evaluated here because membership arrives through setMember(). The result also
            // governs later checks on typed amounts, ticket numbers and coupons.
            m_promo = EvaluatePromotion(*m_options, header("ZJE"), m_member);
            m_voucher->setEnabled(m_promo.voucherButton);
            text += m_promo.panelText;
        }
    }
    m_panel->setText(text.isEmpty() ? QStringLiteral("无提示信息") : text);
    // Every column of the rows in view beside the figures.
    m_grid->setMinimumWidth(m_grid->horizontalHeader()->length() + m_grid->verticalScrollBar()->sizeHint().width()
                            + 2 * m_grid->frameWidth());
    // The controls shown above were hidden when the size was first taken.
    layout()->activate();
    // Only ever grows the window, so a size already larger than the hint is kept.
    resize(size().expandedTo(sizeHint()));
}

void TFormAssignJE2::fillFooters()
{
    setFooter(0, 1, QStringLiteral("合计"));
    setFooter(1, 1, QStringLiteral("欠款"));
    setFooter(0, 2, footerNumber(header("SK")));
    setFooter(0, 3, footerNumber(header("ZL")));
    setFooter(0, 4, footerNumber(header("XJS")));
    setFooter(1, 4, footerNumber(header("WJS")));
    const double shownFigures[] = {m_yjs, header("SK"), header("WJS"), header("ZL")};
    // Adding 0.0 turns a negative zero into plain zero, which would otherwise print as "-0.00".
    for (size_t i = 0; i < m_figures.size(); ++i)
        m_figures[i]->setText(QString::number(core::roundChecked(shownFigures[i], 2).value + 0.0, 'f', 2));
}

// Only the keypad asterisk jumps to the amount column, choosing the first row if none is current.
// The one on the main keys falls through and can still be typed into a cell.
bool TFormAssignJE2::handleKey(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Asterisk && (e->modifiers() & Qt::KeypadModifier)) {
        m_grid->setFocus();
        m_grid->setCurrentCell(std::max(m_grid->currentRow(), 0), 2);
        return true;
    }
    return AssignJEBase::handleKey(e);
}

// Once nothing is left open, Enter in the amount column goes to the OK button instead of the next
// row. Rounding to cents matters, since sums of doubles such as 0.1 + 0.2 miss 0.3 by a tiny
// amount.
void TFormAssignJE2::enterInGrid()
{
    if (m_grid->currentColumn() == 2 && core::roundChecked(m_yjs - m_totals.kept, 2).value == 0)
        m_ok->setFocus();
    else
        nextRow();
}

void TFormAssignJE2::reject()
{
    const bool abandoned = !m_audited && !m_confirmed;
    AssignJEBase::reject();
    // The customer display follows the header put back.
    if (abandoned && m_display)
        m_display(3, header("SK"));
}

// Gives the first row of that kind or -1, which callers must test before indexing m_rows.
int TFormAssignJE2::rowOfKind(int kind) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].method.LX == kind)
            return int(i);
    return -1;
}

// Keeps the totals in m_totals, where enterInGrid() and confirm() use them. The grid is redrawn
// because points, coupons and barcode payments change m_rows without passing through a cell.
void TFormAssignJE2::recompute()
{
    if (m_audited)
        return;
    m_totals = RecomputeTender(m_rows, m_yjs);
    setHeader("SK", m_totals.tendered);
    setHeader("ZL", m_totals.change);
    setHeader("XJS", m_totals.kept);
    setHeader("EJS", m_totals.kept);
    setHeader("WJS", m_yjs - m_totals.kept);
    fillFooters();
    writeBack();
    refreshGrid();
    if (m_display)
        m_display(3, m_totals.tendered);
}

// Both checks run before the row is touched, so a refused amount leaves it as it was. An accepted
// one replaces whatever was there, including points: DXJF is cleared so that the row no longer
// claims points behind a typed figure.
bool TFormAssignJE2::editAmount(int row, const QString &text)
{
    const core::NumberCheck check = core::checkNumberText(text, 2);
    if (!text.isEmpty() && check != core::NumberCheck::Good) {
        warn(core::numberCheckText(check, QStringLiteral("收款"), text));
        refreshGrid();
        return false;
    }
    const double value = text.isEmpty() ? 0 : text.toDouble();
    SplitRow &r = m_rows[size_t(row)];
    const QString refusal = CheckTender(r, value, m_yjs, m_options.has_value(), m_promo);
    if (!refusal.isEmpty()) {
        warn(refusal);
        refreshGrid();
        return false;
    }
    r.DXJF = 0;
    r.SK = value;
    r.JSJE = value;
    return true;
}

// On refusal the typed text is still in the cell; the recompute() that follows in cellEdited()
// redraws the grid with the old number.
void TFormAssignJE2::editTicket(int row, const QString &text)
{
    const QString refusal = CheckTicketNumber(m_rows[size_t(row)], m_promo);
    if (!refusal.isEmpty()) {
        warn(refusal);
        return;
    }
    m_rows[size_t(row)].PH = text;
}

void TFormAssignJE2::reset()
{
    // A barcode payment taken stays on its row.
    std::vector<SplitRow> paid;
    for (const SplitRow &r : m_rows)
        if (r.paidByCode)
            paid.push_back(r);
    m_rows = BuildSplitRows(m_methods);
    for (const SplitRow &p : paid)
        for (SplitRow &r : m_rows)
            if (r.method.BM == p.method.BM)
                r = p;
    refreshGrid();
    recompute();
    m_grid->setFocus();
}

// ExchangePoints() returns a proposal, and use.row is used as an index only once the refusal is
// known to be empty. The row then holds both the points spent and the money they stand for.
void TFormAssignJE2::exchangePoints()
{
    const PointsUse use = ExchangePoints(m_rows, m_yjs, m_points, m_ctx.pointsPerCashUnit);
    if (!use.refusal.isEmpty()) {
        warn(use.refusal);
        return;
    }
    m_rows[size_t(use.row)].DXJF = use.DXJF;
    m_rows[size_t(use.row)].SK = use.SK;
    BLL_2::ShowMsg(this, use.message, QStringLiteral("提示："), ui::Icon::None);
    recompute();
    m_grid->setFocus();
}

// Looks the coupon up and lets TakeCoupon() judge it against date and promotion. Without a lookup
// function it is treated like a number that was not found. UseCoupon() is not called by this
// dialog, so taking a coupon here does not itself set ZT in the database.
void TFormAssignJE2::takeCoupon()
{
    const int row = rowOfKind(KindCoupon);
    if (row < 0) {
        warn(QStringLiteral("没有找到与[代金券]相对应的结算方式！"));
        return;
    }
    QString number;
    if (!ui::dialogs().inputText(this, QStringLiteral("代金券输入"), QStringLiteral("请输入代金券编号："), false, number))
        return;
    number = number.trimmed();
    const std::optional<CouponInfo> info = m_ctx.findCoupon ? m_ctx.findCoupon(number) : std::nullopt;
    const QString refusal = TakeCoupon(m_rows[size_t(row)], number, info, m_ctx.serverDate, m_promo.allowed);
    if (!refusal.isEmpty()) {
        warn(refusal);
        return;
    }
    recompute();
    m_grid->setFocus();
}

// Charges the whole open amount by barcode: with YJS 100 and 30 in cash, 70 is requested. The
// checks that can refuse come before the code is asked for, so no charge is sent for a bill that
// has no matching row or nothing owed.
void TFormAssignJE2::pay(PayService service)
{
    const QString name = ServiceName(service);
    const int row = rowOfKind(ServiceKind(service));
    if (row < 0) {
        warn(QStringLiteral("没有找到与[%1]相对应的结算方式！").arg(name));
        return;
    }
    const QString tradeNo = m_header.value(0, QStringLiteral("ID")).toString();
    // A positive amount on the service's row blocks another charge, whether it came from an
    // earlier payment or was typed in.
    if (m_rows[size_t(row)].SK > 0) {
        warn(QStringLiteral("已支付成功，不能重复支付！"));
        return;
    }
    if (core::roundChecked(header("WJS"), 2).value <= 0) {
        warn(QStringLiteral("没有[欠款]，不需要[%1]！").arg(name));
        return;
    }
    const PaymentProgram program(PaymentProgram::folderUnder(m_ctx.programFolder));
    const QString refusal = program.checkReady(service, tradeNo);
    if (!refusal.isEmpty()) {
        warn(refusal);
        return;
    }
    QString code;
    if (!ui::dialogs().inputText(this, name, QStringLiteral("请输入付款码："), false, code))
        return;
    PaymentRequest request;
    request.tradeNo = tradeNo;
    request.authCode = code.trimmed();
    request.amount = header("WJS");
    request.summary = m_header.value(0, QStringLiteral("ZY")).toString();
    request.operatorCode = m_ctx.operatorCode;
    request.storeCode = m_header.value(0, QStringLiteral("BMBM")).toString();
    const PaymentOutcome out = program.charge(service, request);
    // The row changes only after a successful charge and takes the amount requested. paidByCode
    // makes reset() and reject() keep it, because that money has already been collected.
    if (out.paid()) {
        SplitRow &r = m_rows[size_t(row)];
        r.SK = request.amount;
        r.DXJF = 0;
        r.paidByCode = true;
        recompute();
    }
    BLL_2::ShowMsg(this, out.message);
    if (out.paid())
        m_ok->setFocus();
    else
        m_grid->setFocus();
}

// Uses the totals from the last recompute(). The refund check applies only to counter sales, and
// only if the first check passed; the first refusal is the one shown. Counter sales also update
// the header's payment method.
void TFormAssignJE2::confirm()
{
    if (m_audited) {
        done(1);
        return;
    }
    QString refusal = CheckSalesOk(m_yjs, m_totals.nonCash);
    if (refusal.isEmpty() && m_options)
        refusal = CheckCounterRefund(m_yjs, m_totals);
    if (!refusal.isEmpty()) {
        warn(refusal);
        return;
    }
    finish(true, m_options.has_value());
}

} // namespace business
