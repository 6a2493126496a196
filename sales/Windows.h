// The windows of the sales library, registered with core's registry.
#pragma once

namespace sales {

void registerWindows();
// The sales ticket, the sales return and the sign-off dialog.
void registerTicketWindows();
// The sales order and the replenishment bill.
void registerOrderWindows();
// The sales reports.
void registerReportWindows();
// The counter sale and return, the shift handover and the shift reports.
void registerCounterWindows();

} // namespace sales
