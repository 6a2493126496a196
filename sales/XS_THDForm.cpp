/*
 * Opens SalesBillForm as a return by passing true, and sets the object name that tells this window
 * apart.
 */
#include "XS_THDForm.h"

namespace sales {

TFormXS_THD::TFormXS_THD(QWidget *parent) : SalesBillForm(true, parent)
{
    setObjectName(QStringLiteral("TFormXS_THD"));
}

TFormXS_THD::TFormXS_THD(const business::DocumentSession &session, QWidget *parent)
    : SalesBillForm(true, session, parent)
{
    setObjectName(QStringLiteral("TFormXS_THD"));
}

} // namespace sales
