// The stocktake preparation sheet (盘点准备表) of one stock department:
// counted quantities collected by scanner, keyboard, a stocktake terminal's
// workbook or the import dialog, kept in PDD_FB between stocktakes. Nothing
// is written before Save; a save refuses a sheet changed meanwhile
// elsewhere and keeps the window's rows.
#pragma once

#include "business/DocumentService.h"

#include <memory>

namespace stock {

namespace texts {
QString sheetChanged();                       // "盘点准备表已被他人修改，请重新打开！"
QString unknownBarcode(const QString &code);  // "该条码(" code ")无符合条件的商品与之对应！"
QString badCount(const QString &text);        // "[数量]的值[" text "]不是合法的数字！"
QString confirmClearSheet();                  // "您确信要清空盘点准备表吗?"
} // namespace texts

// A terminal cell as text: a barcode stored as a number becomes its digits
// (no exponent, no fraction part of 0).
QString TerminalText(const QVariant &cell);
// The count of a terminal cell: empty gives 1, 0 stays 0; false for any
// other text that is not a number.
bool TerminalCount(const QVariant &cell, double &count);

class StocktakeSheet {
public:
    StocktakeSheet(business::DocumentSession &session, QString stockDept);
    ~StocktakeSheet();

    const QString &stockDept() const { return m_dept; }
    db::Dataset &rows() { return *m_rows; }
    // Reads the department's rows (by XH) and remembers them as loaded.
    void load();
    bool hasChanges() const;

    // The row a scanned goods item goes to: its row, whose count grows by
    // 1 (-1 is returned then), else the last row when it is empty, else a
    // new row at the end.
    int rowForScan(const QString &goodsCode);
    // A new row at the end (XH its position).
    int appendRow();
    // The goods row's codes, names and location onto the row.
    void fillRow(int row, const db::Dataset &goods, int goodsRow);
    void clear();

    // Reads a terminal workbook (sheet "Sheet1", else the first; row 1 the
    // titles, column 1 the barcode, column 2 the count) after emptying the
    // rows: one row per barcode row. Stops at an unknown barcode or a count
    // that is not a number, keeping the rows taken so far: the stop's text,
    // empty when every row was taken. Throws excel::ReadError.
    QString importTerminal(const QString &fileName);

    // Renumbers, then writes in one unit that first locks the department
    // and refuses (core::PostingRefused) when its stored rows are no longer
    // the ones loaded.
    void save();

private:
    QByteArray storedStamp();

    business::DocumentSession &m_session;
    QString m_dept;
    std::unique_ptr<db::Dataset> m_rows;
    QByteArray m_stamp;
};

} // namespace stock
