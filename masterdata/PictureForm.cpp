/*
 * Keeps the photo slots of one goods item and the two windows that work on them. GoodsPictures
 * loads the item's SP_PIC rows once; storing or removing a photo changes a row (and the file, in
 * file storage) and then writes the dataset in a transaction. TFormShowPicture owns the
 * GoodsPictures and lends it to TFormCapture by reference, so a photo saved by the camera window
 * lands in the same rows. After each change the picture window calls showSlot again, which also
 * refreshes the slot marks. Failures are thrown by GoodsPictures and shown by the windows.
 */
#include "PictureForm.h"

#include "GoodsList.h"

#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Dialogs.h"

#include <QBuffer>
#include <QCamera>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <stdexcept>

namespace masterdata {

namespace {

// Looks for both separators, so a Windows path such as D:\pic\a.jpg counts as a path whatever the
// platform.
bool bareName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Encodes in memory. A null image or a missing JPEG writer makes save() return false, which
// becomes an exception, so callers do not get empty bytes for a failed encoding.
QByteArray jpegOf(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", quality))
        throw std::runtime_error("图片不能存为JPEG格式");
    return bytes;
}

} // namespace

GoodsPictures::GoodsPictures(db::Connection &c, const QString &goodsCode, Storage storage, const QString &programFolder)
    : m_c(c), m_code(goodsCode), m_storage(storage), m_folder(programFolder),
      m_rows(std::make_unique<db::Dataset>(c, QStringLiteral("SP_PIC"), QStringList{QStringLiteral("SPBM"), QStringLiteral("XH")}))
{
    // Loads all slots of the item together, pictures included; SPBM and XH form the key by which
    // the rows are written back.
    m_rows->load(QStringLiteral("select * from SP_PIC where SPBM=? order by XH"), {goodsCode});
}

// Defined here because the header only forward-declares db::Dataset, and the unique_ptr needs the
// full type to delete it.
GoodsPictures::~GoodsPictures() = default;

QString GoodsPictures::pictureFolder() const
{
    return QDir(m_folder).filePath(QStringLiteral("Picture"));
}

// Returns the dataset row whose XH is the slot, or -1 when the slot has no row yet.
int GoodsPictures::findRow(int slot) const
{
    for (int r = 0; r < m_rows->rowCount(); ++r)
        if (m_rows->value(r, QStringLiteral("XH")).toInt() == slot)
            return r;
    return -1;
}

// Returns the slot's row, appending one if needed, after dropping blank appended rows of other
// slots: going from an empty slot 2 to an empty slot 3 removes the row of 2 and adds one for 3.
// The loop runs backwards so that removeRow does not shift rows still to be visited. Row numbers
// obtained before this call may no longer fit.
int GoodsPictures::slotRow(int slot)
{
    // Rows appended for slots left without a photo are never written.
    for (int r = m_rows->rowCount() - 1; r >= 0; --r)
        if (m_rows->rowState(r) == db::Dataset::RowState::Inserted && m_rows->value(r, QStringLiteral("XH")).toInt() != slot
            && m_rows->value(r, QStringLiteral("PIC")).toByteArray().isEmpty()
            && m_rows->value(r, QStringLiteral("FileName")).toString().isEmpty())
            m_rows->removeRow(r);
    // Looked up only after the clean-up, since removing rows moves the ones behind them.
    int row = findRow(slot);
    if (row < 0) {
        row = m_rows->appendRow();
        m_rows->setValue(row, QStringLiteral("SPBM"), m_code);
        m_rows->setValue(row, QStringLiteral("XH"), slot);
    }
    return row;
}

// Without a stored FileName the name is built from code and slot: code A100, slot 2 gives
// A100-2.JPG in the Picture folder. A name containing a separator is returned as it stands.
QString GoodsPictures::fileOf(int slot) const
{
    const int row = findRow(slot);
    QString name = row >= 0 ? m_rows->value(row, QStringLiteral("FileName")).toString().trimmed() : QString();
    if (name.isEmpty())
        name = QStringLiteral("%1-%2.JPG").arg(m_code).arg(slot);
    return bareName(name) ? QDir(pictureFolder()).filePath(name) : name;
}

// Both storages need a row for the slot. In file storage the file must also exist on this
// computer, and a row without FileName is judged by the default name from fileOf.
bool GoodsPictures::hasPhoto(int slot) const
{
    const int row = findRow(slot);
    if (row < 0)
        return false;
    if (m_storage == InFiles)
        return QFileInfo::exists(fileOf(slot));
    return !m_rows->value(row, QStringLiteral("PIC")).toByteArray().isEmpty();
}

// Gives a null image for an empty slot and also for data that cannot be decoded, so callers test
// isNull() only.
QImage GoodsPictures::image(int slot) const
{
    if (!hasPhoto(slot))
        return {};
    if (m_storage == InFiles)
        return QImage(fileOf(slot));
    return QImage::fromData(m_rows->value(findRow(slot), QStringLiteral("PIC")).toByteArray());
}

// A server account set keeps the bare name (each computer has its own
// Picture folder), an embedded one the full path.
void GoodsPictures::setFileName(int row, const QString &path)
{
    if (m_c.kind() == db::Kind::PostgreSQL) {
        const QFileInfo file(path);
        const QString inFolder = QDir(pictureFolder()).filePath(file.fileName());
        // A file chosen elsewhere is copied in, or the bare name would find nothing.
        if (QFileInfo(inFolder).absoluteFilePath() != file.absoluteFilePath()) {
            QDir().mkpath(pictureFolder());
            // QFile::copy does not overwrite, so an older file of that name has to go first. The
            // path comparison above keeps a picture already in the folder from being deleted as
            // its own target.
            QFile::remove(inFolder);
            if (!QFile::copy(path, inFolder))
                throw std::runtime_error(QStringLiteral("图片文件不能复制到[%1]").arg(pictureFolder()).toStdString());
        }
        m_rows->setValue(row, QStringLiteral("FileName"), file.fileName());
    } else {
        m_rows->setValue(row, QStringLiteral("FileName"), QFileInfo(path).absoluteFilePath());
    }
}

// The file is decoded before any row is touched, so a file that is no picture throws and leaves
// the dataset unchanged.
void GoodsPictures::storeFile(int slot, const QString &path)
{
    QImageReader reader(path);
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(QStringLiteral("[%1]不是有效的图片文件").arg(path).toStdString());
    const int row = slotRow(slot);
    if (m_storage == InFiles) {
        setFileName(row, path);
    } else {
        QByteArray bytes;
        QFile file(path);
        // A JPEG goes into the row byte for byte, which spares it a second lossy compression.
        // Other formats, or a JPEG that cannot be reopened, are encoded from the decoded image at
        // quality 75.
        if (format == "jpeg" && file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        else
            bytes = jpegOf(image, 75);
        m_rows->setValue(row, QStringLiteral("PIC"), bytes);
    }
    write();
}

// `path` matters in file storage only, where it must name the target file; in database storage the
// photo is encoded into the row and the default empty path will do.
void GoodsPictures::storeImage(int slot, const QImage &photo, const QString &path)
{
    const int row = slotRow(slot);
    if (m_storage == InFiles) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Only a .bmp suffix, in any case, selects BMP; every other name receives JPEG data
        // whatever its suffix.
        if (!photo.save(path, path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) ? "BMP" : "JPG", 75))
            throw std::runtime_error(QStringLiteral("照片不能保存到[%1]").arg(path).toStdString());
        // FileName is set only after the file has been saved, because setFileName may have to copy
        // it into the Picture folder.
        setFileName(row, path);
    } else {
        m_rows->setValue(row, QStringLiteral("PIC"), jpegOf(photo, 75));
    }
    write();
}

