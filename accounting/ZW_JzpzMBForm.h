// 记账凭证模板管理: the template editor, a modal dialog over the templates
// and the lines of the current one.
#pragma once

#include "Templates.h"

#include <QDialog>
#include <QToolButton>

namespace ui {
class DataGrid;
}

namespace accounting {

class TFormZW_JzpzMB : public QDialog {
    Q_OBJECT
public:
    TFormZW_JzpzMB(db::Connection &c, QWidget *owner = nullptr);
    TemplateBook &book() { return m_book; }

    QToolButton *tbSave = nullptr, *tbADD = nullptr, *tbDelete = nullptr, *tbExit = nullptr, *navInsert = nullptr,
                *navDelete = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr, *DBGridEh2 = nullptr;

public slots:
    void tbADDClick();
    void tbDeleteClick();
    bool tbSaveClick();
    void tbExitClick();
    // The account picker for a line (double-click, leaving an empty account).
    void ShowKM(int row);

public:
    bool FormCloseQuery();
    // A typed or chosen account code of a line, by exact code.
    bool SQL_MXKMBMSetText(int row, const QString &code);

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void putAccount(int row, const AccountChoice &a);
    TemplateBook m_book;
    bool m_closing = false;
};

} // namespace accounting
