// The stock report windows on the report frame: the stock list TFormKc001
// (商品库存明细表) with its sums, links and the removal of empty rows, the
// stock-level alarm TFormKc003 (商品库存报警表) and the return-deadline alarm
// TFormKc009 (商品退货期报警表), which the program start opens by CreateAlarm.
#pragma once

#include "StockReports.h"
#include "business/ReportFrame.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>

namespace stock {

// The current row of a stock window: its goods and department.
struct StockRowRef {
    QString goodsCode, goodsName, deptCode, deptName;
    bool valid() const { return !goodsCode.isEmpty(); }
};

class TFormKc001 : public business::TFormReport {
public:
    explicit TFormKc001(QWidget *parent = nullptr);

    QComboBox *ComboBox_State = nullptr, *ComboBox_FilterItems = nullptr;
    QLineEdit *Edit_FilterContent = nullptr;
    QCheckBox *CheckBox_QY = nullptr;
    QToolButton *tbTZ = nullptr, *tbBH = nullptr, *tbDelete = nullptr, *tbBL = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *RKJL = nullptr, *XSJL = nullptr, *KCFB = nullptr, *KCTZ = nullptr;

    void tbDeleteClick();
    void tbTZClick();
    void tbBHClick();
    void RKJLClick();
    void XSJLClick();
    void KCFBClick();
    void KCTZClick();
    StockRowRef currentRow() const;
    const StockListSums &sums() const { return m_sums; }
    int varieties() const { return m_varieties; }

protected:
    bool runReport() override;
    QString outputTitle() const override { return m_title; }
    QString frReport1GetValue(const QString &name) const override;
    bool rowShown(int row) const override;

private:
    void showFooters();
    QString m_title = QStringLiteral("库存商品明细表");
    StockListSums m_sums;
    int m_varieties = 0;
};

class TFormKc003 : public business::TFormReport {
public:
    explicit TFormKc003(QWidget *parent = nullptr);
    QRadioButton *RB1 = nullptr, *RB2 = nullptr;
    QToolButton *tbSZBL = nullptr;
    // "下限" or "上限" of the last refresh.
    const QString &modeWord() const { return m_mode; }

protected:
    bool runReport() override;
    QString outputTitle() const override;

private:
    QString m_mode = QStringLiteral("下限");
};

class TFormKc009 : public business::TFormReport {
public:
    explicit TFormKc009(QWidget *parent = nullptr);
    // The window opened at program start, the single instance the menu
    // opens too, listed at once; null when no window could be opened.
    static TFormKc009 *CreateAlarm(QWidget *owner);

    QRadioButton *rb1 = nullptr, *rb2 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QToolButton *ToolButton1 = nullptr;
    bool openedByAlarm() const { return m_byAlarm; }

protected:
    bool runReport() override;
    QString outputTitle() const override { return m_title; }

private:
    bool m_byAlarm = false;
    QString m_title = QStringLiteral("商品退货期报警表");
};

// The return-deadline scope the window (and the program start) uses for
// the operator of the data module and the server's day.
ReturnAlarmScope returnAlarmAtStart();

} // namespace stock
