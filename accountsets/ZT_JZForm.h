// "帐套年终结转": backup, carry-forward and clean-up of a business year
// (rules in YearEnd.h).
#pragma once

#include <QDialog>

class QLineEdit;

class TFormZT_JZ : public QDialog {
    Q_OBJECT
public:
    explicit TFormZT_JZ(QWidget *parent = nullptr);

    QLineEdit *yearField() const { return m_year; }
    // Step 1: the backup window.
    void BitBtn1Click();
    // Step 2: the carry-forward; true when it was written.
    bool BitBtn2Click();
    // Step 3: the clean-up; true when it ran.
    bool BitBtn3Click();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    // The year typed, 0 after the message when there is none.
    int year();
    QLineEdit *m_year = nullptr;
};
