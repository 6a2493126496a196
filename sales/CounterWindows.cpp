#include "Windows.h"

#include "XS_JBDForm.h"
#include "XS_ShiftReportForms.h"
#include "core/WindowRegistry.h"

#include <tuple>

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
    // The mode names the program in the log rows of the login switch.
    jbd.factory = [](QWidget *parent) -> QWidget * {
        return TFormXS_JBD::CreateByMode(parent, core::currentProgram() == core::ProgramKind::Ravelpos
                                                     ? QStringLiteral("前台")
                                                     : QStringLiteral("后台"));
    };
    core::registerWindow(std::move(jbd));
    // The shift's bills and goods, which the point of sale opens from its
    // fourth button.
    for (const auto &[code, caption, kind] :
         {std::tuple{"XS202", "单据明细表", ShiftReportKind::Documents}, std::tuple{"XS203", "商品明细表", ShiftReportKind::Goods}}) {
        core::WindowEntry report;
        report.code = QLatin1String(code);
        report.caption = QString::fromUtf8(caption);
        report.mode = core::OpenMode::Modal;
        report.programs = core::ProgramKind::Both;
        report.factory = [kind](QWidget *parent) -> QWidget * { return shiftReportHost(parent, kind, QString()); };
        core::registerWindow(std::move(report));
    }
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
