// The data grid of every list and document window: a table view over a
// dataset model with two-level titles ("销售出库|数量" puts 数量 under a
// shared 销售出库 cell), a footer row with sums and a record count, frozen
// leading columns, and per-column number formats, tags and title colours
// that the layout routines work with.
#pragma once

#include "platform/db/DatasetModel.h"

#include <QColor>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ui {

// Text: a footer the owner gives (setFooterText), such as sums of products.
enum class FooterKind { None, Sum, Count, Text };

struct DataGridColumn {
    db::GridColumn column;  // field, title, read-only, format
    int tag = 0;            // 1: never offered in the column setup
    QColor titleColor;      // blue marks an editable column
    int decimals = -1;      // >= 0: a number shown with that many places
    bool date = false;      // shown "yyyy-MM-dd"
    FooterKind footer = FooterKind::None;
    QString footerText;     // a Text footer's words until the owner sets others ("合  计")
    bool visible = true;
    int width = 0;          // 0 keeps the view's default
};

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // The grid's columns over the dataset; the model is owned by the grid.
    void setDataset(db::Dataset &ds, std::vector<DataGridColumn> columns);
    db::DatasetModel *datasetModel() const { return m_model.get(); }
    db::Dataset *dataset() const;

    int columnCountShown() const { return int(m_columns.size()); }
    const DataGridColumn &gridColumn(int i) const { return m_columns.at(std::size_t(i)); }
    // Field name of a column, "" outside.
    QString fieldName(int i) const;
    int columnOfField(const QString &field) const;

    // Batched column changes: call applyColumns() once after changing many.
    DataGridColumn &editColumn(int i) { return m_columns.at(std::size_t(i)); }
    void applyColumns();

    void setColumnTitle(int i, const QString &title);
    void setColumnShown(int i, bool shown);
    void setColumnReadOnly(int i, bool readOnly);

    void setFrozenColumns(int n);
    int frozenColumns() const { return m_frozen; }

    // Footer row: shown when any column has a footer.
    void setFooterVisible(bool on);
    bool footerVisible() const { return m_footerOn; }
    // The text a column's footer shows now.
    QString footerText(int column) const;
    // Sums and counts are kept up to date; this recomputes them at once.
    void refreshFooters();
    // Where a column's footer cell stands in the footer row: its left edge
    // and width (0: not shown). Frozen columns keep their place from the
    // left edge; the others move with the scrolled rows.
    std::pair<int, int> footerCellSpan(int column) const;
    // The width the frozen columns cover at the left (0 without any).
    int frozenWidth() const;
    // The footer of a column of kind Text, by field.
    void setFooterText(const QString &field, const QString &text);
    // The dataset rows the sums take (all when empty): a stocktake sums
    // its selected lines only.
    std::function<bool(int row)> footerRows;
    // Text colour of a dataset row (a row drawn red); invalid keeps the default.
    std::function<QColor(int row)> rowColor;

    // The title-click sort: a column sorted ascending turns descending, any
    // other sorts ascending, on the rows already fetched. Refused (false)
    // while a cell is being edited or for a column without a dataset field.
    bool sortByColumn(int column);
    int sortedColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // The dataset row shown at a view row (they differ once sorted).
    int datasetRow(int viewRow) const;
    int viewRow(int datasetRow) const;

    // Text of a value as the column shows it.
    QString displayText(int column, const QVariant &v) const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class Footer;
    class Header;
    void scheduleFooters();
    void layoutFooter();
    void layoutFrozen();
    void syncFrozen();

    std::unique_ptr<db::DatasetModel> m_model;
    QSortFilterProxyModel *m_sorter = nullptr;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<DataGridColumn> m_columns;
    std::vector<QString> m_footerTexts;
    std::map<QString, QString> m_givenFooters;
    Footer *m_footer = nullptr;
    QTableView *m_frozenView = nullptr;
    int m_frozen = 0;
    bool m_footerOn = false;
    bool m_footerPending = false;
};

// Two-line header cells: a title "A|B" draws A over every adjacent column
// whose title starts with the same "A|", and B in the lower half.
class TwoLevelHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TwoLevelHeader(DataGrid *grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    DataGrid *m_grid;
};

} // namespace ui
