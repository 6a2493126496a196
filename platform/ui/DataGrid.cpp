/*
 * Shows a dataset in a table view and keeps three things beside the cells in step with it: a
 * two-level header, a painted footer row and an overlay view that holds the leading columns still.
 * Column descriptions live in m_columns; applyColumns pushes them into the model and the view,
 * then refreshes the footers and lays out the overlay. Dataset signals lead through
 * scheduleFooters to refreshFooters, which fills the texts that the footer widget reads back while
 * painting. Sorting puts a proxy between model and views, so view rows and dataset rows must be
 * converted from then on. The grid and the overlay have to share one model and one selection
 * model, and code that swaps the model must hand both over again.
 */
#include "DataGrid.h"

#include "platform/db/KeysetPager.h"

#include "CellEditors.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

namespace ui {

namespace {

// The part before the first bar: "A|B" gives "A". A title without a bar gives an empty string,
// which paintSection takes to mean a cell of full height.
QString topOf(const QString &title)
{
    const int bar = int(title.indexOf(QLatin1Char('|')));
    return bar < 0 ? QString() : title.left(bar);
}

// Splits at the same first bar as topOf, so "A|B|C" gives "B|C" here, and a title without a bar
// comes back whole.
QString bottomOf(const QString &title)
{
    const int bar = int(title.indexOf(QLatin1Char('|')));
    return bar < 0 ? title : title.mid(bar + 1);
}

} // namespace

// The footer row under the rows, cell by cell under the columns.
class DataGrid::Footer : public QWidget {
public:
    // The footer is a child of the grid itself and not of its viewport, so it doesn't scroll with
    // the rows. It holds no texts or positions of its own and asks the grid for both on each
    // paint.
    explicit Footer(DataGrid *grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("footer"));
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, p.color(QPalette::Button));
        setPalette(p);
        setFont(QFont(QStringLiteral("宋体"), 9));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Mid));
        const int fixedWidth = m_grid->frozenWidth();
        for (int i = 0; i < m_grid->columnCountShown(); ++i) {
            const auto [left, width] = m_grid->footerCellSpan(i);
            // Hidden columns report a width of 0.
            if (width <= 0)
                continue;
            const QRect cell(left, 0, width, height());
            // The clip and pen set for one cell must not reach the next, hence a save and restore
            // around each.
            p.save();
            // A scrolled column passes under the frozen ones, as its cells do.
            if (i >= m_grid->frozenColumns() && fixedWidth > 0)
                p.setClipRect(QRect(fixedWidth, 0, this->width() - fixedWidth, height()));
            // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so
            // the cell is shrunk to keep its right and bottom lines inside.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            if (const QString t = m_grid->footerText(i); !t.isEmpty()) {
                p.setPen(palette().color(QPalette::ButtonText));
                const FooterKind kind = m_grid->gridColumn(i).footer;
                // Sums stand at the right. A Text footer does so only if it reads as a number:
                // "12.50" goes right, words go left. Counts carry words and stay left.
                bool number = kind == FooterKind::Sum;
                if (kind == FooterKind::Text)
                    t.toDouble(&number);
                p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft), t);
            }
            p.restore();
        }
    }

private:
    DataGrid *m_grid;
};

TwoLevelHeader::TwoLevelHeader(DataGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

// One column with a bar in its title makes the whole header two lines high, even if that column is
// hidden. With a font height of 14 a line is 20, so the header becomes 20 or 40.
QSize TwoLevelHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    const int line = fontMetrics().height() + 6;
    bool twoLevel = false;
    for (int i = 0; i < m_grid->columnCountShown(); ++i)
        twoLevel = twoLevel || m_grid->gridColumn(i).column.title.contains(QLatin1Char('|'));
    s.setHeight(twoLevel ? 2 * line : line);
    return s;
}

