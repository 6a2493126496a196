// The promotion schemes (BM_ZPCX): the scheme editor TFormZL_ZPCX
// ("赠品促销方案", modal), where a single-item scheme gives a gift when a
// quantity or amount is reached and a combination scheme takes an amount
// off the bill at three thresholds, and the assignment window
// TFormZpcxManager ("赠品促销管理"), which puts goods into a scheme
// (BM_SP.ZPCX) and takes them out.
#pragma once

#include "MasterWindow.h"
#include "PriceManagerForm.h"

#include <QWidget>
#include <array>
#include <map>
#include <memory>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTabWidget;
class QTreeWidget;

namespace masterdata {

class TFormZL_ZPCX : public MasterWindow {
    Q_OBJECT
public:
    explicit TFormZL_ZPCX(QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    // The editor of a scheme column on the current tab ("MZSL", "ZPBM" …).
    QLineEdit *editor(const QString &column) const;
    // A gift goods code typed into 商品编码 (picked: matched on its code
    // alone); false when the row was left as it was.
    bool setGiftGoods(const QString &text, bool typed = true);
    void pickGiftGoods();
    // 清空[&C]: the thresholds, the gifts and the gift goods of the scheme.
    void clearScheme();
    // 简拼[&J]: the pinyin initials of every scheme's name.
    void rebuildPinyin();
    // Shows the current scheme in the editors and its kind's tab alone.
    void showCurrent();

protected:
    void initRow(int row) override;
    QString rowError(int row) override;
    void edited(int row, const QString &field) override;
    QString closeQuestion() const override { return QStringLiteral("数据没有保存，您确信要退出吗"); }

private:
    QLineEdit *addEditor(QWidget *page, QGridLayout *grid, int row, int col, const char *label, const char *column,
                         bool readOnly = false);
    QLineEdit *addEditor(QWidget *page, QGridLayout *grid, int row, int col, const QString &label,
                         const QString &column, bool readOnly = false);
    void editorDone(const QString &column);

    QTabWidget *m_tabs = nullptr;
    std::map<QString, QLineEdit *> m_editors;
    bool m_showing = false;
};

class TFormZpcxManager : public QWidget {
    Q_OBJECT
public:
    explicit TFormZpcxManager(QWidget *parent = nullptr);
    ~TFormZpcxManager() override;

    db::Dataset &goods() { return *m_goods; }
    ui::DataGrid *grid() const { return m_grid; }
    QComboBox *schemeChoice() const { return m_scheme; }
    QTabBar *tabs() const { return m_tabs; }
    QTreeWidget *tree() const { return m_tree; }
    QLineEdit *searchText() const { return m_list.text; }
    QPushButton *allButton() const { return m_all; }
    QComboBox *conditionColumn(int i) const { return m_list.column[size_t(i)]; }
    QLineEdit *conditionValue(int i) const { return m_list.value[size_t(i)]; }

    // 汇总[&H]: the goods of the chosen category and conditions in the
    // current scheme (tab 1) or outside it (tab 2).
    void listGoods();
    // The goods of a listed row into the scheme (tab 2) or out of it (tab 1),
    // after the question; false when nothing changed.
    bool moveRow(int row);
    // 全部添加 / 全部移出: every listed row, in one unit.
    bool moveAll();
    // 编辑赠品促销方案[&B].
    void editSchemes();
    void fillSchemes();
    QString chosenScheme() const;
    int shownRows() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void applyFilter();
    void tabChanged();
    QString moveStatement() const;

    std::unique_ptr<db::Dataset> m_goods;
    ui::DataGrid *m_grid = nullptr;
    QComboBox *m_scheme = nullptr;
    QTabBar *m_tabs = nullptr;
    QTreeWidget *m_tree = nullptr;
    GoodsListControls m_list;
    QPushButton *m_all = nullptr;
    QString m_category = QStringLiteral("%");
};


} // namespace masterdata
