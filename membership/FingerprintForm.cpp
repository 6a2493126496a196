/*
 * Captures a fingerprint from an attached reader, to register it or, in mode "2", to compare it
 * with a stored template. Showing the dialog schedules capture, which opens the reader, checks its
 * password, waits for a finger and fetches the features. Progress goes to Memo1, and the outcome
 * is left in m_template and m_matched. A final message starts a timer that accepts the dialog, and
 * done releases the reader.
 */
#include "FingerprintForm.h"

#include "core/DMForm.h"
#include "platform/devices/Fingerprint.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace membership {

namespace {

constexpr quint32 kAddress = 0xffffffff;
constexpr int kImageTries = 300;

// Turns the configured hex text into exactly 4 bytes: longer values are cut to the first four,
// shorter ones padded with zeros in front, so "0A0B" gives 00 00 0A 0B.
QByteArray readerPassword()
{
    QByteArray p = QByteArray::fromHex(DM().installation().fingerprintPassword.toLatin1());
    p = p.left(4);
    while (p.size() < 4)
        p.prepend('\0');
    return p;
}

} // namespace

TFormFingerprint::TFormFingerprint(QWidget *owner, const QString &mode) : QDialog(owner), m_mode(mode)
{
    setObjectName(QStringLiteral("TFormFingerprint"));
    setWindowTitle(mode == QLatin1String("2") ? QStringLiteral("验证指纹信息") : QStringLiteral("注册指纹信息"));
    auto *layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    layout->addWidget(Memo1);
    m_close = new QTimer(this);
    m_close->setSingleShot(true);
    m_close->setInterval(2000);
    // The timer accepts after failures too, so an accepted dialog does not mean a successful
    // capture.
    connect(m_close, &QTimer::timeout, this, &QDialog::accept);
    resize(360, 260);
}

TFormFingerprint::~TFormFingerprint()
{
    if (m_opened)
        devices::fingerprintReader().close();
}

void TFormFingerprint::say(const QString &text, bool closeAfter)
{
    Memo1->appendPlainText(text);
    Memo1->appendPlainText(QString());
    if (closeAfter)
        m_close->start();
}

QString TFormFingerprint::messages() const
{
    return Memo1->toPlainText();
}

bool TFormFingerprint::closing() const
{
    return m_close->isActive();
}

void TFormFingerprint::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_started) {
        m_started = true;
        // Queued so that the dialog finishes showing before capture occupies the thread.
        QTimer::singleShot(0, this, &TFormFingerprint::capture);
    }
}

void TFormFingerprint::capture()
{
    m_started = true;
    m_template.clear();
    m_matched = false;
    devices::FingerprintReader &reader = devices::fingerprintReader();
    if (!reader.load()) {
        say(QStringLiteral("打开接口失败!"), true);
        return;
    }
    // USB first, then a reader on one of the serial ports.
    std::vector<devices::ReaderOpening> tries;
    // Up to 18 ways are tried in order, and the first that returns 0 is kept.
    tries.push_back({0, 0, 1, 2, 0});
    tries.push_back({2, 0, 1, 2, 0});
    for (int port = 1; port <= 16; ++port)
        tries.push_back({1, port, 6, 2, 0});
    for (const devices::ReaderOpening &how : tries)
        if (reader.open(how) == 0) {
            m_opened = true;
            break;
        }
    if (!m_opened) {
        say(QStringLiteral("打开设备失败，请检查连接!"), true);
        return;
    }
    say(QStringLiteral("打开设备成功!"));
    try {
        if (reader.verifyPassword(kAddress, readerPassword()) != 0) {
            say(QStringLiteral("较验密码失败!"), true);
            return;
        }
        const QByteArray stored = devices::templateBytes(m_stored);
        reader.compareWith(m_mode == QLatin1String("2") ? stored : QByteArray());
        say(QStringLiteral("请将手指压在指纹仪上..."));
        bool image = false;
        // Polls up to 300 times with a 1 ms pause, handling events in between so that the prompt
        // is painted.
        for (int i = 0; i < kImageTries && !image; ++i) {
            image = reader.getImage(kAddress) == 0;
            if (!image) {
                QThread::msleep(1);
                QCoreApplication::processEvents();
            }
        }
        if (!image) {
            say(QStringLiteral("生成指纹图出错!"), true);
            return;
        }
        const int buffer = 2;
        QByteArray picture;
        if (reader.upImage(kAddress, picture) != 0) {
            say(QStringLiteral("下指纹图出错!"), true);
            return;
        }
        reader.genChar(kAddress, buffer);
        QByteArray features;
        if (reader.upChar(kAddress, buffer, features) != 0 || features.isEmpty()) {
            say(QStringLiteral("生成指纹特征码失败!"), true);
            return;
        }
        const int size = reader.templateSize();
        // Features are cut to the reader's template size when it reports one: 600 bytes with a
        // size of 512 keep the first 512.
        const QByteArray kept = size > 0 ? features.left(size) : features;
        m_template = devices::templateText(kept);
        if (m_mode == QLatin1String("2")) {
            m_matched = reader.match(stored, kept);
            say(m_matched ? QStringLiteral("采集指纹特征码完成!") : QStringLiteral("指纹不匹配!"), true);
            return;
        }
        say(QStringLiteral("采集指纹特征码完成!"), true);
    } catch (const std::exception &e) {
        // Clears a template that may already have been set when a later call threw.
        m_template.clear();
        ui::showWarning(this, QString::fromUtf8(e.what()));
    }
}

void TFormFingerprint::done(int r)
{
    // Stopped first so that a pending timeout cannot accept an already finished dialog. Resetting
    // m_opened keeps the destructor from closing the reader again.
    m_close->stop();
    if (m_opened) {
        devices::fingerprintReader().close();
        m_opened = false;
    }
    QDialog::done(r);
}

} // namespace membership