// Each section paints only its own slice of a shared upper cell. It works out the full span of the
// group, centres the upper title in that span and lets the clip cut off what lies outside, so the
// slices of neighbouring sections join into one text.
void TwoLevelHeader::paintSection(QPainter *painter, const QRect &rect, int section) const
{
    if (section < 0 || section >= m_grid->columnCountShown())
        return;
    const DataGridColumn &gc = m_grid->gridColumn(section);
    const QString title = gc.column.title;
    const QString top = topOf(title);
    painter->save();
    painter->setClipRect(rect);
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    const QColor textColor = gc.titleColor.isValid() ? gc.titleColor : palette().color(QPalette::ButtonText);
    QRect lower = rect;
    if (!top.isEmpty()) {
        // The shared upper cell spans the neighbours with the same upper title.
        int first = visualIndex(section), last = first;
        while (first > 0 && topOf(m_grid->gridColumn(logicalIndex(first - 1)).column.title) == top)
            --first;
        while (last + 1 < count() && topOf(m_grid->gridColumn(logicalIndex(last + 1)).column.title) == top)
            ++last;
        // Widen the span by the visible neighbours only. With widths 60, 80 and 40 and the middle
        // section at 100 to 179, left becomes 40 and right 219, which is 180 pixels, the sum of
        // the three.
        int left = rect.left(), right = rect.right();
        for (int v = visualIndex(section) - 1; v >= first; --v)
            if (!isSectionHidden(logicalIndex(v)))
                left -= sectionSize(logicalIndex(v));
        for (int v = visualIndex(section) + 1; v <= last; ++v)
            if (!isSectionHidden(logicalIndex(v)))
                right += sectionSize(logicalIndex(v));
        const QRect upper(QPoint(left, rect.top()), QPoint(right, rect.top() + rect.height() / 2 - 1));
        lower.setTop(upper.bottom() + 1);
        painter->drawLine(rect.left(), upper.bottom(), rect.right(), upper.bottom());
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(upper, Qt::AlignCenter, top);
        painter->setPen(palette().color(QPalette::Mid));
        // The group's last section draws its right border at full height. The others start it
        // below the upper cell, so no line cuts through the shared title.
        if (visualIndex(section) == last)
            painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        else
            painter->drawLine(rect.right(), lower.top(), rect.right(), rect.bottom());
    } else {
        painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    }
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter->setPen(textColor);
    // Columns with a set number of decimals have their titles at the right, the rest are centred.
    // The title colour applies to this lower text and not to the shared upper one.
    const Qt::Alignment align = gc.decimals >= 0 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter;
    painter->drawText(lower.adjusted(3, 0, -3, 0), align, bottomOf(title));
    painter->restore();
}

DataGrid::DataGrid(QWidget *parent) : QTableView(parent)
{
    // The header keeps a pointer to the grid and reads the column descriptions from it when it
    // measures and paints.
    setHorizontalHeader(new TwoLevelHeader(this));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    m_footer = new Footer(this);
    m_footer->hide();
    // Typed input is held to the columns from the start (a window may put
    // editors of its own in its place, which do the same for plain cells).
    new CellEditors(this);
    // A new column width moves the footer cells and may change the width of the frozen part.
    // layoutFrozen sets widths on the overlay and not on this view, so it doesn't set off this
    // signal again.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        m_footer->update();
        layoutFrozen();
    });
}

DataGrid::~DataGrid() = default;

db::Dataset *DataGrid::dataset() const
{
    return m_model ? &m_model->dataset() : nullptr;
}

// Replaces model, columns and sort state together. The dataset is held by reference and must
// outlive its use here, while the model made for it belongs to the grid.
void DataGrid::setDataset(db::Dataset &ds, std::vector<DataGridColumn> columns)
{
    auto model = std::make_unique<db::DatasetModel>(ds);
    // rowColor is looked up at each call, so the owner may set or change it after this point. An
    // invalid colour becomes an empty variant, which leaves the default text colour.
    model->rowTextColor = [this](int row) {
        const QColor c = rowColor ? rowColor(row) : QColor();
        return c.isValid() ? QVariant(c) : QVariant();
    };
    m_columns = std::move(columns);
    // The sorter belongs to the old model, so it goes first and the new dataset starts unsorted.
    delete m_sorter;
    m_sorter = nullptr;
    m_sortColumn = -1;
    QTableView::setModel(model.get());
    if (m_frozenView) {
        m_frozenView->setModel(model.get());
        // Setting a model gives the view a new selection model, so the overlay must be handed that
        // one or the two would select rows separately.
        m_frozenView->setSelectionModel(selectionModel());
    }
    // This assignment destroys the previous model. It comes after both views have moved to the new
    // one, so neither is left showing a deleted model.
    m_model = std::move(model);
    connect(&ds, &db::Dataset::reset, this, &DataGrid::scheduleFooters);
    connect(&ds, &db::Dataset::rowInserted, this, &DataGrid::scheduleFooters);
    connect(&ds, &db::Dataset::rowsAppended, this, &DataGrid::scheduleFooters);
    connect(&ds, &db::Dataset::rowRemoved, this, &DataGrid::scheduleFooters);
    connect(&ds, &db::Dataset::valueChanged, this, &DataGrid::scheduleFooters);
    applyColumns();
}

