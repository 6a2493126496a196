// Goods photos: up to five slots per goods item, kept as JPEG in SP_PIC or
// as files under the program folder's Picture folder (per computer, the
// setting FS). TFormShowPicture shows and changes them; TFormCapture takes
// one with a camera.
#pragma once

#include <QDialog>
#include <QImage>
#include <array>
#include <memory>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QRadioButton;
class QCheckBox;

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace masterdata {

// The photo rows of one goods item and where their pictures lie.
class GoodsPictures {
public:
    enum Storage { InDatabase = 0, InFiles = 1 };
    GoodsPictures(db::Connection &c, const QString &goodsCode, Storage storage, const QString &programFolder);
    ~GoodsPictures();

    db::Dataset &rows() { return *m_rows; }
    const QString &goodsCode() const { return m_code; }
    Storage storage() const { return m_storage; }
    QString pictureFolder() const;
    // The row of slot 1..5; a missing one is appended (written with its photo).
    int slotRow(int slot);
    bool hasPhoto(int slot) const;
    // The file of a slot in file storage: FileName, else code-slot.JPG; a
    // bare name lies in the Picture folder.
    QString fileOf(int slot) const;
    QImage image(int slot) const;
    // A chosen picture file: its JPEG in the row, or (file storage) its
    // name. Throws on a file that is no picture and on database errors.
    void storeFile(int slot, const QString &path);
    // A taken photo as JPEG of quality 75; in file storage saved as `path`.
    void storeImage(int slot, const QImage &photo, const QString &path = {});
    // Deletes the photo (and its file in file storage).
    void remove(int slot);

private:
    int findRow(int slot) const;
    void setFileName(int row, const QString &path);
    void write();

    db::Connection &m_c;
    QString m_code;
    Storage m_storage;
    QString m_folder;
    std::unique_ptr<db::Dataset> m_rows;
};

class TFormShowPicture : public QDialog {
    Q_OBJECT
public:
    TFormShowPicture(const QString &deptCode, const QString &goodsCode, QWidget *parent = nullptr);
    ~TFormShowPicture() override;

    GoodsPictures &pictures() { return *m_pictures; }
    int slot() const { return m_slot; }
    // Shows slot 1..5 (the slot captions are refreshed).
    void showSlot(int slot);
    bool slotMarked(int slot) const;
    QLabel *view() const { return m_view; }
    // 选择图片, 删除图片, 拍摄图片.
    void chooseFile();
    void deletePhoto();
    void takePhoto();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void done(int r) override;

private:
    void markSlots();
    std::unique_ptr<GoodsPictures> m_pictures;
    std::array<QRadioButton *, 5> m_slots{};
    QLabel *m_view = nullptr;
    int m_slot = 1;
    bool m_resized = false;
};

// The camera window: a live view, 拍照 grabs one frame, 保存 stores it in
// the picture window's current slot.
class TFormCapture : public QDialog {
    Q_OBJECT
public:
    TFormCapture(GoodsPictures &pictures, int slot, QWidget *parent = nullptr);
    ~TFormCapture() override;
    // 拍照(&C), 保存(&S).
    void grab();
    bool savePhoto();
    void setPhoto(const QImage &photo);
    const QImage &photo() const { return m_photo; }

private:
    void showPhoto();
    GoodsPictures &m_pictures;
    int m_slot;
    QImage m_photo;
    QLabel *m_shown = nullptr;
    QCheckBox *m_stretch = nullptr;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QImageCapture> m_capture;
};

void installGoodsPictures();

} // namespace masterdata
