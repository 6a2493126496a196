// 商品采购流水帐 and 商品销售流水帐: every audited line of receipts and
// purchase returns (or sales tickets and returns) in a date range, returns
// negated so the footer is net; one class for both directions.
#pragma once

#include "PagedWindow.h"

namespace queries {

struct JournalFilter : PagedFilter {
    bool sales = false;
    bool open = false, settled = false; // 未结清, 已结清
};
// The journal's select, its unique order (RQ,Sort,DJID,XH) and the two together.
business::SqlCondition journalSelect(db::Connection &c, const JournalFilter &f);
const QStringList &journalKeys();
business::SqlCondition journalSql(db::Connection &c, const JournalFilter &f);
// The condition dialog's number item names the result column; the query needs the header's.
QString journalCondition(QString text);

class TFormCX_LSZ : public PagedWindow {
    Q_OBJECT
public:
    TFormCX_LSZ(bool sales, QWidget *parent = nullptr);
    ~TFormCX_LSZ() override;

    QToolButton *tbPrintFormat = nullptr, *tbBL = nullptr;
    QComboBox *DBLookupComboboxEh_BM = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    bool isOpen() const { return m_open; }
    const QString &code() const { return m_code; }

public slots:
    void tbHZClick() override;
    void tbTJClick() override;
    void tbPrintClick() override;
    void tbDCClick() override;
    void tbPrintFormatClick();
    void tbBLClick();
    void DBGridEh1DblClick();

private:
    void bindResult() override;
    bool m_sales;
    QString m_code;
    bool m_open = false;
};

} // namespace queries