QString DataGrid::fieldName(int i) const
{
    return i >= 0 && i < columnCountShown() ? m_columns[std::size_t(i)].column.field : QString();
}

// Field names are compared without regard to case. The first match wins, and -1 means no column
// has the field.
int DataGrid::columnOfField(const QString &field) const
{
    for (int i = 0; i < columnCountShown(); ++i)
        if (m_columns[std::size_t(i)].column.field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Null gives an empty text. With decimals set to 2, 3.14159 becomes "3.14", and a value that isn't
// a number keeps its own text. Decimals are tested before date, so a column with both is treated
// as a number. An index outside the columns throws.
QString DataGrid::displayText(int column, const QVariant &v) const
{
    const DataGridColumn &gc = m_columns.at(std::size_t(column));
    if (v.isNull() || !v.isValid())
        return {};
    if (gc.decimals >= 0) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QString::number(d, 'f', gc.decimals) : v.toString();
    }
    if (gc.date) {
        const QString t = v.toString();
        // Ten characters hold the day part: "2024-03-05T10:20:00" becomes "2024-03-05".
        return t.left(10);
    }
    return v.toString();
}

// Pushes all of m_columns into the model and the view. The setters for title and read-only state
// end here, as does the first sort, and a caller of editColumn must call it for the change to
// show.
void DataGrid::applyColumns()
{
    if (!m_model)
        return;
    setUpdatesEnabled(false);
    std::vector<db::GridColumn> cols;
    cols.reserve(m_columns.size());
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        db::GridColumn c = m_columns[i].column;
        // A column's own format wins over decimals and date. The formatter is put in a copy and
        // m_columns stays as described; it captures the index and not the settings, so it reads
        // the current decimals on every call.
        if (!c.format && (m_columns[i].decimals >= 0 || m_columns[i].date))
            c.format = [this, i](const QVariant &v) { return displayText(int(i), v); };
        cols.push_back(std::move(c));
    }
    m_model->setColumns(std::move(cols));
    for (int i = 0; i < columnCountShown(); ++i) {
        const DataGridColumn &gc = m_columns[std::size_t(i)];
        setColumnHidden(i, !gc.visible);
        // A width of 0 leaves the view's present width alone.
        if (gc.width > 0)
            setColumnWidth(i, gc.width);
    }
    bool anyFooter = false;
    for (const DataGridColumn &gc : m_columns)
        anyFooter = anyFooter || gc.footer != FooterKind::None;
    // Worked out afresh on each run, so a choice made through setFooterVisible lasts until the
    // next applyColumns.
    m_footerOn = anyFooter;
    horizontalHeader()->updateGeometry();
    refreshFooters();
    updateGeometries();
    layoutFrozen();
    setUpdatesEnabled(true);
}

void DataGrid::setColumnTitle(int i, const QString &title)
{
    m_columns.at(std::size_t(i)).column.title = title;
    applyColumns();
}

void DataGrid::setColumnShown(int i, bool shown)
{
    m_columns.at(std::size_t(i)).visible = shown;
    setColumnHidden(i, !shown);
    // Columns past the frozen ones stay hidden in the overlay whatever their state in the grid,
    // otherwise they would appear twice.
    if (m_frozenView && i >= m_frozen)
        m_frozenView->setColumnHidden(i, true);
}

void DataGrid::setColumnReadOnly(int i, bool readOnly)
{
    // An unchanged flag returns early, as applyColumns rebuilds the columns and footers each time.
    if (m_columns.at(std::size_t(i)).column.readOnly == readOnly)
        return;
    m_columns.at(std::size_t(i)).column.readOnly = readOnly;
    applyColumns();
}

void DataGrid::setFooterVisible(bool on)
{
    m_footerOn = on;
    updateGeometries();
}

QString DataGrid::footerText(int column) const
{
    return column >= 0 && std::size_t(column) < m_footerTexts.size() ? m_footerTexts[std::size_t(column)] : QString();
}

// Gives the left edge and width of a footer cell. Scrolling columns take the header's scrolled
// position. For frozen ones the visible widths before them are added up: with two frozen columns
// of 50 and 70, the second is at 50 with width 70 however far the rows are scrolled.
std::pair<int, int> DataGrid::footerCellSpan(int column) const
{
    const QHeaderView *h = horizontalHeader();
    const int n = columnCountShown();
    const bool shown = column >= 0 && column < n && !h->isSectionHidden(column);
    if (!m_frozenView || column >= m_frozen)
        return {h->sectionViewportPosition(column), shown ? h->sectionSize(column) : 0};
    // The frozen columns stand still from the left edge.
    int left = 0;
    for (int i = 0; i < column && i < n; ++i)
        if (!h->isSectionHidden(i))
            left += h->sectionSize(i);
    return {left, shown ? h->sectionSize(column) : 0};
}

