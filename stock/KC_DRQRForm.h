// TFormKC_DRQR "调入确认": audited transfers into the operator's
// departments, confirmed (their in side posted) or taken back.
#pragma once

#include "KC_DRQRService.h"

#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <memory>

namespace ui {
class DataGrid;
}

namespace stock {

class TFormKC_DRQR : public QWidget {
    Q_OBJECT
public:
    // Without a session the data module's is used.
    explicit TFormKC_DRQR(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);
    ~TFormKC_DRQR() override;

    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QComboBox *ComboBox_sd = nullptr, *DBLookupComboboxEh_BM = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr; // 待确认, 已确认
    QToolButton *tbHZ = nullptr, *tbExit = nullptr, *sbCmd = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr, *DBGridEh2 = nullptr;
    db::Dataset &transfers() { return *m_list; }
    db::Dataset &transferLines() { return *m_lines; }

    void tbHZClick();
    void sbCmdClick();
    // The transfer under the cursor; -1 when none.
    int currentTransfer() const;
    void selectTransfer(int row);

private:
    void showLines();

    std::unique_ptr<business::DocumentSession> m_owned;
    business::DocumentSession *m_session;
    std::unique_ptr<db::Dataset> m_list, m_lines;
};

void registerTransferConfirmation();

} // namespace stock
