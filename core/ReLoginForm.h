// The user switch "用户切换(新用户登录)".
#pragma once

#include <QDialog>

// Declares the dialogs for switching user, changing the password and locking the screen; their
// btOKClick slots pass the input to core.
class QLineEdit;

class TFormReLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFormReLogin(QWidget *parent = nullptr);
public slots:
    void btOKClick();
protected:
    void keyPressEvent(QKeyEvent *e) override;
private:
    QLineEdit *m_name = nullptr;
    QLineEdit *m_password = nullptr;
    // Handed to switchUser on each OK; starts at zero with every new dialog.
    int m_wrong = 0;
};

// The password change "登录密码修改".
class TFormChangePass : public QDialog {
    Q_OBJECT
public:
    explicit TFormChangePass(QWidget *parent = nullptr);
public slots:
    void btOKClick();
protected:
    void keyPressEvent(QKeyEvent *e) override;
private:
    QLineEdit *m_old = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_verify = nullptr;
};

// The screen lock "屏幕锁定": closes only for the operator's password.
class TFormLockScreen : public QDialog {
    Q_OBJECT
public:
    explicit TFormLockScreen(QWidget *parent = nullptr);
public slots:
    void btOKClick();
    // Qt sends Escape and close requests through reject(), so the empty body leaves accept() to
    // end the dialog.
    void reject() override {}
private:
    QLineEdit *m_password = nullptr;
};