int DataGrid::frozenWidth() const
{
    int width = 0;
    for (int i = 0; i < m_frozen && i < columnCountShown(); ++i)
        if (!isColumnHidden(i))
            width += columnWidth(i);
    return m_frozenView ? width : 0;
}

// Texts are kept by field name, matched exactly including case. They outlast applyColumns and
// setDataset, since neither clears them, and show only in columns whose footer kind is Text.
void DataGrid::setFooterText(const QString &field, const QString &text)
{
    m_givenFooters[field] = text;
    refreshFooters();
}

// Gathers a burst of dataset signals into one recalculation. The first sets the pending flag and a
// zero timer; the rest return at once until the event loop runs the refresh, so 500 changes in one
// go cost one pass over the rows.
void DataGrid::scheduleFooters()
{
    if (m_footerPending || !m_footerOn)
        return;
    m_footerPending = true;
    QTimer::singleShot(0, this, [this] { refreshFooters(); });
}

void DataGrid::refreshFooters()
{
    // Cleared first, so a change that comes after this refresh can schedule another.
    m_footerPending = false;
    m_footerTexts.assign(m_columns.size(), QString());
    db::Dataset *ds = dataset();
    if (!ds || !m_footerOn) {
        m_footer->update();
        return;
    }
    const db::KeysetPager *pager = ds->pager();
    // A row filter needs the values of single rows, so with footerRows set the pager's totals
    // aren't used and the fetched rows are added up.
    const bool paged = pager && pager->isOpen() && !footerRows;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const DataGridColumn &gc = m_columns[i];
        if (gc.footer == FooterKind::Text) {
            const auto it = m_givenFooters.find(gc.column.field);
            m_footerTexts[i] = it != m_givenFooters.end() ? it->second : gc.footerText;
        } else if (gc.footer == FooterKind::Count) {
            // An open pager gives the count of the whole result. Otherwise it is the dataset's row
            // count, which footerRows does not narrow.
            m_footerTexts[i] = QStringLiteral("合计(记录:%1)").arg(paged ? pager->totalCount() : ds->rowCount());
        } else if (gc.footer == FooterKind::Sum) {
            const int f = ds->columnIndex(gc.column.field);
            if (f < 0)
                continue;
            if (paged) {
                // The whole result's sum as the database gave it, not that of the rows fetched.
                if (pager->summed(gc.column.field))
                    m_footerTexts[i] = QString::number(pager->total(gc.column.field), 'f', gc.decimals >= 0 ? gc.decimals : 2);
                continue;
            }
            // Adds up dataset rows and not view rows, so sorting has no effect on it. Without
            // decimals set on the column, two places are shown.
            double sum = 0;
            for (int r = 0; r < ds->rowCount(); ++r)
                if (!footerRows || footerRows(r))
                    sum += db::cellNumber(ds->cell(r, f));
            m_footerTexts[i] = QString::number(sum, 'f', gc.decimals >= 0 ? gc.decimals : 2);
        }
    }
    m_footer->update();
}

bool DataGrid::sortByColumn(int column)
{
    db::Dataset *ds = dataset();
    // Sorting would move the row under an open editor, so it is refused during editing.
    if (!ds || state() == QAbstractItemView::EditingState || column < 0 || column >= columnCountShown()
        || ds->columnIndex(fieldName(column)) < 0)
        return false;
    // The proxy is made at the first sort and kept for later ones; until then the views sit
    // directly on the dataset model.
    if (!m_sorter) {
        m_sorter = new QSortFilterProxyModel(this);
        m_sorter->setSortRole(Qt::EditRole);
        m_sorter->setSourceModel(m_model.get());
        QTableView::setModel(m_sorter);
        if (m_frozenView) {
            m_frozenView->setModel(m_sorter);
            m_frozenView->setSelectionModel(selectionModel());
        }
        // The views have changed to another model, so hidden columns and widths are applied again.
        applyColumns();
    }
    // Must be worked out before m_sortColumn changes. Clicking column 3 three times gives
    // ascending, descending, ascending; a click on another column starts at ascending.
    m_sortOrder = m_sortColumn == column && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    m_sorter->sort(column, m_sortOrder);
    horizontalHeader()->setSortIndicator(column, m_sortOrder);
    return true;
}

