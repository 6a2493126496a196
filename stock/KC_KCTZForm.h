// TFormKC_KCTZ "库存调整": the direct correction of one stock row's quantity,
// average cost and value, opened from the stock list. A change of quantity
// or cost gives the value; a typed value stands. The save writes over the
// values the editor opened with only: a row another document changed
// meanwhile is refused and shown again.
#pragma once

#include "StockReports.h"

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

namespace stock {

class TFormKC_KCTZ : public QDialog {
public:
    TFormKC_KCTZ(QWidget *owner, const QString &goodsName, const QString &goodsCode, const QString &deptName,
                 const QString &deptCode);

    QLineEdit *Edit_KCSL = nullptr, *Edit_CBJJ = nullptr, *Edit_KCJE = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    // Change of KCSL or CBJJ: KCJE from them.
    void SQL_ZBKCSLChange();
    void BitBtn1Click();
    const StockRowValues &values() const { return m_edited; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void load();
    void showValues(const StockRowValues &v);
    // The typed number of the box into the value; false after the message.
    bool take(QLineEdit *box, const QString &caption, double &value);

    QString m_dept, m_goods;
    std::optional<StockRowValues> m_opened;
    StockRowValues m_edited;
};

} // namespace stock
