// "总店数据库服务器(SQLServer)配置": the [JK] settings of the head office's
// server. The stored password is never shown back: its field stays empty
// and an empty field keeps what is stored. The store's data key, which
// signs its exchange files, is kept the same way.
#pragma once

#include <QDialog>

class QLineEdit;

class TFormZT_JK_Database : public QDialog {
    Q_OBJECT
public:
    explicit TFormZT_JK_Database(QWidget *owner = nullptr);

    // False after a message (the settings could not be written).
    bool btSaveClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QLineEdit *m_server, *m_user, *m_password, *m_dbname, *m_key;
    QString m_stored; // the [JK] Password as read (sealed or an older plain value)
};
