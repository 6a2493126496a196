// 短信帐户设置: the SMS account, the two notice templates and their ways.
// The stored password is never shown back: the box starts empty and a
// password typed there replaces it.
#pragma once

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace membership {

class TFormSendSMS_Option : public QDialog {
    Q_OBJECT
public:
    explicit TFormSendSMS_Option(QWidget *parent = nullptr);

    // Double-clicking a placeholder inserts it into the editor entered last.
    void insertPlaceholder(const QString &text);
    // Writes every key (also done when the window closes).
    void writeSettings();

    QLineEdit *UserIdEdit = nullptr, *UserNameEdit = nullptr, *PwdMsk = nullptr;
    QButtonGroup *rbProviderType = nullptr, *rbSendWay1 = nullptr, *rbSendWay2 = nullptr;
    QPlainTextEdit *RichEdit1 = nullptr, *RichEdit2 = nullptr;
    QListWidget *ListBox1 = nullptr;

protected:
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QPlainTextEdit *m_lastEditor = nullptr;
    bool m_written = false;
};

} // namespace membership
