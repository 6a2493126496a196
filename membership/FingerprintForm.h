// The fingerprint dialog: takes one finger from the reader and hands back
// its template as text; mode "1" registers (注册指纹信息), mode "2"
// verifies (验证指纹信息) against a stored template in this process. The
// finger image stays in memory.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QTimer;

namespace membership {

class TFormFingerprint : public QDialog {
    Q_OBJECT
public:
    TFormFingerprint(QWidget *owner, const QString &mode);
    ~TFormFingerprint() override;

    // Verification: the template the finger is compared with.
    void setStored(const QString &storedTemplate) { m_stored = storedTemplate; }
    // The steps of a capture (run once the dialog shows; tests call it).
    void capture();
    const QString &templateText() const { return m_template; }
    bool matched() const { return m_matched; }
    QString messages() const;
    // Whether the dialog closes itself after its last message.
    bool closing() const;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void say(const QString &text, bool closeAfter = false);

    QString m_mode, m_stored, m_template;
    bool m_matched = false, m_opened = false, m_started = false;
    QPlainTextEdit *Memo1 = nullptr;
    QTimer *m_close = nullptr;
};

} // namespace membership
