#include "Windows.h"

#include "XS_JBDForm.h"
#include "XS_ShiftReportForms.h"
#include "core/WindowRegistry.h"

namespace sales {

void registerCounterWindows()
{
    registerCounterSale();
    registerCounterReturn();
    core::WindowEntry jbd;
    jbd.code = QStringLiteral("XS_JBD");
    jbd.caption = QStringLiteral("交接班单");
    jbd.menuRight = QStringLiteral("FZ_JB");
    jbd.mode = core::OpenMode::Modal;
    jbd.programs = core::ProgramKind::Both;
    jbd.factory = [](QWidget *parent) -> QWidget * { return TFormXS_JBD::CreateByMode(parent, QStringLiteral("后台")); };
    core::registerWindow(std::move(jbd));
    // A handover number opens its lines.
    core::WindowEntry lines;
    lines.code = QStringLiteral("XS204");
    lines.caption = QStringLiteral("交(接)班单结算情况");
    lines.mode = core::OpenMode::Modal;
    lines.programs = core::ProgramKind::Both;
    lines.factoryForNumber = [](QWidget *parent, const QString &number) -> QDialog * {
        return shiftReportHost(parent, ShiftReportKind::HandoverLines, number);
    };
    lines.factory = [](QWidget *parent) -> QWidget * {
        return shiftReportHost(parent, ShiftReportKind::HandoverLines, QString());
    };
    core::registerWindow(std::move(lines));
}

} // namespace sales
