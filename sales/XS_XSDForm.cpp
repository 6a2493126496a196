/*
 * Opens SalesBillForm as a sale by passing false, and answers the sign-off hook with
 * signOffDialog.
 */
#include "XS_XSDForm.h"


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
    signOffDialog();
}

} // namespace sales
