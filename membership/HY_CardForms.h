// The member-card windows: the card issue "发放会员卡" (the member that
// receives the cards, created or edited there, and the member's cards) and
// the card list "会员卡清单" (all cards with their members, paged).
#pragma once

#include "core/BLL_1.h"
#include "platform/db/Dataset.h"

#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class CellEditors;
class DataGrid;
} // namespace ui

class TFormHY_Card_Sale : public QDialog {
    Q_OBJECT
public:
    // An empty code issues a card to a new member.
    TFormHY_Card_Sale(QWidget *owner, const QString &memberCode);
    ~TFormHY_Card_Sale() override;

    db::Dataset &member() { return *m_member; }
    db::Dataset &cards() { return *m_cards; }
    bool creatingMember() const { return m_creating; }
    int defaultDays() const { return m_days; }

    // Loads the member of the code and its cards (a member without cards
    // gets one numbered like its code).
    void loadMember(const QString &code);
    // Appends a card row with the issue defaults.
    int appendCard(const QString &number = {});
    // 保存; silent before write, recharge and print. False when refused or failed.
    bool tbSaveClick(bool silent = false);
    void tbWriteClick();
    void tbCZClick();
    void tbPrintClick();
    void tbPrintFormatClick();
    void btChoiceWldwClick();
    // A category chosen in the category box (index) and a level in the level box.
    void categoryChosen(int index);
    void levelChosen(int index);

    QLineEdit *DBEdit_Code = nullptr, *DBEdit_MC = nullptr, *DBEdit_DZ = nullptr, *DBEdit_DH = nullptr,
              *DBEdit_SJ = nullptr, *DBEdit_SYZK = nullptr, *DBEdit_SR = nullptr, *DBEdit_DWZY = nullptr,
              *DBEdit_XQAH = nullptr, *DBEdit_BZ = nullptr;
    QComboBox *DBComboBox_SYJG = nullptr, *DBComboBox_XB = nullptr, *ComboBox_LB = nullptr, *ComboBox_HYJB = nullptr;
    QCheckBox *DBCheckBox_SJ = nullptr;
    QPushButton *btChoiceWldw = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void showMember();
    void fieldEdited(const QString &field, const QVariant &value);
    bool cardTyped(int row, const QString &field, const QVariant &value);
    int currentCard() const;

    std::unique_ptr<db::Dataset> m_member, m_cards;
    BLL_1::MemberLevelDefaults m_level;
    QString m_lastCategory;
    bool m_creating = false;
    bool m_showing = false;
    bool m_closing = false;
    int m_days = 365;
    std::vector<std::pair<QString, QWidget *>> m_bound;
};

class TFormHY_Card_List : public QDialog {
    Q_OBJECT
public:
    // filter: an extra condition over the joined card (C) and member (B) columns.
    TFormHY_Card_List(QWidget *owner, const BLL_1::Condition &filter = {});
    ~TFormHY_Card_List() override;

    db::Dataset &rows() { return *m_rows; }
    void loadPage(int page);
    void setPageSize(int size);
    int pageSize() const { return m_pageSize; }
    int page() const { return m_page; }
    int pageCount() const { return m_pages; }
    int recordCount() const { return m_records; }
    // Cached until 保存; needs HY_Delete.
    void deleteCard();
    bool tbSaveClick();
    void tbWriteClick();

    QComboBox *ComboBox_FilterItems = nullptr;
    QLineEdit *Edit_FilterContent = nullptr, *Edit_PageSize = nullptr;
    QLabel *lbPageTotal = nullptr;
    QPushButton *spFirst = nullptr, *spPrior = nullptr, *spNext = nullptr, *spLast = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    BLL_1::Condition condition() const;
    int currentRow() const;

    BLL_1::Condition m_filter;
    std::unique_ptr<db::Dataset> m_rows;
    int m_page = 1, m_pages = 0, m_records = 0, m_pageSize = 0;
};

namespace membership {
// The card list's page of the joined cards and members: key-set paging on
// C.CARD (0: all rows), the record and page counts with paging.
void openCardPage(db::Connection &c, db::Dataset &rows, const BLL_1::Condition &condition, int page, int pageSize,
                  int &records, int &pages);
} // namespace membership
