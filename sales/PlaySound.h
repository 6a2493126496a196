// The counter's voice: a word ("总计", "收款", "找零") followed by the amount
// read out character by character in Chinese capital numerals, from one
// wave file per word and per character in the program folder's Sound
// folder. Announcements queue to one worker that plays them in the order
// asked, one after the other, so the counter never waits and two never mix.
#pragma once

#include <QString>
#include <QStringList>

namespace PlaySound {

// Queues the announcement; an amount of 0 announces nothing.
void SpeakAmount(const QString &word, double amount);

// The files of an announcement, in the order played: the word's, then each
// character's of the amount in words; files missing from the folder are
// left out.
QStringList AnnouncementFiles(const QString &folder, const QString &word, double amount);

// The voice folder (default: the program folder's "Sound").
void setFolder(const QString &folder);
QString folder();

// Waits until every queued announcement has played; false on the time-out.
bool waitIdle(int timeoutMs);

// The shipped voice files put into `folder` when it does not exist yet, so
// an operator's own recordings are never overwritten.
void installShippedFiles(const QString &folder);

} // namespace PlaySound
