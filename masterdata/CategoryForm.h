// TFormZL_SPLB "商品类别": the direct sub-categories of the selected node,
// edited in a grid and saved in one unit of work; pushes of commission and
// points rule down to the goods of a category.
#pragma once

#include <QWidget>
#include <memory>

class QTreeWidget;

namespace db {
class Connection;
class Dataset;
} // namespace db
namespace ui {
class DataGrid;
}

namespace masterdata {

// The first row that may not be saved under `parent` and its message, or -1.
struct CategoryProblem {
    int row = -1;
    QString message;
};
CategoryProblem checkCategoryRows(const db::Dataset &rows, const QString &parent);
// Pushes the non-empty commission rates and points rule of every row to the
// goods filed under it, all in one unit of work.
void pushCategoryRules(db::Connection &c, const db::Dataset &rows);

class TFormZL_SPLB : public QWidget {
    Q_OBJECT
public:
    explicit TFormZL_SPLB(QWidget *parent = nullptr);
    ~TFormZL_SPLB() override;

    db::Dataset &rows() { return *m_rows; }
    void selectParent(const QString &parent, int level);
    bool insertRow();
    bool deleteRow();
    bool save();
    void pushToGoods();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    std::unique_ptr<db::Dataset> m_rows;
    QTreeWidget *m_tree = nullptr;
    ui::DataGrid *m_grid = nullptr;
    QString m_parent = QStringLiteral("*");
    int m_level = 0;
};

} // namespace masterdata
