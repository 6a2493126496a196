// TFormXS_XSD "销售出库单": the sales ticket window.
#pragma once

#include "SalesBillForm.h"

namespace sales {

class TFormXS_XSD : public SalesBillForm {

public:
    explicit TFormXS_XSD(QWidget *parent = nullptr);
    TFormXS_XSD(const business::DocumentSession &session, QWidget *parent = nullptr);

protected:
    // Hot key 430: the sign-off dialog on the saved ticket, then the ticket
    // is read again with the signed prices.
    void signOff() override;
};

} // namespace sales
