// TFormKC_BYD "报溢单": the loss document's window putting goods into stock.
#pragma once

#include "KC_BSDForm.h"

namespace stock {

class TFormKC_BYD : public LossOverageForm {
public:
    explicit TFormKC_BYD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr)
        : LossOverageForm(parent, session, false)
    {
    }
};

} // namespace stock
