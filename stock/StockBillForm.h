// The window half the goods documents of the stock side share: the header
// row with department, handler, maker and auditor and the note; the goods
// entry by picked code, by a code typed into the goods-code cell and by the
// barcode field (with the add-up box), the match list and the pickers; and
// the focus keys of an unaudited bill. A kind gives the goods search and
// what a found goods item writes onto its line.
#pragma once

#include "business/DocumentForm.h"
#include "business/DocumentGoods.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <memory>

namespace ui {
class CellEditors;
}

namespace stock {

// The enabled goods categories indented by level, "全部" (code "%") first
// and chosen.
void fillCategoryBox(db::Connection &c, QComboBox &box);
// The session a window works in: the given one, else the data module's
// (kept in `owned`).
business::DocumentSession *sessionOrDataModule(business::DocumentSession *given,
                                               std::unique_ptr<business::DocumentSession> &owned);
// A tool button at the end of a bar.
QToolButton *addToolButton(QWidget *parent, QHBoxLayout *bar, const char *name, const QString &text);
// The grid's column titles by field, for printing and exporting its rows.
QHash<QString, QString> columnTitles(const ui::DataGrid &grid);

class StockBillForm : public business::TFormDocument {
public:
    // deptHeader: the header row with one department (BMBM) and handler;
    // kinds with other header fields build their own.
    StockBillForm(business::DocumentSession *session, const ServiceMaker &make, QWidget *parent, bool deptHeader = true);

    QComboBox *DBLookupComboboxEh_BM = nullptr, *DBLookupComboboxEh_JBR = nullptr;
    QLineEdit *DBEdit_BZ = nullptr;
    QLabel *Label_BMMC = nullptr, *Label_ZDR = nullptr, *Label_SHR = nullptr;
    QLabel *DBEdit_SPMC = nullptr;          // the current line's goods name beside the barcode field
    QCheckBox *CheckBox_AddUp = nullptr;    // 相同商品自动累加 (kinds that offer it)
    ui::CellEditors *cellEditors() const { return m_cells; }

    // Goods entry: mode 1 a code picked in a picker (exact), 2 text typed
    // into the goods-code cell, 3 text from the barcode field. False when
    // no goods went onto a line.
    bool AddGoods(const QString &text, int mode);
    // The goods picker of the goods-code cell (its button, hot key 402).
    void chooseGoodsClick();

    int currentLine() const;
    void setCurrentLine(int row, const QString &field = QStringLiteral("SPBM"));

protected:
    // Called by the kind's constructor once its own controls exist.
    void finishStockSetup(const std::vector<ui::DataGridColumn> &columns);

    // ---- The kind's part ----
    virtual business::GoodsSearch goodsSearch(const QString &text, business::GoodsEntry mode) = 0;
    // The found goods row onto the line (the recalculation is the kind's).
    virtual void fillGoodsLine(int row, const db::Dataset &goods, int goodsRow) = 0;
    // The price columns the match list shows.
    virtual QString matchPriceColumns() const { return {}; }
    // The department a goods entry needs first ("部门"), empty when none.
    virtual QString goodsDepartmentCaption() const { return {}; }
    virtual QWidget *goodsDepartmentBox() const { return DBLookupComboboxEh_BM; }
    // The picker: the stock picker's parameter list, or an empty optional
    // for the plain goods picker.
    virtual std::optional<QStringList> stockPickerParameters() { return std::nullopt; }
    // A line field the operator changed (after the grid stored it).
    virtual void lineFieldChanged(int /*row*/, const QString & /*field*/) {}
    // The header department was chosen on an unaudited bill (BMBM, BMMC set,
    // the handler emptied and the staff list reloaded).
    virtual void departmentChosen() {}

    void lineEdited(int row, const QString &field) override;
    bool addScannedGoods(const QString &text) override { return AddGoods(text, 3); }
    void afterOpen() override;
    void setButtonsAndEditors() override;
    bool kindHotKey(int action) override;
    void RecalcTotals() override;

    // Shows the header of the open bill in the header row's editors.
    void showDeptHeader();
    // Puts a combo box, its label and its name label into a row (tag 9).
    QComboBox *codeBox(QHBoxLayout *row, const char *name, const QString &caption, QLabel **nameLabel = nullptr);
    QLabel *infoLabel(QHBoxLayout *row, const QString &caption, const char *name);

    // The handler chosen in DBLookupComboboxEh_JBR onto the header.
    void handlerChosen();

private:
    void deptChosen();
    void backToCell(int row);

    bool m_deptHeader;
    ui::CellEditors *m_cells = nullptr;
};

} // namespace stock
