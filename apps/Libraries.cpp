#include "Libraries.h"

#include "accounting/Windows.h"
#include "accountsets/Windows.h"
#include "business/Windows.h"
#include "core/MainForm.h"
#include "queries/Windows.h"
#include "masterdata/Windows.h"
#include "membership/Windows.h"
#include "sales/Windows.h"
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
}
