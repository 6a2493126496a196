// The column setup "表栏设置" of a grid: the operator renames, resizes, hides
// and freezes its columns; rows are saved per operator and window key in
// GG_TB_GS and GG_TB_LS.
#pragma once

#include "GridLayouts.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;

namespace db {
class Dataset;
}
namespace ui {
class DataGrid;
}

class TFormSetDisplayStyle : public QDialog {
    Q_OBJECT
public:
    // lacksRight answers the rights test (a window given: show the refusal).
    TFormSetDisplayStyle(ui::DataGrid &grid, const QString &windowKey, const QString &extraCost,
                         const core::GridLayoutContext &ctx, std::function<bool(QWidget *, const QString &)> lacksRight,
                         QWidget *parent = nullptr);
    ~TFormSetDisplayStyle() override;

    db::Dataset &rows() { return *m_rows; }
    ui::DataGrid &rowGrid() { return *m_rowGrid; }
    QLineEdit *frozenEdit() const { return m_ls; }

    // 保存[&S]: both tables in one transaction.
    void tbSaveClick();
    // 清空[&D]: drops every row of the window (saved by 保存).
    void tbClearClick();
    // The close query: false (after the message) while too few columns are shown.
    bool canClose();

protected:
    void done(int r) override;

private:
    bool rightGranted(bool withMessage);
    void refuseCostTicks(int row, const QString &field);

    ui::DataGrid &m_grid;
    QString m_key;
    QString m_costFields;
    core::GridLayoutContext m_ctx;
    std::function<bool(QWidget *, const QString &)> m_lacksRight;
    std::unique_ptr<db::Dataset> m_rows;
    std::unique_ptr<db::Dataset> m_frozen;
    ui::DataGrid *m_rowGrid = nullptr;
    QLineEdit *m_ls = nullptr;
    bool m_rightChecked = false;
};
