// 短信群发 and 常用短语选择: one text to many partners and members through
// the gateway. Groups are picked in a tree and narrowed by a search and
// value conditions (bound); marked rows give their mobile numbers.
#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>

// Declares a window that sends one text to the rows an operator marked, and a dialog from which a
// stored phrase can be chosen. Both hold the dataset behind their grid in a unique_ptr and lend it
// out as a raw pointer, so a caller must neither delete it nor keep it longer than the form. The
// recipient list is narrowed by two filters kept apart, one from the tree group and one from the
// value conditions, so that either can change without losing the other.
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
namespace db {
class Dataset;
}
namespace ui {
class DataGrid;
}

namespace membership {

class TFormSendSMS : public QWidget {
    Q_OBJECT
public:
    explicit TFormSendSMS(QWidget *parent = nullptr);
    // Must be defined where db::Dataset is a complete type: the class is just forward-declared
    // here, and unique_ptr needs the full definition to delete it.
    ~TFormSendSMS() override;

    // The group of the tree node (root number and code), and the list of page 1.
    void tv1Change(QTreeWidgetItem *node);
    void loadPage(int page);
    void BitBtn1Click(); // 汇总: the value conditions
    void btChoiceALLClick();
    void btChoiceNoneClick();
    void btADDClick();
    void tbADDClick();
    void tbDeleteClick();
    void tbClearClick();
    void btChoiceClick();
    void btSaveClick();
    void btSendClick();
    QStringList recipients() const;
    QString sendTime() const;
    // A borrowed pointer, null as long as m_list holds no dataset.
    db::Dataset *list() const { return m_list.get(); }
    int recordCount() const { return m_recordCount; }
    int pageSize() const { return m_pageSize; }
    void setPageSize(int size);
    // Marks a loaded row (the grid's tick column does the same).
    void mark(int row, bool on);
    // The default code equals the starting value of m_code, so node(1) asks for the same root and
    // code the form begins with.
    QTreeWidgetItem *node(int root, const QString &code = QStringLiteral("*")) const;

    QTreeWidget *tv1 = nullptr;
    QListWidget *tv2 = nullptr;
    QLabel *lbTitle = nullptr, *lbPager = nullptr;
    QComboBox *cbField = nullptr;
    QLineEdit *Edit_Search = nullptr, *Edit_ADD = nullptr, *Edit_PageSize = nullptr;
    QComboBox *cbColumn[3] = {};
    QLineEdit *Edit_Value[3] = {};
    QPlainTextEdit *Memo_Content = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QDateEdit *dtSend = nullptr;
    QTimeEdit *tmSend = nullptr;
    QGroupBox *gbRecipients = nullptr;
    QPushButton *spFirst = nullptr, *spPrior = nullptr, *spNext = nullptr, *spLast = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildTree();
    void expandNode(QTreeWidgetItem *node);
    void showList();
    void updateRecipientsCaption();
    bool allowed(int root) const;

    ui::DataGrid *DBGridEh1 = nullptr;
    std::unique_ptr<db::Dataset> m_list;
    int m_root = 1;
    QString m_code = QStringLiteral("*"), m_nodeText;
    // SQL text and its parameters belong together: changing the placeholders here means changing
    // the values in m_groupParams, in the same order.
    QString m_groupSql;
    QVariantList m_groupParams;
    QString m_valueSql;
    QVariantList m_valueParams;
    // Pages count from 1, while the sizes and totals stay 0 until they are set.
    int m_page = 1, m_pageSize = 0, m_recordCount = 0, m_pageCount = 0;
    bool m_cards = false;
    bool m_lacksSuppliers = false, m_lacksMembers = false;
};

class TFormSendSMS_Choice : public QDialog {
    Q_OBJECT
public:
    explicit TFormSendSMS_Choice(QWidget *parent = nullptr);
    ~TFormSendSMS_Choice() override;

    void loadCategories();
    void selectCategory(int index);
    void tbSaveClick();
    bool save();
    void tbADDClick();
    void tbDeleteClick();
    void tbChoiceClick();
    int insertPhrase();
    void deletePhrase();
    db::Dataset *phrases() const { return m_phrases.get(); }
    // Returns a reference into the dialog, so copy the text before the dialog is destroyed.
    const QString &chosen() const { return m_chosen; }

    QListWidget *lbCategories = nullptr;
    QLineEdit *Edit_LB = nullptr;
    QPlainTextEdit *DBMemo1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    ui::DataGrid *grid() const { return DBGridEh1; }

protected:
    // QDialog sends accept, reject and closing by the title bar through here, which makes it the
    // one place to act on any of them.
    void done(int r) override;

private:
    void showPhrase();
    int currentPhrase() const;

    ui::DataGrid *DBGridEh1 = nullptr;
    std::unique_ptr<db::Dataset> m_phrases;
    QString m_category, m_chosen;
    bool m_showing = false;
};

} // namespace membership
