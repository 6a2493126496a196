// 工资项目 and 个人所得税税率: the two modal setup tables of the payroll.
#pragma once

#include "business/MasterWindow.h"

namespace membership {

class TFormGZ_XM : public business::MasterWindow {
    Q_OBJECT
public:
    explicit TFormGZ_XM(QWidget *parent = nullptr);

protected:
    void initRow(int row) override;
    QString rowError(int row) override;
    bool prepareSave() override;
    QString closeQuestion() const override;
};

class TFormGZ_SL : public business::MasterWindow {
    Q_OBJECT
public:
    explicit TFormGZ_SL(QWidget *parent = nullptr);

protected:
    void initRow(int row) override;
    QString closeQuestion() const override;
};

// An item's data column is its place among the items of its kind: the
// columns whose item would change under the edited list (a delete, a new
// order, a change of kind) and still hold amounts, as "[item]" names.
// rows: per item in its new order, the original XH (0 for a new item),
// the name and whether it is a deduction.
struct EditedItem {
    int originalXh = 0;
    int xh = 0;
    QString name;
    bool deduction = false;
};
QStringList movedItemsWithAmounts(db::Connection &c, const std::vector<EditedItem> &edited);

} // namespace membership
