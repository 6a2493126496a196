#include "XS_XSDForm.h"

#include "XS_QDYHForm.h"
#include "platform/ui/Dialogs.h"

namespace sales {

TFormXS_XSD::TFormXS_XSD(QWidget *parent) : SalesBillForm(false, parent)
{
    setObjectName(QStringLiteral("TFormXS_XSD"));
}

TFormXS_XSD::TFormXS_XSD(const business::DocumentSession &session, QWidget *parent)
    : SalesBillForm(false, session, parent)
{
    setObjectName(QStringLiteral("TFormXS_XSD"));
}

void TFormXS_XSD::signOff()
{
    const QString number = bill().number();
    {
        std::unique_ptr<TFormXS_QDYH> d(TFormXS_QDYH::CreateByID(this, number));
        ui::dialogs().runModal(*d);
    }
    bill().openHeader(number);
    bill().openRest();
    afterOpen();
    RecalcTotals();
    setButtonsAndEditors();
}

} // namespace sales
