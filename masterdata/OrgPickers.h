// The pickers of partners, departments and staff behind core's
// entry points: a modal list of the enabled rows, chosen with 选中,
// double click or Enter (the partner picker is its own window).
#pragma once

#include "ChoiceWldwForm.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLineEdit;

namespace masterdata {

class PickerDialog : public QDialog {
    Q_OBJECT
public:
    PickerDialog(const QString &objectName, const QString &caption, const QString &table, const QString &select,
                 const QVariantList &params, std::vector<ui::DataGridColumn> columns, QWidget *parent = nullptr);
    // A list over rows read already, kept by the window.
    PickerDialog(const QString &objectName, const QString &caption, std::unique_ptr<db::Dataset> rows,
                 std::vector<ui::DataGridColumn> columns, QWidget *parent = nullptr);
    // A list over the caller's rows (the match lists).
    PickerDialog(const QString &objectName, const QString &caption, db::Dataset &rows,
                 std::vector<ui::DataGridColumn> columns, QWidget *parent = nullptr);
    db::Dataset &rows() { return *m_rows; }
    ui::DataGrid *grid() const { return m_grid; }
    int chosenRow() const { return m_chosen; }
    // Takes a shown row (a row the search hid is not taken).
    void choose(int row);
    int currentRow() const;

protected:
    // "+" and Enter choose the current row.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void build(std::vector<ui::DataGridColumn> columns);
    std::unique_ptr<db::Dataset> m_own;
    db::Dataset *m_rows = nullptr;
    ui::DataGrid *m_grid = nullptr;
    int m_chosen = -1;
};

// TFormChoiceBM: the enabled departments the operator may see, names
// indented by level; returns the code and the plain name.
class TFormChoiceBM : public PickerDialog {
    Q_OBJECT
public:
    explicit TFormChoiceBM(QWidget *parent = nullptr);
};

// TFormChoiceYG: the enabled staff (of the department and those below it
// when staff are limited by department), searched by code, name or login.
class TFormChoiceYG : public PickerDialog {
    Q_OBJECT
public:
    TFormChoiceYG(const QString &captionWord, const QString &dept, const QString &filter, QWidget *parent = nullptr);
    QLineEdit *searchBox() const { return m_search; }
    QComboBox *searchField() const { return m_field; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void applyFilter();
    QLineEdit *m_search = nullptr;
    QComboBox *m_field = nullptr;
};

void installOrgPickers();

} // namespace masterdata
