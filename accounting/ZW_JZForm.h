// 月末结转损益: the month-end closing dialog and its cancel, over the
// period the login state holds; both moves go through Closing.h.
#pragma once

#include "Closing.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace accounting {

class TFormZW_JZ : public QDialog {
    Q_OBJECT
public:
    explicit TFormZW_JZ(QWidget *owner = nullptr);

    QComboBox *ComboBox_PZZ = nullptr;
    QLineEdit *Edit_ZY = nullptr, *Edit_ND = nullptr, *Edit_QJ = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void ShowMsg();
    QDate GetRQ() const;
    bool lacksClosingRight();
    PeriodShown shown() const;
    void takePeriod(const PeriodShown &p);
};

} // namespace accounting
