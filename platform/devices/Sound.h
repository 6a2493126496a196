// Wave playback for the counter's voice: one file at a time, played to its
// end on the calling thread (the voice worker's, never the screen's). The
// system's player goes through Qt Multimedia; tests install a recording one.
#pragma once

#include <QString>
#include <memory>

namespace devices {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Plays the wave file and returns when it has been heard; false when it
    // could not be played (no audio device, unreadable file).
    virtual bool playFile(const QString &path) = 0;
};

// Plays the file on the output in use (the system's unless a test replaced
// it). Safe from any thread; a replacement waits for a playback in progress.
bool playSoundFile(const QString &path);
// Replaces it and returns the previous one; null puts the system's back.
std::unique_ptr<SoundOutput> setSoundOutput(std::unique_ptr<SoundOutput> s);

class SystemSoundOutput : public SoundOutput {
public:
    // A file plays at most this long (a device that never reports its end
    // does not hold the voice up for good).
    explicit SystemSoundOutput(int limitMs = 15000) : m_limitMs(limitMs) {}
    bool playFile(const QString &path) override;

private:
    int m_limitMs;
};

} // namespace devices
