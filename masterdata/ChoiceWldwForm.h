// TFormChoiceWldw: the partner picker. One kind at a time under the rights,
// its enabled categories in a tree, a page of the enabled partners with a
// search, and editing in place under the partners master's rules.
#pragma once

#include "PartnerRowsWindow.h"

class QCheckBox;

namespace masterdata {

class TFormChoiceWldw : public PartnerRowsWindow {
    Q_OBJECT
public:
    // The kind word checks the first kind: "GHS" suppliers (else members,
    // else customers), "JXS" dealers, "KH" members (else customers); any
    // other word none.
    explicit TFormChoiceWldw(const QString &kindWord, QWidget *parent = nullptr);
    QCheckBox *doubleClickChooses() const { return m_doubleClick; }
    // Takes the current row (saving pending edits quietly first); closes
    // with OK when that worked and the code is not empty.
    bool choose();
    // The row made current, then chosen.
    bool choose(int row);
    const QString &code() const { return m_code; }
    const QString &name() const { return m_name; }

protected:
    void addCategoryCondition(BLL_1::Condition &cond) override;
    void pageLoaded() override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void showPersonColumns();

    QCheckBox *m_doubleClick = nullptr;
    QString m_code, m_name;
};

} // namespace masterdata
