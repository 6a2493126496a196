/*
 * Stands in for sound playback by noting each path with its thread, then sleeping for the set
 * time. A mutex guards the shared lists, so playing and inspecting may happen on different
 * threads.
 */
#include "RecordingSound.h"

#include <QFileInfo>
#include <chrono>

namespace devices {

bool RecordingSound::playFile(const QString &path)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the failure test, so failed files appear too.
        m_played.push_back({path, std::this_thread::get_id()});
        if (m_fail.contains(QFileInfo(path).fileName()))
            return false;
    }
    // Sleeps outside the lock, so played() need not wait for it.
    if (m_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_ms));
    return true;
}

void RecordingSound::failOn(const QString &fileName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fail.insert(fileName);
}

std::vector<RecordingSound::Played> RecordingSound::played() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_played;
}

QStringList RecordingSound::names() const
{
    QStringList out;
    // played() locks and returns a copy; locking here as well would deadlock.
    for (const Played &p : played())
        out << QFileInfo(p.path).completeBaseName();
    return out;
}

ScopedRecordingSound::ScopedRecordingSound(int msPerFile)
{
    auto s = std::make_unique<RecordingSound>(msPerFile);
    m_sound = s.get();
    m_previous = setSoundOutput(std::move(s));
}

ScopedRecordingSound::~ScopedRecordingSound()
{
    setSoundOutput(std::move(m_previous));
}

} // namespace devices
