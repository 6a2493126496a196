// 商品条码打印 without a screen: the in-store EAN-13 barcode, and each
// operator's list of labels (SP_TMDY) filled from stock, from a purchase
// receipt's ticked lines or by hand, given barcodes and saved in one unit.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace db {
class Connection;
class Dataset;
class Rows;
}

namespace queries {

// "20" + the first ten characters of the code padded with zeros + the
// EAN-13 check digit; a code whose first ten characters are not all digits
// is its own barcode.
QString instoreBarcode(const QString &goodsCode);
// The EAN-13 check digit of twelve digits.
int ean13CheckDigit(const QString &twelveDigits);
// A barcode 生成 may rewrite: none yet, or one of our own ("20…").
bool generatedBarcode(const QString &barcode);
// "该条码已被[" name "(" code ")]使用，您确信输入正确吗?"
QString barcodeTakenText(const QString &name, const QString &code);
// "以下商品的条码不能打印：" and one "name(code)：barcode" a line.
QString unprintableText(const QStringList &goods);

class LabelList {
public:
    LabelList(db::Connection &c, QString operatorCode);
    ~LabelList();

    db::Dataset &rows() { return *m_rows; }
    // The operator's saved list in its order.
    void load();
    // Fills the row from the goods item, with the stock of the department
    // (a whole number, at least 1) as the number of labels.
    void fillRow(int row, const QString &goodsCode, const QString &dept);
    int appendRow();
    // One row per goods item with stock in the department (and category),
    // only goods without a barcode or with one of ours when limited.
    int appendFromStock(const QString &dept, const QString &category, bool limited);
    // The ticked lines of a purchase receipt.
    int appendFromReceipt(const QString &number);
    // The goods item (code and name) that holds the barcode, other than the given one.
    QStringList barcodeHolder(const QString &barcode, const QString &exceptGoods);
    // Writes the barcode into the goods master (a typed barcode, at once).
    void writeBarcode(int row, const QString &barcode);
    // Gives every row without a barcode or with one of ours its in-store
    // barcode, writes it into the goods master and saves the list, in one
    // unit. A generated barcode another goods item holds is not written:
    // those goods come back as "name(code)".
    QStringList generate();
    // Renumbers the rows 1..n under the operator and writes them.
    void save();
    // Empties the operator's list.
    void deleteAll();
    // One row per label: each row SL times, rows of SL 0 or less none.
    std::unique_ptr<db::Dataset> printRows();
    // The goods of the rows whose barcode is one of the codes, as
    // "name(code)：barcode", each once in list order.
    QStringList goodsWithBarcodes(const QStringList &codes) const;

private:
    void prepareSave();
    int appendGoodsRows(db::Rows &r);
    db::Connection &m_c;
    QString m_operator;
    std::unique_ptr<db::Dataset> m_rows;
};

} // namespace queries
