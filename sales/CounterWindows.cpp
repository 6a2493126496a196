/*
 * Enters the counter's modal windows in the window registry, each as a code with factories that
 * build the window only when it is opened. The sale and the return share one loop and differ in
 * caption, right and creating function; the shift reports share shiftReportHost and differ in the
 * kind they pass. An entry with factoryForNumber can also open on a given number, while its plain
 * factory passes an empty one.
 */
#include "Windows.h"

#include "XS_JBDForm.h"
#include "XS_THD_POSForm.h"
#include "XS_XSD_POSForm.h"
#include "XS_ShiftReportForms.h"
#include "core/WindowRegistry.h"

#include <tuple>

namespace sales {

void registerCounterWindows()
{
    // The counter sale and return: modal in either program, on a number too.
    using Create = CounterHost *(*)(QWidget *, const QString &);
    // The cast to Create gives both tuples the same type, which a braced list needs before a loop
    // can run over it. The lambdas copy the pointer, so they stay usable after the loop has ended.
    for (const auto &[code, caption, right, create] :
         {std::tuple{"XS_XSD_POS", "前台销售", "FZ_XS", Create(&TFormXS_XSD_POS::CreateByID)},
          std::tuple{"XS_THD_POS", "前台退货", "FZ_TH", Create(&TFormXS_THD_POS::CreateByID)}}) {
        core::registerWindow({.code = QLatin1String(code),
                              .caption = QString::fromUtf8(caption),
                              .menuRight = QLatin1String(right),
                              .mode = core::OpenMode::Modal,
                              .programs = core::ProgramKind::Both,
                              .factory = [create](QWidget *parent) -> QWidget * { return create(parent, QString()); },
                              .factoryForNumber = [create](QWidget *parent, const QString &number) -> QDialog * {
                                  return create(parent, number);
                              }});
    }
    // The mode names the program in the log rows of the login switch.
    core::registerWindow({.code = QStringLiteral("XS_JBD"),
                          .caption = QStringLiteral("交接班单"),
                          .menuRight = QStringLiteral("FZ_JB"),
                          .mode = core::OpenMode::Modal,
                          .programs = core::ProgramKind::Both,
                          .factory = [](QWidget *parent) -> QWidget * {
                              // The program is asked when the window opens, not at registration,
                              // and whatever is not Ravelpos counts as 后台.
                              return TFormXS_JBD::CreateByMode(parent, core::currentProgram() == core::ProgramKind::Ravelpos
                                                                           ? QStringLiteral("前台")
                                                                           : QStringLiteral("后台"));
                          }});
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
        // The entry is declared inside the loop, so moving it away leaves nothing stale for the
        // next pass.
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
    // Opened without a number, the same host comes up with an empty one.
    lines.factory = [](QWidget *parent) -> QWidget * {
        return shiftReportHost(parent, ShiftReportKind::HandoverLines, QString());
    };
    core::registerWindow(std::move(lines));
}

} // namespace sales