void GoodsPictures::remove(int slot)
{
    const int row = findRow(slot);
    if (row < 0)
        return;
    // The file goes before the row because fileOf reads FileName from that row; afterwards it
    // would fall back to the default name.
    if (m_storage == InFiles)
        QFile::remove(fileOf(slot));
    m_rows->removeRow(row);
    write();
}

// Sends every pending change of the dataset, not just one slot's, in a single transaction.
void GoodsPictures::write()
{
    db::runInTransaction(m_c, [&] { m_rows->write(); });
}

// --------------------------------------------------------- TFormShowPicture

TFormShowPicture::TFormShowPicture(const QString &deptCode, const QString &goodsCode, QWidget *parent) : QDialog(parent)
{
    // The object name doubles as the ini section for the window size, so it has to be set before
    // the size is read below and stay the same until done() writes it.
    setObjectName(QStringLiteral("FormShowPicture"));
    TFormDM &dm = DM();
    // Only the setting 1 selects files; any other value means database storage.
    m_pictures = std::make_unique<GoodsPictures>(dm.MainConnection, goodsCode,
                                                 dm.Machine.PictureStorage == 1 ? GoodsPictures::InFiles : GoodsPictures::InDatabase,
                                                 dm.programFolder());
    QString caption = QStringLiteral("商品图片(例)");
    // The stock figure needs both a department and the right POS_SEE_KCSL; otherwise the caption
    // stays plain and no query runs.
    if (!deptCode.isEmpty() && dm.Rights.hasOther(dm.Login.LoginName, QStringLiteral("POS_SEE_KCSL"))) {
        const double stock = dm.MainConnection
                                 .scalar(QStringLiteral("select sum(KCSL) from KC_KCDTB where BMBM=? and SPBM=?"), {deptCode, goodsCode})
                                 .toDouble();
        caption += QStringLiteral(" - 库存数量:")
                   + (stock == 0 ? QStringLiteral("无") : core::FormatNumber(12, dm.Options.QtyDecimals, false, stock).trimmed());
    }
    setWindowTitle(caption);

    auto *slotBar = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        m_slots[std::size_t(i)] = new QRadioButton(QStringLiteral("图片%1").arg(i + 1), this);
        slotBar->addWidget(m_slots[std::size_t(i)]);
        // clicked is not emitted by setChecked, so showSlot can check the button itself without
        // calling itself again. Buttons are indexed from 0, slots from 1.
        connect(m_slots[std::size_t(i)], &QRadioButton::clicked, this, [this, i] { showSlot(i + 1); });
    }
    slotBar->addStretch();
    m_view = new QLabel(this);
    m_view->setObjectName(QStringLiteral("Image1"));
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setMinimumSize(320, 240);
    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &text, std::function<void()> fn) { addToolButton(buttons, text, this, std::move(fn)); };
    button(QStringLiteral("选择图片[&C]"), [this] { chooseFile(); });
    button(QStringLiteral("删除图片[&D]"), [this] { deletePhoto(); });
    button(QStringLiteral("拍摄图片[&F]"), [this] { takePhoto(); });
    button(QStringLiteral("退出[&E]"), [this] { reject(); });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(slotBar);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    int width = 512, height = 391;
    if (dm.DefaultIni) {
        width = dm.DefaultIni->readInteger(objectName(), QStringLiteral("width"), width);
        height = dm.DefaultIni->readInteger(objectName(), QStringLiteral("height"), height);
    }
    // A saved size only counts above the minimum: a stored width of 400 becomes 512.
    resize(qMax(512, width), qMax(391, height));
    setMinimumSize(512, 391);
    // Clears whatever the resizing above may have set, so that done() saves the size only after a
    // later change.
    m_resized = false;
    showSlot(1);
}

