// 参考单据: the picker of an earlier audited document of one kind, and the
// receipt-line picker that ticks the lines of a purchase receipt for labels.
#pragma once

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
namespace db {
class Dataset;
}
namespace ui {
class DataGrid;
}

namespace queries {

// The header tables a document window may take lines from; any other name
// is refused before it reaches SQL.
bool isReferenceTable(const QString &table);

class TFormCX_CKDJ : public QDialog {
    Q_OBJECT
public:
    // mode 0 everything, 1 without the number row and the partner box, 2 the
    // number row and the list only. Partner and department may be empty.
    TFormCX_CKDJ(QWidget *owner, int mode, db::Dataset &list, const QString &captionWord, const QString &table,
                 const QString &partnerCode, const QString &deptCode);
    ~TFormCX_CKDJ() override;

    QString ChosenID;

    QLabel *Label_ID = nullptr, *Label_Hint = nullptr, *Label_BM = nullptr, *Label_RQ = nullptr;
    QLineEdit *Edit_ID = nullptr;
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QComboBox *ComboBox_sd = nullptr, *DBLookupComboboxEh_BM = nullptr;
    QCheckBox *CheckBox_WLDW = nullptr;
    QPushButton *tbHZ = nullptr, *tbOK = nullptr, *tbExit = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;

public slots:
    void tbHZClick();
    void Edit_IDExit();
    void tbOKClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void showList();

    db::Dataset &m_list;
    QString m_table, m_partner;
    int m_mode = 0;
    bool m_valid = false;
    bool m_idChanged = false;
    bool m_listOpen = false;
};

class TFormCX_RKD : public QDialog {
    Q_OBJECT
public:
    explicit TFormCX_RKD(QWidget *owner = nullptr);
    ~TFormCX_RKD() override;

    QString ChosenID;

    QLineEdit *Edit_ID = nullptr;
    QPushButton *btChoose = nullptr, *btAll = nullptr, *btNone = nullptr, *tbOK = nullptr, *tbExit = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    db::Dataset &lines() { return *m_lines; }

public slots:
    void Edit_IDExit();
    void btChooseClick();
    void setAllTicks(bool on);
    void tbOKClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void load(const QString &number);

    std::unique_ptr<db::Dataset> m_lines;
    QString m_loaded;
    bool m_idChanged = false;
};

} // namespace queries
