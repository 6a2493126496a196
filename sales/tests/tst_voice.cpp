// The counter's voice: the files an announcement plays, and the one worker
// that plays queued announcements in order without mixing them.
#include "sales/PlaySound.h"
#include "platform/devices/RecordingSound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stems of the .wav files, one per spoken word, digit or unit. The last test expects
// installShippedFiles to deliver a file for each entry.
const QStringList kAll{QStringLiteral("总计"), QStringLiteral("收款"), QStringLiteral("找零"), QStringLiteral("零"),
                       QStringLiteral("壹"), QStringLiteral("贰"), QStringLiteral("叁"), QStringLiteral("肆"),
                       QStringLiteral("伍"), QStringLiteral("陆"), QStringLiteral("柒"), QStringLiteral("捌"),
                       QStringLiteral("玖"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
                       QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("元"), QStringLiteral("角"),
                       QStringLiteral("分"), QStringLiteral("整"), QStringLiteral("负")};

// The files stay empty, so tests using them rest on file names alone. A failed ASSERT_TRUE leaves
// only this helper, and the calling test runs on.
void makeFiles(const QString &folder, const QStringList &names)
{
    for (const QString &n : names) {
        QFile f(QDir(folder).filePath(n + QStringLiteral(".wav")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
}

// Drops the folder and the last suffix but keeps order and repeats, so a whole announcement can be
// compared as one string.
QStringList names(const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths)
        out << QFileInfo(p).completeBaseName();
    return out;
}

TEST(Voice, AnnouncementFiles)
{
    QTemporaryDir all, wordsOnly;
    makeFiles(all.path(), kAll);
    makeFiles(wordsOnly.path(), {QStringLiteral("总计"), QStringLiteral("收款"), QStringLiteral("找零")});
    struct Case {
        const QTemporaryDir *folder;
        const char *word;
        double amount;
        const char *files; // joined by blanks
    };
    // The amount is read as Chinese capital numerals: 1001 has two empty places but gives a single
    // 零, and 整 closes only amounts without 角 or 分, so 50 ends in 元 整 while 14.5 ends in 伍 角.
    const Case cases[] = {
        {&all, "总计", 123.45, "总计 壹 佰 贰 拾 叁 元 肆 角 伍 分"},
        {&all, "找零", 14.5, "找零 壹 拾 肆 元 伍 角"},
        {&all, "收款", 50, "收款 伍 拾 元 整"},
        {&all, "找零", -5, "找零 负 伍 元 整"},
        {&all, "收款", 1001, "收款 壹 仟 零 壹 元 整"},
        {&all, "未知", 3, "叁 元 整"},        // a word without its file plays the amount
        {&wordsOnly, "收款", 35.5, "收款"}, // the word alone without the digits' files
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.amount);
        EXPECT_EQ(names(PlaySound::AnnouncementFiles(k.folder->path(), QString::fromUtf8(k.word), k.amount)).join(QLatin1Char(' ')),
                  QString::fromUtf8(k.files));
    }
    // With no folder set, the result is an empty list, not bare file names.
    EXPECT_TRUE(PlaySound::AnnouncementFiles(QString(), QStringLiteral("总计"), 1).isEmpty());
}

TEST(Voice, QueuedAnnouncementsPlayInOrderOnOneWorker)
{
    QTemporaryDir dir;
    makeFiles(dir.path(), kAll);
    PlaySound::setFolder(dir.path());
    devices::ScopedRecordingSound sound(2);
    sound->failOn(QStringLiteral("元.wav")); // a file that fails does not stop the rest
    PlaySound::SpeakAmount(QStringLiteral("总计"), 35.5);
    PlaySound::SpeakAmount(QStringLiteral("收款"), 0); // nothing for 0
    PlaySound::SpeakAmount(QStringLiteral("收款"), 50);
    PlaySound::SpeakAmount(QStringLiteral("找零"), 14.5);
    // Playing happens on another thread, so the recording is complete only once the queue has
    // drained; reading it earlier could give a partial list.
    ASSERT_TRUE(PlaySound::waitIdle(10000));
    // 元 appears in all three announcements although its file fails, so the recorder lists failed
    // attempts too.
    EXPECT_EQ(sound->names().join(QLatin1Char(' ')),
              QStringLiteral("总计 叁 拾 伍 元 伍 角 收款 伍 拾 元 整 找零 壹 拾 肆 元 伍 角"));
    const auto played = sound->played();
    // Guards the front() calls below, which are undefined on an empty container.
    ASSERT_FALSE(played.empty());
    for (const auto &p : played)
        EXPECT_EQ(p.thread, played.front().thread);
    EXPECT_NE(played.front().thread, std::this_thread::get_id());
    // The folder is static state that would otherwise outlive this test and point to a deleted
    // temporary directory.
    PlaySound::setFolder(QString());
}

TEST(Voice, ShippedFilesGoIntoAFolderThatHasNone)
{
    QTemporaryDir home;
    const QString sound = QDir(home.path()).filePath(QStringLiteral("Sound"));
    PlaySound::installShippedFiles(sound);
    // QFileInfo::size() is 0 for a missing file, so this one check covers both presence and
    // content.
    for (const QString &n : kAll)
        EXPECT_TRUE(QFileInfo(QDir(sound).filePath(n + QStringLiteral(".wav"))).size() > 1000) << n.toStdString();
    // An operator's folder stays as it is.
    QFile::remove(QDir(sound).filePath(QStringLiteral("壹.wav")));
    PlaySound::installShippedFiles(sound);
    // The other 22 files are still there, so a folder already in use is not topped up, even where
    // a word is missing.
    EXPECT_FALSE(QFileInfo::exists(QDir(sound).filePath(QStringLiteral("壹.wav"))));
}

} // namespace
