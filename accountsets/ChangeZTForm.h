// "账套切换(断网重连)": connects the running program to another account set
// (or again to the same one) and logs the operator in there. Result 0:
// Login never pressed; 1: tried and not completed (the old connection may
// be closed); 2: connected and logged in.
#pragma once

#include "core/LoginService.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

class TFormChangeZT : public QDialog {
    Q_OBJECT
public:
    explicit TFormChangeZT(QWidget *parent = nullptr);
    ~TFormChangeZT() override;

    void fillList();
    // Connects the chosen set (when not yet connected) and checks the operator.
    void btLoginClick();
    void btAccountClick();
    int wrongPasswords() const { return m_wrong; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;

private:
    bool connectChosen();
    void clearConnected();

    core::LoginService m_service;
    QComboBox *m_list = nullptr;
    QLineEdit *m_login = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_msg = nullptr;
    bool m_connected = false;
    int m_result = 0;
    int m_wrong = 0;
};
