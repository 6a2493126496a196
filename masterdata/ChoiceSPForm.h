// The goods pickers: TFormChoiceSP (the goods list by category, editable,
// one or several goods), TFormChoiceSP_KC (goods with their stock in one
// department, read-only) and TFormShowSP (the rows a typed code matched).
// The chosen codes go back in the caller's list, in the order ticked.
#pragma once

#include "core/BLL_1.h"
#include "platform/ui/DataGrid.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPushButton;

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace masterdata {

class GoodsList;

// What the two list pickers share: the list, the tick column, 全选/全撤,
// 选中 and the keys.
class GoodsPickerDialog : public QDialog {
    Q_OBJECT
public:
    GoodsList &list() { return *m_list; }
    // 选中: the ticked codes, or the current row's; true when closed with OK.
    bool choose();
    // A click on the tick column (multiple choice only).
    void toggle(int row);
    void tickAll();
    void untickAll();
    // 库存分布: the current row's goods item in every department.
    void showStockDistribution();
    const QStringList &chosen() const { return m_chosen; }
    bool singleChoice() const { return m_single; }

protected:
    GoodsPickerDialog(QStringList &parameters, const QString &name, QWidget *parent);
    // Builds the window around the list (after the subclass made it).
    void build(GoodsList *list, int pageSize, QWidget *tools);
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    // The tick column: "T" for a code in the chosen list.
    static void addTickColumn(std::vector<ui::DataGridColumn> &columns, const QStringList *chosen);

    QStringList &m_out;
    QStringList m_chosen;
    bool m_single = false;
    GoodsList *m_list = nullptr;
    QPushButton *m_all = nullptr, *m_none = nullptr;
};

class TFormChoiceSP : public GoodsPickerDialog {
    Q_OBJECT
public:
    // Reads the parameters (supplier or "@@AddNewCode@@", "0" for a single
    // choice) and clears the list; on OK it holds the chosen codes.
    TFormChoiceSP(QStringList &parameters, QWidget *parent = nullptr);
    bool save();
};

// The stock statement's parts: the department's stock summed by goods,
// joined inner (only goods with stock) or left (sales orders, negative
// stock allowed: every goods item, SL empty without a stock row).
struct StockSource {
    QString dept;
    QString kind;
    bool allowNegative = false;
};
// A page of the goods with their stock, by goods code.
void openStockPage(db::Connection &c, db::Dataset &goods, const StockSource &source, const BLL_1::Condition &condition,
                   int &recordCount, int &pageCount, int page, int pageSize);

class TFormChoiceSP_KC : public GoodsPickerDialog {
    Q_OBJECT
public:
    // Parameters: department, price column ("PFJ", "LSJ", "HYJ"; "CBJJ" is
    // "LSJ"; blank hides all three), the caller's kind, "0" for a single choice.
    TFormChoiceSP_KC(QStringList &parameters, QWidget *parent = nullptr);
    const QString &priceColumn() const { return m_price; }

private:
    StockSource m_source;
    QString m_price;
};

// The matches of a typed code: Enter, double click, "+" or 选中 picks one.
class TFormShowSP : public QDialog {
    Q_OBJECT
public:
    TFormShowSP(db::Dataset &goods, const QString &priceColumns, QWidget *parent = nullptr);
    int chosenRow() const { return m_row; }
    void choose();
    ui::DataGrid *grid() const { return m_grid; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    db::Dataset &m_goods;
    ui::DataGrid *m_grid = nullptr;
    int m_row = -1;
};

void installGoodsPickers();

} // namespace masterdata
