/*
 * Fills the window registry for one program and connects libraries that do not call each other
 * directly. The program kind is set first, then the libraries register their windows, and last the
 * recharge service gets its implementation. The test fixtures clear the registry before they call
 * this again.
 */
#include "Libraries.h"

#include <QDialog>
#include <memory>

#include "accounting/Windows.h"
#include "accountsets/Windows.h"
#include "business/Windows.h"
#include "core/MainForm.h"
#include "core/SettlementServices.h"
#include "platform/ui/Dialogs.h"
#include "queries/Windows.h"
#include "masterdata/Windows.h"
#include "membership/MemberWindows.h"
#include "membership/Windows.h"
#include "pos/Windows.h"
#include "sales/Windows.h"
#include "settlement/JS_CZDForm.h"
#include "settlement/Windows.h"
#include "stock/Windows.h"

void registerLibraries(core::ProgramKind program)
{
    core::setCurrentProgram(program);
    core::registerShellWindows();
    business::registerWindows();
    zt::registerWindows();
    queries::registerWindows();
    masterdata::registerWindows();
    sales::registerWindows();
    stock::registerWindows();
    settlement::registerWindows();
    accounting::registerWindows();
    membership::registerWindows();
    membership::registerMemberWindows();
    pos::registerWindows();
    // The member windows open a member's recharge; settlement builds it.
    core::settlementServices().rechargeMember.install([](QWidget *owner, const QString &memberCode) {
        // The unique_ptr frees the dialog on return, so closed windows do not pile up under a
        // long-lived owner.
        std::unique_ptr<QDialog> window(settlement::TFormJS_CZD::CreateForMember(owner, memberCode));
        ui::dialogs().runModal(*window);
        // Returned however the dialog was closed, so a caller cannot read a cancel from it.
        return core::Outcome::Ok;
    });
}
