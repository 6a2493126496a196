// TFormChoiceWldw: the partner picker. One kind at a time under the rights,
// its enabled categories in a tree, a page of the enabled partners with a
// search, and editing in place under the partners master's rules.
#pragma once

#include "MasterWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTreeWidgetItem;

namespace masterdata {

class TFormChoiceWldw : public MasterWindow {
    Q_OBJECT
public:
    // The kind word checks the first kind: "GHS" suppliers (else members,
    // else customers), "JXS" dealers, "KH" members (else customers); any
    // other word none.
    explicit TFormChoiceWldw(const QString &kindWord, QWidget *parent = nullptr);
    QRadioButton *kindButton(int kind) const { return m_kinds[kind - 1]; }
    int kind() const { return m_kind; }
    bool selectCategory(const QString &code);
    const QString &category() const { return m_category; }
    // Page p (from 1) of the kind, category and search text.
    void loadPage(int page);
    void setPageSize(int size);
    int pageSize() const { return m_pageSize; }
    int page() const { return m_page; }
    int pageCount() const { return m_pages; }
    int recordCount() const { return m_records; }
    QLineEdit *searchBox() const { return m_searchText; }
    QComboBox *searchField() const { return m_searchField; }
    QLabel *pagerLabel() const { return m_pagerLabel; }
    QCheckBox *doubleClickChooses() const { return m_doubleClick; }
    // Takes the current row (saving a pending edit quietly first); closes
    // with OK when that worked and the code is not empty.
    bool choose();
    // The row made current, then chosen.
    bool choose(int row);
    const QString &code() const { return m_code; }
    const QString &name() const { return m_name; }

protected:
    bool canInsert() override;
    void initRow(int row) override;
    bool canDelete(int row) override;
    QString rowError(int row) override;
    bool prepareSave() override;
    void edited(int row, const QString &field) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void chooseKind(int kind);
    void nodeChanged(QTreeWidgetItem *item);
    void showPersonColumns();
    void keepPageSize();

    QRadioButton *m_kinds[4] = {};
    int m_kind = 0;
    QString m_category = QStringLiteral("%");
    QString m_nodeText;
    bool m_leaf = false;
    int m_page = 1, m_pages = 0, m_records = 0, m_pageSize = 0;
    QComboBox *m_searchField = nullptr;
    QLineEdit *m_searchText = nullptr, *m_pageSizeBox = nullptr;
    QPushButton *m_first = nullptr, *m_prior = nullptr, *m_next = nullptr, *m_last = nullptr;
    QLabel *m_pagerLabel = nullptr;
    QCheckBox *m_doubleClick = nullptr;
    QString m_code, m_name;
};

} // namespace masterdata
