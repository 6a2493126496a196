// TFormXS_JBD "交接班单": the cashier hands the counter over. The window
// shows what the cashier posted since the last handover (ShiftHandover.h),
// the cash and the money per settlement method; after the receiver chose
// himself and typed his password it writes the handover, and on closing
// switches the program's login to the receiver. Modal result OK exactly
// when a handover was confirmed.
#pragma once

#include "ShiftHandover.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TFormDM;

namespace sales {

class TFormXS_JBD : public QDialog {
public:
    // mode: "后台" or "前台", used in the log rows of the login switch.
    TFormXS_JBD(TFormDM &dm, const QString &mode, QWidget *parent = nullptr);
    ~TFormXS_JBD() override;
    static TFormXS_JBD *CreateByMode(QWidget *owner, const QString &mode);
    const QString &mode() const { return m_mode; }

    QLineEdit *Edit_ID = nullptr, *Edit_RQ = nullptr, *Edit_BZ = nullptr;
    QLineEdit *Edit_CSJE = nullptr, *Edit_YYJE = nullptr, *Edit_QXJE = nullptr, *Edit_BBYE = nullptr;
    QComboBox *ComboBox_GBR = nullptr;
    QLineEdit *Edit_GBR = nullptr, *Edit_MM = nullptr;
    QTableWidget *GridKinds = nullptr, *GridMethods = nullptr;
    QCheckBox *CheckBoxPrint = nullptr;
    QPushButton *btJB = nullptr, *btPrint = nullptr, *btJJBJL = nullptr, *btDJMX = nullptr, *btSPMX = nullptr,
                *btSCGD = nullptr, *btFormat = nullptr, *btExit = nullptr;

    const ShiftFigures &figures() const { return m_figures; }
    // 确认交班: true when the handover was written.
    bool btJBClick();
    bool btPrintClick();
    void btSCGDClick();
    // The number written by the confirmation (empty before).
    QString handedOver() const { return m_written; }
    // Closing: after a handover the login goes over to the receiver and the
    // result is OK.
    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void readFigures();
    void showFigures();
    void updateCashTotal();
    bool lacksMenuRight(const QString &code, const QString &caption);
    const ShiftReceiver *receiver() const;

    TFormDM &m_dm;
    QString m_mode;
    ShiftCashier m_cashier;
    ShiftFigures m_figures;
    std::vector<ShiftReceiver> m_receivers;
    QString m_number, m_written, m_password;
    bool m_switched = false;
};

} // namespace sales
