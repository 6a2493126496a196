// The frame of the query windows whose result is read page by page (the
// document search, the journals): tool bar, date row, partner box, the
// result with its pager, and Enter moving to the next control.
#pragma once

#include "business/ReportRules.h"

#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
namespace db {
class Connection;
class Dataset;
class KeysetPager;
}
namespace ui {
class DataGrid;
}

namespace queries {

// What every paged query is narrowed by: the dates, a department, a
// partner, the condition dialog's text and the operator's rights.
struct PagedFilter {
    QDate from, to;
    QString dept = QStringLiteral("%");
    QString partner;
    business::SqlCondition extra;
    QString loginName, deptRights;
};

class PagedWindow : public QWidget {
    Q_OBJECT
public:
    ~PagedWindow() override;

    QToolButton *tbHZ = nullptr, *tbTJ = nullptr, *tbPrint = nullptr, *tbDC = nullptr, *tbExit = nullptr;
    QComboBox *ComboBox_sd = nullptr;
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QLineEdit *Edit_WLDW = nullptr;
    QToolButton *btWLDW = nullptr;
    QLabel *stWLDW = nullptr;
    db::Dataset &result() { return *m_result; }
    db::KeysetPager &pager() { return *m_pager; }

public slots:
    virtual void tbHZClick() = 0;
    virtual void tbTJClick() = 0;
    virtual void tbPrintClick() = 0;
    virtual void tbDCClick() = 0;
    // A typed partner code, initials (or telephone) looked up on leaving the box.
    void Edit_WLDWExit();
    void btWLDWClick();

protected:
    struct Tool {
        QToolButton **button;
        const char *name;
        const char *caption;
    };
    // The result keyed by its column; failure: the text a failed read shows.
    PagedWindow(QWidget *parent, const QString &name, const QString &title, const QString &key, const QString &failure);
    // The tool bar (汇总, 条件, 打印, 导出, the window's own tools, 退出) and
    // the first row with the period and dates after their label.
    QHBoxLayout *beginLayout(const QString &dateLabel, std::initializer_list<Tool> ownTools = {});
    QVBoxLayout *outer() const { return m_outer; }
    // "往来单位：", the code box, its button and the name; the button
    // chooses among partners of that kind, a typed text is looked up among
    // codes and initials (with phones, telephone numbers too).
    void addPartner(QHBoxLayout *row, const QString &kind, bool phones);
    // A grid of rows to read, not to edit.
    ui::DataGrid *listGrid(QWidget *parent, const char *name);
    // The result's row under the grid's current cell, or -1.
    static int currentRow(const ui::DataGrid *grid);

    // The chosen dates and department, the dialog's condition and the operator's rights of a run.
    void fillFilter(PagedFilter &f, const QComboBox *dept) const;
    // Opens the result on the statement and binds the grid; false when the read failed (shown).
    bool openResult(const business::SqlCondition &q, const QStringList &order, const QStringList &sums);
    // The rest of a long result, before it is printed or exported.
    bool fetchAll();
    virtual void bindResult() = 0;

    void keyPressEvent(QKeyEvent *e) override;

    std::unique_ptr<db::Dataset> m_result;
    std::unique_ptr<db::KeysetPager> m_pager;
    business::SqlCondition m_condition; // of the condition dialog

private:
    void partnerEdited();
    void showPartner(const QString &code, const QString &name);
    // A read of the result under the wait cursor; a database failure is shown.
    bool read(const std::function<void()> &step);
    QString m_failure, m_partnerKind;
    bool m_partnerPhones = false, m_partnerTyped = false;
    QVBoxLayout *m_outer = nullptr;
};

} // namespace queries