// Without a sorter the row comes back unchanged and unchecked. With one, a row outside the view
// gives -1.
int DataGrid::datasetRow(int row) const
{
    return m_sorter ? m_sorter->mapToSource(m_sorter->index(row, 0)).row() : row;
}

// The reverse of datasetRow, with the same results for rows outside the range.
int DataGrid::viewRow(int row) const
{
    return m_sorter && m_model ? m_sorter->mapFromSource(m_model->index(row, 0)).row() : row;
}

void DataGrid::resizeEvent(QResizeEvent *e)
{
    QTableView::resizeEvent(e);
    layoutFooter();
    layoutFrozen();
}

// The base call sets the margins for the headers, so the footer's bottom margin is put in after
// it. The margin is written only when it differs, which avoids needless layout work.
void DataGrid::updateGeometries()
{
    QTableView::updateGeometries();
    const int h = m_footerOn ? fontMetrics().height() + 6 : 0;
    const QMargins m = viewportMargins();
    if (m.bottom() != h)
        setViewportMargins(m.left(), m.top(), m.right(), h);
    layoutFooter();
}

void DataGrid::layoutFooter()
{
    // The base class can ask for a layout before the constructor has made the footer.
    if (!m_footer)
        return;
    m_footer->setVisible(m_footerOn);
    if (!m_footerOn)
        return;
    const QRect vp = viewport()->geometry();
    // QRect's bottom is the last row inside the viewport, so one more is the first row of the
    // margin kept for the footer.
    m_footer->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), viewportMargins().bottom());
    m_footer->raise();
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The footer lies outside the scrolled viewport and must be repainted when columns move
    // sideways. Vertical scrolling doesn't change it.
    if (dx != 0)
        m_footer->update();
}

// Lays a second view over the left edge, showing the first n columns of the same model. Zero or
// less removes it.
void DataGrid::setFrozenColumns(int n)
{
    m_frozen = std::max(0, n);
    if (m_frozen == 0) {
        delete m_frozenView;
        m_frozenView = nullptr;
        return;
    }
    if (!m_frozenView) {
        m_frozenView = new QTableView(this);
        auto *header = new TwoLevelHeader(this);
        m_frozenView->setHorizontalHeader(header);
        m_frozenView->verticalHeader()->hide();
        m_frozenView->setFocusPolicy(Qt::NoFocus);
        m_frozenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozenView->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_frozenView->setFrameShape(QFrame::NoFrame);
        m_frozenView->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        // The two scroll bars drive each other. A scroll bar signals only when its value changes,
        // so this settles after one round.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, m_frozenView->verticalScrollBar(), &QScrollBar::setValue);
        connect(m_frozenView->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
        // The frozen columns are cells of this grid: their clicks are its own.
        connect(m_frozenView, &QAbstractItemView::clicked, this, &QAbstractItemView::clicked);
        connect(m_frozenView, &QAbstractItemView::doubleClicked, this, &QAbstractItemView::doubleClicked);
        if (model()) {
            m_frozenView->setModel(model());
            m_frozenView->setSelectionModel(selectionModel());
        }
    }
    syncFrozen();
    layoutFrozen();
    // A child made after its parent is on screen stays hidden until shown.
    m_frozenView->show();
}

// Copies model, selection, hidden state and widths from the grid to the overlay. The grid is the
// source, and only columns below m_frozen that it shows are visible there.
void DataGrid::syncFrozen()
{
    if (!m_frozenView || !m_model)
        return;
    if (m_frozenView->model() != model()) {
        m_frozenView->setModel(model());
        m_frozenView->setSelectionModel(selectionModel());
    }
    for (int i = 0; i < columnCountShown(); ++i) {
        m_frozenView->setColumnHidden(i, i >= m_frozen || isColumnHidden(i));
        m_frozenView->setColumnWidth(i, columnWidth(i));
    }
}

void DataGrid::layoutFrozen()
{
    if (!m_frozenView)
        return;
    syncFrozen();
    const int width = frozenWidth();
    // Both headers need the same height, or the overlay's rows would stand higher or lower than
    // the grid's.
    m_frozenView->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    // The overlay covers header and rows but not the row header. With a row header of 30, a frame
    // of 1, a header of 40 and a viewport of 300, it starts at 31, 1 and is 340 high.
    m_frozenView->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), width,
                              viewport()->height() + horizontalHeader()->height());
}

} // namespace ui
