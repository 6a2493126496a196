// Playback for tests: every file asked for is recorded in order with the
// thread that played it, takes a set time, and chosen files fail.
#pragma once

#include "Sound.h"

#include <QSet>
#include <QStringList>
#include <mutex>
#include <thread>
#include <vector>

namespace devices {

class RecordingSound : public SoundOutput {
public:
    struct Played {
        QString path;
        std::thread::id thread;
    };
    explicit RecordingSound(int msPerFile = 0) : m_ms(msPerFile) {}
    bool playFile(const QString &path) override;
    void failOn(const QString &fileName);
    std::vector<Played> played() const;
    // The file names (without folder and extension) in the order played.
    QStringList names() const;

private:
    int m_ms;
    mutable std::mutex m_mutex;
    std::vector<Played> m_played;
    QSet<QString> m_fail;
};

// Installs a RecordingSound for its lifetime and puts the previous output back.
class ScopedRecordingSound {
public:
    explicit ScopedRecordingSound(int msPerFile = 0);
    ~ScopedRecordingSound();
    ScopedRecordingSound(const ScopedRecordingSound &) = delete;
    ScopedRecordingSound &operator=(const ScopedRecordingSound &) = delete;
    RecordingSound *operator->() { return m_sound; }
    RecordingSound &operator*() { return *m_sound; }

private:
    RecordingSound *m_sound; // owned by the output slot while installed
    std::unique_ptr<SoundOutput> m_previous;
};

} // namespace devices
