// What the partners master and the partner picker share: the kind buttons
// under the rights, a category tree per kind, the search, the pager and the
// row rules of partners (codes, defaults, in-use refusals, member rights).
#pragma once

#include "MasterWindow.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTreeWidgetItem;

namespace BLL_1 {
struct Condition;
}

namespace masterdata {

class PartnerRowsWindow : public MasterWindow {
    Q_OBJECT
public:
    // Kind 1..4 as its radio button would choose it.
    void chooseKind(int kind);
    int kind() const { return m_kind; }
    QRadioButton *kindButton(int kind) const { return m_kinds[kind - 1]; }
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

protected:
    // treeMode as the category tree takes it; the page size is kept in the
    // section, capped under ForcePaging by the PageSizes entry.
    PartnerRowsWindow(const QString &caption, bool child, QWidget *parent, int treeMode, const QString &section,
                      int forcedSizeEntry);
    // The pager's row (首页 … the page-size box and the count), for the
    // window to add to; call once, where the pager goes.
    QHBoxLayout *buildPager();
    // The tree and the rights on the kind buttons; call last.
    void setUpKinds();
    bool memberKind() const { return m_kind == 2 || m_kind == 3; }
    void writePageSize();

    // Unsaved rows of the kind shown: offered for saving where the operator
    // may save them, else dropped. False when a chosen save failed.
    bool settleChanges();
    // Before the rows are replaced: false keeps them.
    virtual bool beforeLoad() { return settleChanges(); }
    // The condition of the node's category (the kind is there already).
    virtual void addCategoryCondition(BLL_1::Condition &cond);
    virtual void pageLoaded() {}
    // The kind is set; its tree follows.
    virtual void kindChosen() {}
    virtual void nodeClicked(QTreeWidgetItem *item);

    bool canInsert() override;
    void initRow(int row) override;
    bool canDelete(int row) override;
    QString rowError(int row) override;
    bool prepareSave() override;
    void edited(int row, const QString &field) override;

    QString m_category = QStringLiteral("%");
    QString m_nodeText;

private:
    void nodeChanged(QTreeWidgetItem *item);

    const int m_treeMode;
    const QString m_section;
    QRadioButton *m_kinds[4] = {};
    int m_kind = 0;
    bool m_leaf = false;
    int m_page = 1, m_pages = 0, m_records = 0, m_pageSize = 0;
    QComboBox *m_searchField = nullptr;
    QLineEdit *m_searchText = nullptr, *m_pageSizeBox = nullptr;
    QPushButton *m_first = nullptr, *m_prior = nullptr, *m_next = nullptr, *m_last = nullptr;
    QLabel *m_pagerLabel = nullptr;
};

// A partner's birthday as the forms it may be typed in.
extern const char *const kBirthdayForms;

} // namespace masterdata
