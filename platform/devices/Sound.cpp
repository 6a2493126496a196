/*
 * Plays one wave file to its end through a process-wide output kept behind a mutex. playSoundFile
 * creates the system output on first use and blocks in playFile, which turns Qt's asynchronous
 * effect into a plain call with a local event loop. The loop ends when playing stops, on an error,
 * or when the time limit runs out.
 */
#include "Sound.h"

#include <QAudioDevice>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <mutex>

namespace devices {

namespace {

std::mutex g_mutex;
std::unique_ptr<SoundOutput> g_output;

} // namespace

bool playSoundFile(const QString &path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Created on demand, so after setSoundOutput(nullptr) the next call brings a new system
    // output.
    if (!g_output)
        g_output = std::make_unique<SystemSoundOutput>();
    return g_output->playFile(path);
}

std::unique_ptr<SoundOutput> setSoundOutput(std::unique_ptr<SoundOutput> s)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::unique_ptr<SoundOutput> previous = std::move(g_output);
    g_output = std::move(s);
    return previous;
}

bool SystemSoundOutput::playFile(const QString &path)
{
    if (!QFileInfo(path).isFile() || QMediaDevices::audioOutputs().isEmpty())
        return false;
    // The effect lives on this thread with a loop of its own until it ends.
    QSoundEffect effect;
    QEventLoop loop;
    bool started = false, failed = false;
    QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, [&] {
        if (effect.status() == QSoundEffect::Ready && !started) {
            started = true;
            effect.play();
        } else if (effect.status() == QSoundEffect::Error) {
            failed = true;
            loop.quit();
        }
    });
    // The started flag keeps a change that arrives before play() from ending the loop early.
    QObject::connect(&effect, &QSoundEffect::playingChanged, &loop, [&] {
        if (started && !effect.isPlaying())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        failed = true;
        loop.quit();
    });
    effect.setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    // The source can be ready before setSource returns; started keeps play() from running twice.
    if (effect.status() == QSoundEffect::Ready && !started) {
        started = true;
        effect.play();
    }
    // The limit covers loading as well as playing.
    limit.start(m_limitMs);
    loop.exec();
    effect.stop();
    return started && !failed;
}

} // namespace devices
