// Goods photos on both kinds: slots shown from the database or from the
// Picture folder, a chosen file stored, a deleted slot, the stock in the
// caption under its right, the least window size and a taken photo saved.
#include "GoodsFixture.h"
#include "masterdata/PictureForm.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>

using namespace masterdata;

namespace {

// Drives the goods photo window, the capture window and the photo store against SP_PIC and the
// program folder, under both ways of keeping a photo. SetUp leaves one goods item, A01, empty
// photo and stock tables, and a small JPEG whose path the tests hand to the scripted file dialog.
// A dialog has to be scripted before the call that raises it. Results are read back from the
// window and by SQL, so a test covers what is shown as well as what is stored.
class PictureTest : public GoodsFixture {
protected:
    void SetUp() override
    {
        GoodsFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // statements below would still run.
        if (IsSkipped())
            return;
        // Several tests count the rows of the whole table without a condition, so one row left
        // over would break them.
        c().exec("delete from SP_PIC");
        c().exec("delete from KC_KCDTB");
        addGoods("A01", "苹果");
        dm->Machine.PictureStorage = 0;
        // The caption test logs in as clerk and expects no stock, which holds only while no right
        // is granted here.
        dm->Rights = {};
        picture = QDir(set->programFolder()).filePath("photo.jpg");
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(picture, "JPG"));
    }
    QString picture;
};

TEST_P(PictureTest, NoPhotosAndTheFileOfASlotInTheFolder)
{
    ScopedScriptedDialogs d;
    {
        TFormShowPicture w("", "A01");
        for (int slot = 1; slot <= 5; ++slot)
            EXPECT_FALSE(w.slotMarked(slot)) << slot;
        EXPECT_EQ(w.view()->text(), "无图片(例)");
        EXPECT_EQ(w.windowTitle(), "商品图片(例)");
        EXPECT_GE(w.width(), 512);
        EXPECT_GE(w.height(), 391);
    }
    // In file storage a row without a file name reads code-slot.JPG from Picture.
    dm->Machine.PictureStorage = 1;
    c().exec("insert into SP_PIC(SPBM,XH) values('A01',2)");
    const QString folder = QDir(set->programFolder()).filePath("Picture");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(picture, QDir(folder).filePath("A01-2.JPG")));
    TFormShowPicture w("", "A01");
    EXPECT_TRUE(w.slotMarked(2));
    EXPECT_FALSE(w.slotMarked(1));
    w.showSlot(2);
    // Empty text stands for a shown image; a slot without one would carry the text 无图片(例).
    EXPECT_TRUE(w.view()->text().isEmpty());
    // QFile::copy does not overwrite, so a file left here would make the copy above fail on the
    // next run in the same folder.
    QFile::remove(QDir(folder).filePath("A01-2.JPG"));
}

TEST_P(PictureTest, ChosenFilesAreStoredAndADeletedSlotShowsTheOneBefore)
{
    ScopedScriptedDialogs d;
    TFormShowPicture w("", "A01");
    w.showSlot(3);
    d->expectFile(picture);
    w.chooseFile();
    EXPECT_TRUE(w.slotMarked(3));
    EXPECT_GT(c().scalar("select count(*) from SP_PIC where SPBM='A01' and XH=3 and PIC is not null").toInt(), 0);
    // Only the slot with a photo was written.
    EXPECT_EQ(c().scalar("select count(*) from SP_PIC").toInt(), 1);
    {
        // A second window has to read the photo from the table, so the check does not rest on what
        // the first one still holds in memory.
        TFormShowPicture again("", "A01");
        again.showSlot(3);
        EXPECT_TRUE(again.view()->text().isEmpty());
    }
    d->expectMessage("您确信要删除该图片吗?", ui::Button::Yes);
    w.deletePhoto();
    // Deleting slot 3 moves to 3 - 1 = 2 even though slot 2 has no photo.
    EXPECT_EQ(w.slot(), 2);
    EXPECT_EQ(c().scalar("select count(*) from SP_PIC").toInt(), 0);
    // A file that is no picture is refused and nothing is written.
    const QString text = QDir(set->programFolder()).filePath("note.JPG");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    // Closing flushes the text to disk before the window reads the file.
    f.close();
    d->expectFile(text);
    d->expectMessage("不是有效的图片文件", ui::Button::Ok);
    w.chooseFile();
    EXPECT_EQ(c().scalar("select count(*) from SP_PIC").toInt(), 0);
}

