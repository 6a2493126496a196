// The code-table picker and editor and the auxiliary item dialog behind
// core's entry points.
#pragma once

#include "CodeTableForms.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace masterdata {

// Any simple code table (BM, MC, JP, QY_FLAG): searched, edited and picked.
class TFormChoiceCode : public CodeTableWindow {
    Q_OBJECT
public:
    TFormChoiceCode(const QString &captionWord, const QString &table, const QString &filter,
                    QWidget *parent = nullptr);
    QLineEdit *searchBox() const { return m_search; }
    QComboBox *searchField() const { return m_field; }
    // Takes the current row; closes with OK when it has a code.
    void choose();
    const QString &code() const { return m_code; }
    const QString &name() const { return m_name; }

protected:
    QString rowError(int row) override;
    void edited(int row, const QString &field) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void applyFilter();
    QLineEdit *m_search = nullptr;
    QComboBox *m_field = nullptr;
    QString m_code;
    QString m_name;
};

// One department, staff member or partner entered or picked by code.
class TFormChoiceFzhs : public QDialog {
    Q_OBJECT
public:
    TFormChoiceFzhs(const QString &kind, const QString &initialCode, QWidget *parent = nullptr);
    QLineEdit *codeBox() const { return m_code; }
    QString shownName() const;
    // Looks the typed code up; quiet without the warning.
    void lookUp(bool quiet);
    void pick();
    void confirm();

private:
    QString m_table;
    QString m_word;
    QString m_kind;
    QLineEdit *m_code = nullptr;
    QLabel *m_name = nullptr;
};

void installSmallPickers();

} // namespace masterdata
