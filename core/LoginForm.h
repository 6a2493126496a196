// The login dialog of both programs.
#pragma once

#include "LoginService.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TFormLogin : public QDialog {
    Q_OBJECT
public:
    // The point of sale passes its caption suffix ("-前台销售").
    explicit TFormLogin(QWidget *parent = nullptr, const QString &captionSuffix = QString());
    ~TFormLogin() override;

    core::LoginService &service() { return m_service; }
    void LoadAccountSets();

public slots:
    void btLoginClick();
    void btAccountClick();
    void spClearListClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void done(int r) override;

private:
    void loginNameChanged(const QString &name);
    void loadRemembered();
    // Lets exceptions through; call it by way of btLoginClick, which catches and shows them.
    void loginOnce();

    core::LoginService m_service;
    QComboBox *m_sets = nullptr;
    QComboBox *m_loginName = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_remember = nullptr;
    QLabel *m_msg = nullptr;
    QPushButton *m_help = nullptr;
    QWidget *m_helpPanel = nullptr;
    // Copy of the rows behind the m_loginName items, replaced by loadRemembered; loginNameChanged
    // searches it without asking the database.
    QList<core::RememberedLogin> m_remembered;
    // Set in the constructor once the account sets were read; while it is false, the login and
    // account set buttons do nothing.
    bool m_registryOk = false;
};