TEST_P(PictureTest, FileStorageKeepsTheNameAsTheKindWants)
{
    dm->Machine.PictureStorage = 1;
    ScopedScriptedDialogs d;
    TFormShowPicture w("", "A01");
    d->expectFile(picture);
    w.chooseFile();
    // No slot was selected, so the photo went to slot 1, where a new window starts.
    const QString stored = c().scalar("select FileName from SP_PIC where SPBM='A01' and XH=1").toString();
    if (GetParam() == db::Kind::PostgreSQL) {
        // The bare name, the file copied into Picture so that it is found there.
        EXPECT_EQ(stored, "photo.jpg");
        EXPECT_TRUE(QFileInfo::exists(QDir(set->programFolder()).filePath("Picture/photo.jpg")));
    } else {
        EXPECT_EQ(stored, QFileInfo(picture).absoluteFilePath());
    }
    EXPECT_TRUE(w.slotMarked(1));
    d->expectMessage("您确信要删除该图片吗?", ui::Button::Yes);
    w.deletePhoto();
    EXPECT_EQ(c().scalar("select count(*) from SP_PIC").toInt(), 0);
}

TEST_P(PictureTest, StockInTheCaptionNeedsItsRight)
{
    c().exec("insert into KC_KCDTB(BMBM,SPBM,KCSL) values('01','A01',12.5)");
    dm->Options.QtyDecimals = 2;
    ScopedScriptedDialogs d;
    {
        TFormShowPicture w("01", "A01");
        EXPECT_EQ(w.windowTitle(), "商品图片(例) - 库存数量:12.50");
    }
    dm->Login.LoginName = "clerk";
    TFormShowPicture w("01", "A01");
    EXPECT_EQ(w.windowTitle(), "商品图片(例)");
}

TEST_P(PictureTest, StoredSizeIsRaisedToTheLeast)
{
    dm->DefaultIni = std::make_unique<ini::IniFile>(QDir(set->programFolder()).filePath("Default.ini"));
    // The width 300 lies under the least 512 and is raised; the height 900 lies above 391 and is
    // kept.
    dm->DefaultIni->writeInteger("FormShowPicture", "width", 300);
    dm->DefaultIni->writeInteger("FormShowPicture", "height", 900);
    ScopedScriptedDialogs d;
    TFormShowPicture w("", "A01");
    EXPECT_EQ(w.width(), 512);
    EXPECT_EQ(w.height(), 900);
    // The window is destroyed after this line, so its destructor has to manage without DefaultIni.
    dm->DefaultIni.reset();
}

// The camera cannot run here; a taken photo is stored as the settings say.
TEST_P(PictureTest, TakenPhotoIsStoredAsJpeg)
{
    ScopedScriptedDialogs d;
    GoodsPictures pictures(c(), "A01", GoodsPictures::InDatabase, set->programFolder());
    {
        TFormCapture capture(pictures, 4);
        EXPECT_FALSE(capture.savePhoto()); // nothing taken yet
        QImage photo(32, 32, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        capture.setPhoto(photo);
        ASSERT_TRUE(capture.savePhoto());
    }
    // fromData gives a null image for bytes it cannot decode, so this proves that the column holds
    // a readable picture.
    EXPECT_FALSE(QImage::fromData(c().scalar("select PIC from SP_PIC where XH=4").toByteArray()).isNull());
    GoodsPictures files(c(), "A01", GoodsPictures::InFiles, set->programFolder());
    TFormCapture capture(files, 5);
    QImage photo(32, 32, QImage::Format_RGB32);
    photo.fill(Qt::green);
    capture.setPhoto(photo);
    const QString target = QDir(files.pictureFolder()).filePath("A01-5.jpg");
    // File storage asks where to save; the database case above scripted no file dialog.
    d->expectFile(target);
    ASSERT_TRUE(capture.savePhoto());
    EXPECT_TRUE(files.hasPhoto(5));
    EXPECT_FALSE(QImage(target).isNull());
    QFile::remove(target);
}

GOODS_KINDS(PictureTest);

} // namespace
