// TFormHY_DFD "兑现积分单" on the document frame (header only), and the
// member's points history TFormHY_Dxjf "兑现积分历程".
#pragma once

#include "PointsService.h"
#include "business/DocumentForm.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QTableWidget;

class TFormHY_DFD : public business::TFormDocument {
    Q_OBJECT
public:
    explicit TFormHY_DFD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);

    // A new document for the member, or an existing one, each in a modal
    // window of its own (owned by the caller).
    static QDialog *CreateByHY(QWidget *owner, const QString &memberCode, business::DocumentSession *session = nullptr);
    static QDialog *CreateByID(QWidget *owner, const QString &number, business::DocumentSession *session = nullptr);

    membership::PointsRedemptionService &bill() { return static_cast<membership::PointsRedemptionService &>(service()); }
    // The member typed (true) or chosen: matches, choice, then the member set.
    void memberEntered(const QString &text, bool typed);
    // The points typed: refused above the member's remaining points.
    bool pointsEntered();
    void btTSClick();

    QLineEdit *DBEdit_DW = nullptr, *DBEdit_SYJF = nullptr, *DBEdit_DXJF = nullptr, *DBMemo_BZ = nullptr;
    QPushButton *btTS = nullptr;
    QComboBox *DBLookupComboboxEh_BM = nullptr, *DBLookupComboboxEh_JBR = nullptr, *DBComboBox_DXNR = nullptr;
    QLabel *Label_DWMC = nullptr, *Label_BMMC = nullptr, *Label_JBRMC = nullptr, *Label_ZDR = nullptr, *Label_SHR = nullptr;

protected:
    void afterOpen() override;
    bool kindHotKey(int action) override;

private:
    void showMember();
    void fillContents();
    bool m_memberTyped = false;
};

class TFormHY_Dxjf : public QDialog {
    Q_OBJECT
public:
    TFormHY_Dxjf(QWidget *owner, const QString &memberName, const QString &memberCode);
    QTableWidget *DBGridEh1 = nullptr;
};

namespace membership {
// The registry entry of the redemption window (kind DFD, both programs).
core::WindowEntry pointsWindowEntry();
} // namespace membership
