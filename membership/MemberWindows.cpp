/*
 * Fills the window registry with the member and coupon windows and installs the card input dialog,
 * so it has to run before any of them is opened by code.
 */
#include "MemberWindows.h"

#include "DJQForms.h"
#include "HYForm.h"
#include "HY_DFDForm.h"
#include "InputCardForm.h"
#include "core/WindowRegistry.h"

namespace membership {

void registerMemberWindows()
{
    // Entries hold a factory, not a window: nothing is built here, and each call of a factory
    // creates a new window under the parent it is given.
    const auto add = [](const char *code, const char *caption, const char *menuRight, core::OpenMode mode,
                        core::ProgramKind programs, std::function<QWidget *(QWidget *)> factory) {
        core::WindowEntry e;
        e.code = QString::fromLatin1(code);
        // Captions contain Chinese text and need UTF-8; codes and rights are plain ASCII.
        e.caption = QString::fromUtf8(caption);
        e.menuRight = QString::fromLatin1(menuRight);
        e.mode = mode;
        e.programs = programs;
        e.factory = std::move(factory);
        core::registerWindow(std::move(e));
    };
    add("HY", "VIP会员管理", "FZ_HY", core::OpenMode::Child, core::ProgramKind::Ravelo,
        [](QWidget *parent) -> QWidget * { return new TFormHY(parent); });
    // The counter's own member window, under the counter's menu right.
    add("HY_POS", "VIP会员管理", "QT_HYGL", core::OpenMode::Modal, core::ProgramKind::Ravelpos,
        [](QWidget *parent) -> QWidget * { return new TFormHY_POS(parent); });
    add("DJQ_Main", "代金券管理", "FZ_DJQ", core::OpenMode::Child, core::ProgramKind::Ravelo,
        [](QWidget *parent) -> QWidget * { return new TFormDJQ_Main(parent); });
    // This entry arrives complete, so it bypasses the helper.
    core::registerWindow(pointsWindowEntry());
    installInputMemberCard();
}

} // namespace membership
