/*
 * Registers the ticket and return windows, pairing each document definition with a factory that
 * makes its form under the given parent.
 */
#include "Windows.h"

#include "XS_THDForm.h"
#include "XS_XSDForm.h"
#include "core/WindowRegistry.h"

namespace sales {

void registerTicketWindows()
{
    core::registerWindow(business::documentWindowEntry(ticketDef(), [](QWidget *parent) {
        return new TFormXS_XSD(parent);
    }));
    core::registerWindow(business::documentWindowEntry(returnDef(), [](QWidget *parent) {
        return new TFormXS_THD(parent);
    }));
}

} // namespace sales
