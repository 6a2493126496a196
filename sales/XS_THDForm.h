// TFormXS_THD "销售退货单": the sales return window.
#pragma once

#include "SalesBillForm.h"

namespace sales {

class TFormXS_THD : public SalesBillForm {

public:
    explicit TFormXS_THD(QWidget *parent = nullptr);
    TFormXS_THD(const business::DocumentSession &session, QWidget *parent = nullptr);
};

} // namespace sales
