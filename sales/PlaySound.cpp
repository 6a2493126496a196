/*
 * Speaks an amount as a run of WAV files without holding up the caller. SpeakAmount queues the
 * word, the amount and the folder; a single worker thread takes announcements in order, has
 * AnnouncementFiles list the files and plays them one by one. One mutex guards the queue, the
 * folder and the flags, and it is free while files play, so new announcements can be queued
 * meanwhile.
 */
#include "PlaySound.h"

#include "core/DMForm.h"
#include "core/LineMaths.h"
#include "platform/devices/Sound.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace PlaySound {

namespace {

struct Announcement {
    // Fixed when the announcement is queued, so a later setFolder does not affect it.
    QString folder;
    QString word;
    double amount = 0;
};

// One worker thread for the whole run, started by the first announcement.
class VoiceQueue {
public:
    static VoiceQueue &instance()
    {
        static VoiceQueue q;
        return q;
    }

    void push(Announcement a)
    {
        // Held across the check and the start, so two callers cannot both start a worker; the new
        // thread waits for this lock until the item is queued.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_worker.joinable())
            m_worker = std::thread([this] { run(); });
        m_queue.push_back(std::move(a));
        m_wake.notify_all();
    }

    bool waitIdle(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // An announcement leaves the queue before it is played, so an empty queue alone does not
        // mean silence. False means the time ran out first.
        return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_queue.empty() && !m_busy; });
    }

    void setFolder(const QString &f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_folder = f;
    }

    QString folder()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_folder;
    }

    ~VoiceQueue()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_queue.clear();
            m_wake.notify_all();
        }
        // Joined after the lock is released, because the worker needs the mutex to finish; holding
        // it here would deadlock. An announcement already playing is heard to its end.
        if (m_worker.joinable())
            m_worker.join();
    }

private:
    void run()
    {
        for (;;) {
            Announcement a;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                a = std::move(m_queue.front());
                m_queue.pop_front();
                m_busy = true;
            }
            // A file that fails to play is skipped; the rest still plays.
            for (const QString &file : AnnouncementFiles(a.folder, a.word, a.amount))
                devices::playSoundFile(file);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_busy = false;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<Announcement> m_queue;
    std::thread m_worker;
    QString m_folder;
    bool m_busy = false;
    bool m_stop = false;
};

} // namespace

QStringList AnnouncementFiles(const QString &folder, const QString &word, double amount)
{
    QStringList out;
    if (folder.isEmpty())
        return out;
    const QDir dir(folder);
    auto add = [&](const QString &name) {
        const QString path = dir.filePath(name + QStringLiteral(".wav"));
        if (QFileInfo(path).isFile())
            out << path;
    };
    add(word);
    const QString words = core::AmountInWords(amount);
    // Each character has its own file, so words of five characters give at most six files, with
    // the leading word first.
    for (const QChar ch : words)
        add(QString(ch));
    return out;
}

void SpeakAmount(const QString &word, double amount)
{
    if (amount == 0)
        return;
    VoiceQueue::instance().push({folder(), word, amount});
}

void setFolder(const QString &f)
{
    VoiceQueue::instance().setFolder(f);
}

QString folder()
{
    QString f = VoiceQueue::instance().folder();
    // The fallback is not stored, so a folder set later still takes over.
    if (f.isEmpty())
        if (TFormDM *dm = TFormDM::instance())
            f = dm->programPath(QStringLiteral("Sound"));
    return f;
}

bool waitIdle(int timeoutMs)
{
    return VoiceQueue::instance().waitIdle(timeoutMs);
}

void installShippedFiles(const QString &f)
{
    // An existing folder is left alone, so sounds replaced there are not overwritten.
    if (f.isEmpty() || QFileInfo::exists(f))
        return;
    if (!QDir().mkpath(f))
        return;
    QDirIterator it(QStringLiteral(":/ravelo/Sound"));
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = QDir(f).filePath(QFileInfo(from).fileName());
        // Files copied out of Qt resources come out read-only; the owner gets write permission so
        // that they can be replaced.
        if (QFile::copy(from, to))
            QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

} // namespace PlaySound
