// 编制记账凭证: the kinds to book with their ticks (kept in the window
// only), the generation day, the run and the reversal of the last day.
#pragma once

#include "VoucherRun.h"

#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace accounting {

class TFormZW_MakeJzpz : public QDialog {
    Q_OBJECT
public:
    explicit TFormZW_MakeJzpz(QWidget *owner = nullptr);

    QTableWidget *DBGridEh1 = nullptr;
    QDateEdit *DateTimePicker_rq1 = nullptr, *DateTimePicker_rq2 = nullptr;
    QPushButton *btJG = nullptr, *btFJG = nullptr, *btExit = nullptr, *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    QLabel *Label_ZT = nullptr;

    std::vector<KindChoice> kinds() const;
    // The period message with the picker's name in the brackets.
    QString periodMessage(const QString &what) const;

public slots:
    void btJGClick();
    void btFJGClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void LoadLastDate();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void SetAllTicks(bool on);
    bool outsidePeriod(const QDate &d) const;
    void setRunning(bool on);
    void showStatus(const QString &s);

    std::vector<KindChoice> m_kinds;
    QDate m_first, m_last; // the accounting period (enabled account set only)
    bool m_enabled = false;
};

} // namespace accounting
