// TFormJS_HXD "核销单": the offset document's window, a child window held
// as the single instance of its kind. Partner, type, department and
// handler, and the two sides of open items, each with its navigator,
// 自动分配 and 刷新.
#pragma once

#include "OffsetService.h"
#include "SettlementForm.h"

#include <QCheckBox>

namespace settlement {

class TFormJS_HXD : public SettlementForm {
public:
    explicit TFormJS_HXD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);

    OffsetService &offset() { return static_cast<OffsetService &>(service()); }
    // The grid of a side (1: DBGridEh1, 2: DBGridEh2).
    ui::DataGrid *sideGrid(int pos) const { return pos == 1 ? DBGridEh1 : DBGridEh2; }

    QComboBox *ComboBox1 = nullptr;  // 核销类型
    QCheckBox *CheckBox1 = nullptr;  // 分部门核销
    ui::DataGrid *DBGridEh2 = nullptr;
    QToolButton *tbAuto1 = nullptr, *tbAuto2 = nullptr, *tbRefresh1 = nullptr, *tbRefresh2 = nullptr;

    void autoClick(int pos);
    void refreshClick(int pos);
    // A typed amount on a side's line (the grid's edit).
    void sideEdited(int pos, int row);
    // Deletes the current line of a side (unaudited documents).
    bool deleteSideLine(int pos);

protected:
    void afterOpen() override;
    void RecalcTotals() override;
    bool kindHotKey(int action) override;
    void setButtonsAndEditors() override;
    // Side 1, then side 2.
    db::Dataset *printedLines() override;
    void partnerTaken(const db::Dataset *rows, int row) override;
    void deptChosen(const QString &code) override;
    void handlerChosen(const QString &code) override;

private:
    ui::DataGrid *buildSide(int pos, QVBoxLayout *into);
    void refreshSides();
    bool m_opening = false;
    std::unique_ptr<db::Dataset> m_printed;
};

} // namespace settlement