TFormShowPicture::~TFormShowPicture() = default;

// Answers from the property left by the last markSlots() call, without asking the storage; `slot`
// must be 1 to 5, as it is not checked here.
bool TFormShowPicture::slotMarked(int slot) const
{
    return m_slots[std::size_t(slot - 1)]->property("marked").toBool();
}

// A slot that has a photo is captioned in blue.
void TFormShowPicture::markSlots()
{
    for (int i = 0; i < 5; ++i) {
        const bool marked = m_pictures->hasPhoto(i + 1);
        m_slots[std::size_t(i)]->setProperty("marked", marked);
        // An empty style sheet takes the blue away again when a slot has lost its photo.
        m_slots[std::size_t(i)]->setStyleSheet(marked ? QStringLiteral("color: blue") : QString());
    }
}

void TFormShowPicture::showSlot(int slot)
{
    // Out-of-range slots are clamped, 0 to 1 and 9 to 5, which keeps the array index below valid.
    m_slot = qBound(1, slot, 5);
    m_slots[std::size_t(m_slot - 1)]->setChecked(true);
    // Has to come before markSlots() and image(): hasPhoto reports nothing for a slot without a
    // row, even if a file with the default name exists.
    m_pictures->slotRow(m_slot);
    markSlots();
    const QImage image = m_pictures->image(m_slot);
    if (image.isNull()) {
        m_view->setPixmap({});
        m_view->setText(QStringLiteral("无图片(例)"));
    } else {
        // A QLabel holds either text or a pixmap, and setting one clears the other; setting the
        // text after the pixmap would wipe the picture.
        m_view->setText({});
        m_view->setPixmap(QPixmap::fromImage(image).scaled(m_view->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void TFormShowPicture::chooseFile()
{
    if (DM().LacksRight(this, QStringLiteral("SPTZ")))
        return;
    const QString file = ui::dialogs().chooseFile(this, false, QStringLiteral("选择图片"), DM().programFolder(),
                                                  QStringLiteral("JPG files (*.JPG)|*.JPG"), {});
    if (file.isEmpty())
        return;
    try {
        m_pictures->storeFile(m_slot, file);
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("选择图片"), QString::fromUtf8(e.what()));
    }
    // Runs after a failure too, so the view and the marks show what the rows now hold.
    showSlot(m_slot);
}

void TFormShowPicture::deletePhoto()
{
    if (DM().LacksRight(this, QStringLiteral("SPTZ")))
        return;
    // An empty slot is left at once, without a question.
    if (!m_pictures->hasPhoto(m_slot) || !ui::askYesNo(this, QStringLiteral("您确信要删除该图片吗?")))
        return;
    try {
        m_pictures->remove(m_slot);
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("删除图片"), QString::fromUtf8(e.what()));
    }
    // Moves to the slot before, 3 to 2, while slot 1 stays at 1; a failed deletion moves as well.
    showSlot(qMax(1, m_slot - 1));
}

void TFormShowPicture::takePhoto()
{
    if (DM().LacksRight(this, QStringLiteral("SPTZ")))
        return;
    // The camera window works on this window's GoodsPictures, so it must not outlive it; as a
    // local object it is gone, and its camera stopped, when this method returns.
    TFormCapture capture(*m_pictures, m_slot, this);
    ui::dialogs().runModal(capture);
    showSlot(m_slot);
}

void TFormShowPicture::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // Size changes before the window is visible come from setting it up and do not count as the
    // user's.
    if (isVisible())
        m_resized = true;
}

// Buttons and closing alike end a QDialog through done(), so the size is saved in this one place.
void TFormShowPicture::done(int r)
{
    if (m_resized && DM().DefaultIni) {
        DM().DefaultIni->writeInteger(objectName(), QStringLiteral("width"), width());
        DM().DefaultIni->writeInteger(objectName(), QStringLiteral("height"), height());
    }
    QDialog::done(r);
}

// ------------------------------------------------------------- TFormCapture

TFormCapture::TFormCapture(GoodsPictures &pictures, int slot, QWidget *parent)
    : QDialog(parent), m_pictures(pictures), m_slot(slot)
{
    setObjectName(QStringLiteral("FormCapture"));
    setWindowTitle(QStringLiteral("拍照(为了确保视频与照片一致，建议点击[视频格式]按钮，将图像分辨率设为640x480)"));
    auto *tabs = new QTabWidget(this);
    auto *video = new QVideoWidget;
    video->setMinimumSize(640, 480);
    m_shown = new QLabel;
    m_shown->setAlignment(Qt::AlignCenter);
    tabs->addTab(video, QStringLiteral("视频"));
    tabs->addTab(m_shown, QStringLiteral("照片"));
    m_stretch = new QCheckBox(QStringLiteral("照片自动缩放"), this);
    m_stretch->setChecked(DM().DefaultIni && DM().DefaultIni->readBool(QStringLiteral("Public"), QStringLiteral("Capture_Stretch"), false));
    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &text, std::function<void()> fn) { addToolButton(buttons, text, this, std::move(fn)); };
    button(QStringLiteral("拍照(&C)"), [this] { grab(); });
    button(QStringLiteral("保存(&S)"), [this] { savePhoto(); });
    button(QStringLiteral("视频格式"), [this] {
        // The camera's 640x480 format, when it has one.
        if (!m_camera)
            return;
        // Takes the first format with that resolution, whatever its pixel format or frame rate;
        // without one the current format stays.
        for (const QCameraFormat &f : m_camera->cameraDevice().videoFormats())
            if (f.resolution() == QSize(640, 480)) {
                m_camera->setCameraFormat(f);
                break;
            }
    });
    button(QStringLiteral("视频来源"), [this] {
        // The next camera of the computer.
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (!m_camera || cameras.size() < 2)
            return;
        // Wraps round: from the last of three cameras (2+1) % 3 leads back to 0. A camera no
        // longer in the list gives -1, which also leads to 0.
        const qsizetype at = cameras.indexOf(m_camera->cameraDevice());
        m_camera->setCameraDevice(cameras.at((at + 1) % cameras.size()));
    });
    buttons->addWidget(m_stretch);
    button(QStringLiteral("退出(&E)"), [this] { reject(); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(buttons);
    // Connected after the box got its saved state, so restoring the setting does not write it back
    // or draw.
    connect(m_stretch, &QCheckBox::toggled, this, [this](bool on) {
        if (DM().DefaultIni)
            DM().DefaultIni->writeBool(QStringLiteral("Public"), QStringLiteral("Capture_Stretch"), on);
        showPhoto();
    });

    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    // Without a camera the three media objects stay null and the window still opens; the buttons
    // and grab() test for that.
    if (!device.isNull()) {
        m_session = std::make_unique<QMediaCaptureSession>();
        m_camera = std::make_unique<QCamera>(device);
        m_capture = std::make_unique<QImageCapture>();
        m_session->setCamera(m_camera.get());
        m_session->setImageCapture(m_capture.get());
        m_session->setVideoOutput(video);
        connect(m_capture.get(), &QImageCapture::imageCaptured, this, [this, tabs](int, const QImage &frame) {
            // The frame is kept as Capture.bmp in the program folder too.
            frame.save(QDir(DM().programFolder()).filePath(QStringLiteral("Capture.bmp")), "BMP");
            setPhoto(frame);
            tabs->setCurrentIndex(1);
        });
        connect(m_capture.get(), &QImageCapture::errorOccurred, this,
                [this] { ui::showWarning(this, QStringLiteral("拍照片失败")); });
        m_camera->start();
    }
}

TFormCapture::~TFormCapture()
{
    if (m_camera)
        m_camera->stop();
}

// Only starts the capture. The frame arrives later through imageCaptured, which passes it to
// setPhoto. A missing camera, or one still starting or busy, gives the warning instead.
void TFormCapture::grab()
{
    if (!m_capture || !m_capture->isReadyForCapture()) {
        ui::showWarning(this, QStringLiteral("拍照片失败"));
        return;
    }
    m_capture->capture();
}

void TFormCapture::setPhoto(const QImage &photo)
{
    m_photo = photo;
    showPhoto();
}

void TFormCapture::showPhoto()
{
    if (m_photo.isNull()) {
        m_shown->clear();
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(m_photo);
    // Only the displayed pixmap is stretched; m_photo keeps the full frame, so the check box has
    // no effect on what is saved.
    m_shown->setPixmap(m_stretch->isChecked() ? pixmap.scaled(m_shown->size(), Qt::IgnoreAspectRatio) : pixmap);
}

// Returns true only when the photo was stored; no photo, a cancelled file choice and a failure all
// give false. The window stays open in each case.
bool TFormCapture::savePhoto()
{
    if (m_photo.isNull())
        return false;
    QString path;
    if (m_pictures.storage() == GoodsPictures::InFiles) {
        path = ui::dialogs().chooseFile(this, true, QStringLiteral("保存照片"), m_pictures.pictureFolder(),
                                        QStringLiteral("JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp"),
                                        m_pictures.goodsCode());
        if (path.isEmpty())
            return false;
        // The suffix decides the format in storeImage, so a name typed without one gets .jpg: A100
        // becomes A100.jpg.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".jpg");
    }
    try {
        m_pictures.storeImage(m_slot, m_photo, path);
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("保存"), QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void installGoodsPictures()
{
    core::entryPoints().showGoodsPicture.install([](const QString &goodsCode, const QString &deptCode) {
        if (goodsCode.isEmpty())
            return core::Outcome::Cancelled;
        // Mind the order: the entry point receives goods code then department, the window takes
        // department then goods code. Both are strings, so a swap would compile.
        TFormShowPicture window(deptCode, goodsCode);
        ui::dialogs().runModal(window);
        return core::Outcome::Ok;
    });
}

} // namespace masterdata
