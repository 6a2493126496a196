// TFormSearchSP "搜索商品": finds a goods item by code, barcode or initials
// and moves through the document's lines that carry it; in the stocktake
// mode the counted quantity of the found line is typed at once.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace db {
class Dataset;
}

namespace masterdata {

class TFormSearchSP : public QDialog {
    Q_OBJECT
public:
    // mode 1: stocktake; row: the document's current line (-1 none).
    TFormSearchSP(int mode, db::Dataset &lines, int row, QWidget *parent = nullptr);

    QLineEdit *goodsText() const { return m_text; }
    QLineEdit *countedQuantity() const { return m_qty; }
    QPushButton *searchButton() const { return m_search; }
    QString shownName() const;
    // The line found last, or the row given (-1 none).
    int currentRow() const { return m_row; }

    // Leaving the goods text: the goods item it names, chosen among several.
    void lookUp();
    // The pick button: the goods picker for one goods item.
    void pick();
    // 从开始处搜索 / 搜索下一处: true when a line was found.
    bool search();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void setGoods(const QString &code, const QString &name);
    void bindQuantity();

    int m_mode;
    db::Dataset &m_lines;
    int m_row;
    int m_bound = -1;
    bool m_restart = true;
    QLineEdit *m_text = nullptr;
    QLabel *m_name = nullptr;
    QLineEdit *m_qty = nullptr;
    QPushButton *m_search = nullptr;
};

void installGoodsSearch();

} // namespace masterdata
