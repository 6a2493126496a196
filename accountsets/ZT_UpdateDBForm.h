// "升级数据库(账套升级)": runs the upgrade of the connected account set.
#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TFormZT_UpdateDB : public QDialog {
    Q_OBJECT
public:
    // fromSetup: opened by the account-set window, where only the carried
    // script runs; from the menu only admin may load or edit a script.
    explicit TFormZT_UpdateDB(QWidget *parent = nullptr, bool fromSetup = false);

    QStringList script() const;
    // True after a clean run.
    bool tbStartClick();
    void tbOpenClick();
    void CheckBox1Click();

private:
    QPushButton *m_open = nullptr;
    QCheckBox *m_show = nullptr;
    QPlainTextEdit *m_memo = nullptr;
};
