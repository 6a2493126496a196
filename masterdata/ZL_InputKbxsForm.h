// TFormZL_InputKbxs ("捆绑销售设置"): the goods sold along with one goods
// item, so many per unit of it; modal, on the goods window's current row.
#pragma once

#include "MasterWindow.h"

namespace masterdata {

class TFormZL_InputKbxs : public MasterWindow {
    Q_OBJECT
public:
    // The goods row gives the code, name and unit.
    TFormZL_InputKbxs(const db::Dataset &goods, int row, QWidget *parent = nullptr);
    const QString &goodsCode() const { return m_code; }
    // A bundle code typed into the line (or picked: looked up by code alone);
    // false when the line was left as it was.
    bool setBundleGoods(int row, const QString &text, bool typed = true);
    void pickBundleGoods();
    // 删除: every line goes (written on save).
    void deleteAll();

protected:
    void initRow(int row) override;
    bool prepareSave() override;
    void writeFirst() override;
    void writeMore() override;
    QString closeQuestion() const override { return QStringLiteral("数据没有保存，您确信要退出吗"); }

private:
    QString m_code;
};

} // namespace masterdata
