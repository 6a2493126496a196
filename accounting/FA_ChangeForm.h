// 固定资产分类 and the asset card 固定资产增加/减少/修改 with its attached
// equipment and asset voucher; the rules live in FixedAssets.h.
#pragma once

#include "FixedAssets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <optional>

namespace db {
class Dataset;
}
namespace ui {
class DataGrid;
}

namespace accounting {

class TFormFA_Type : public QDialog {
    Q_OBJECT
public:
    explicit TFormFA_Type(QWidget *owner = nullptr);
    ~TFormFA_Type() override;

    ui::DataGrid *DBGridEh1 = nullptr;
    db::Dataset &rows() { return *m_rows; }
    bool tbSaveClick(bool silent = false);
    void insertRow();

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    std::unique_ptr<db::Dataset> m_rows;
};

class TFormFA_Change : public QDialog {
    Q_OBJECT
public:
    TFormFA_Change(QWidget *owner, AssetCard::Mode mode);
    ~TFormFA_Change() override;
    // The card in its mode, on the asset of the code when one is given.
    static TFormFA_Change *CreateByMode(QWidget *owner, const QString &code, AssetCard::Mode mode);

    AssetCard &card() { return m_card; }
    QLineEdit *edit(const QString &column) const { return m_edits.value(column); }
    QComboBox *combo(const QString &column) const { return m_combos.value(column); }

    QTabWidget *PageControl1 = nullptr;
    QLineEdit *Edit_Code = nullptr;
    QGroupBox *Panel_Add = nullptr, *Panel_Cut = nullptr;
    QDateEdit *DateTimePicker_InDate = nullptr, *DateTimePicker_UseDate = nullptr, *DateTimePicker_CutDate = nullptr;
    QPushButton *btFaSub = nullptr, *btAccDepSub = nullptr, *btDepExpSub = nullptr, *btType = nullptr;
    QPushButton *tbSave = nullptr, *tbVoucher = nullptr, *tbDelete = nullptr, *tbExit = nullptr;
    QPushButton *btAttachInsert = nullptr, *btAttachDelete = nullptr;
    ui::DataGrid *DBGridEh_Attachment = nullptr;
    QLabel *Label_Life = nullptr, *Label_Rate = nullptr, *Label_Per = nullptr, *Label_Before = nullptr;

public slots:
    void Edit_CodeExit();
    bool tbSaveClick(bool silent = false);
    void tbVoucherClick();
    void tbDeleteClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildWindow();
    void loadCategories();
    void showValues();
    // The choices shown in the boxes, and the same shown again where the
    // card leaves them empty (written into the card when it is open): what
    // the operator chose survives the category window and a new number.
    QHash<QString, QVariant> choices() const;
    void applyChoices(const QHash<QString, QVariant> &chosen);
    void setView();
    void applyCaptions();
    void fieldEdited(const QString &column);
    // The caption of a field: its label without the closing "：".
    QString captionOf(QWidget *field, const QString &column) const;
    void pickAccount(const QString &category, const char *code, const char *name);
    void focusField(const QString &column);

    AssetCard m_card;
    QString m_lastType;
    bool m_changed = false;
    bool m_showing = false;
    QHash<QString, QLineEdit *> m_edits;
    QHash<QString, QComboBox *> m_combos;
    QList<QWidget *> m_group7, m_group9;
};

// Writes an asset voucher and shows it; its number, or none when the writing
// failed (the reason shown).
std::optional<QString> writeAndShowVoucher(QWidget *owner, const std::function<QString()> &write);
// Writes the rows in one unit: "保存成功！" unless silent, the reason when it
// failed (false).
bool saveAssetRows(QWidget *owner, db::Dataset &rows, bool silent);

} // namespace accounting
