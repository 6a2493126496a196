// TFormXS_XSD_POS "前台销售": the cashier's sale screen. It writes ordinary
// sales tickets; what it adds is the counter's way: the barcode box and hot
// keys, holding (挂单) and recalling (提单) bills, the split of the payment in
// the counter's dialog while the customer display and the voice follow the
// amounts, the posting (落单, the ticket's audit), the drawer, the receipt
// and the next bill.
#pragma once

#include "CounterBillForm.h"
#include "CustomerDisplay.h"

#include <memory>

class QCheckBox;

namespace sales {

class TFormXS_XSD_POS : public CounterBillForm {
public:
    explicit TFormXS_XSD_POS(QWidget *parent = nullptr);
    TFormXS_XSD_POS(const business::DocumentSession &session, QWidget *parent = nullptr);
    ~TFormXS_XSD_POS() override;

    // The window in its modal host on a number (empty: the next bill); the
    // caller shows it and frees it.
    static CounterHost *CreateByID(QWidget *owner, const QString &number);
    static CounterHost *CreateByID(QWidget *owner, const QString &number, const business::DocumentSession &session);

    QLineEdit *Edit_LJJF = nullptr, *Edit_SYJF = nullptr;                   // 累计积分, 剩余积分
    QLineEdit *Edit_QDYS = nullptr, *Edit_QDSK = nullptr, *Edit_QDZL = nullptr; // the previous bill
    QCheckBox *CheckBoxSound = nullptr, *CheckBoxSearchFast = nullptr;
    QPushButton *btGD = nullptr, *btTD = nullptr, *btLD = nullptr, *btDY = nullptr, *btJS = nullptr,
                *btExit = nullptr;

    // 挂单, 提单, 落单, 打印 and 结算 (on a posted bill).
    void btGDClick();
    void btTDClick();
    bool btLDClick();
    void btDYClick();
    void btJSClick();
    // The split dialog with the display and the voice; true on OK.
    bool Settle();
    // The receipt (or report) of the open bill, AllCopies times; false when
    // nothing was printed.
    bool PrintBill();
    void ShowOnDisplay(int lamp, double amount);
    CustomerDisplay &display() { return *m_display; }

protected:
    bool kindHotKey(int action) override;
    void showHeader() override;
    void setButtonsAndEditors() override;
    void signOff() override;
    void showGoodsText(const QString &name) override;
    QWidget *postButton() const override;

private:
    void setupSale();
    // The member notice of the posted bill, after the posting, not awaited.
    void sendNotice();

    std::unique_ptr<CustomerDisplay> m_display;
    bool m_drawerAfterPost = false, m_printAfterPost = false;
    double m_shownTotal = -1;
};

} // namespace sales
