// Coupons (代金券): TFormDJQ_Main "代金券管理" lists the batches of a date
// range with the coupons of the current batch and keeps the account set's
// coupon-promotion options; TFormDJQ_Add "代金券信息" enters a new batch
// (its numbered coupons written with it) or edits a saved one's name, face
// value, dates and note.
#pragma once

#include "platform/db/Dataset.h"

#include <QDialog>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {
class DataGrid;
}

namespace membership {
// Saves the batch of the dataset's row 0 (a new batch with its coupons) in
// one unit; the refusal to show, empty when saved. A number another batch
// took meanwhile is named.
QString saveCouponBatch(db::Dataset &batch, const QString &operatorName);
// "( 共" n " 张 ; 面值 " value " )" for the coupons shown.
QString couponTotalText(int count, double faceValue);
} // namespace membership

class TFormDJQ_Main : public QDialog {
    Q_OBJECT
public:
    explicit TFormDJQ_Main(QWidget *parent = nullptr);
    ~TFormDJQ_Main() override;

    db::Dataset &batches() { return *m_batches; }
    db::Dataset &coupons() { return *m_coupons; }
    db::Dataset &options() { return *m_options; }
    int currentBatch() const;
    void setCurrentBatch(int row);

    void tbHZClick();
    void tbAddClick();
    void tbEditClick();
    void tbDeleteClick();
    // The coupons of the current batch under the chosen radio button.
    void showCoupons();
    // Posts the changed option columns; false (the reason shown) when that failed.
    bool postOptions();

    QComboBox *ComboBox_sd = nullptr;
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QRadioButton *rb_all = nullptr, *rb0 = nullptr, *rb1 = nullptr;
    QLabel *lbTotal = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr, *DBGridEh2 = nullptr;
    QCheckBox *DBCheckBox_QY = nullptr, *DBCheckBox_DZ = nullptr, *DBCheckBox_HY = nullptr, *DBCheckBox_JF = nullptr,
              *DBCheckBox_BH = nullptr;
    QLineEdit *DBEdit_MZJE = nullptr, *DBEdit_DKJE = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    std::unique_ptr<db::Dataset> m_batches, m_coupons, m_options;
};

class TFormDJQ_Add : public QDialog {
    Q_OBJECT
public:
    // Without a list: a new batch; with the main window's list: its current
    // batch, stepping through the list with 上移/下移.
    TFormDJQ_Add(QWidget *owner, TFormDJQ_Main *list = nullptr);
    ~TFormDJQ_Add() override;

    db::Dataset &batch() { return *m_batch; }
    // Loads the batch of the number (a new one when none).
    void loadBatch(const QString &number);
    bool isNewBatch() const { return m_new; }
    void btSaveClick();
    void btPriorClick();
    void btNextClick();
    // The field rules of PH, SL and QH as typed.
    void Edit_PHExit();
    void Edit_SLChange();
    void Edit_QHExit();

    QLineEdit *DBEdit_PH = nullptr, *DBEdit_MC = nullptr, *DBEdit_SL = nullptr, *DBEdit_QH = nullptr, *DBEdit_ZH = nullptr,
              *DBMemo_BZ = nullptr;
    QComboBox *DBComboBox_MZ = nullptr;
    QDateEdit *DateTimePicker_RQ = nullptr, *DateTimePicker_QQ = nullptr, *DateTimePicker_ZQ = nullptr;
    QLabel *lbHint = nullptr;
    QPushButton *btSave = nullptr, *btPrior = nullptr, *btNext = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;

private:
    void showBatch();
    void takeText(const char *field, const QString &text);
    void stepButtons();

    TFormDJQ_Main *m_list = nullptr;
    std::unique_ptr<db::Dataset> m_batch;
    bool m_new = true;
    bool m_showing = false;
    bool m_closing = false;
};
