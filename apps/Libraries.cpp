#include "Libraries.h"

#include "accountsets/Windows.h"
#include "business/Windows.h"
#include "queries/Windows.h"

void registerLibraries(core::ProgramKind program)
{
    core::setCurrentProgram(program);
    business::registerWindows();
    zt::registerWindows();
    queries::registerWindows();
}
