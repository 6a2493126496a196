/*
 * Makes this unit's windows and notices reachable from the rest of the program without callers
 * naming its classes. One call to registerWindows fills the window registry with an entry and
 * factory per form, then installs handlers in the shared entry points and the two fingerprint
 * hooks. Forms are built only when a factory or hook runs, so registration itself opens nothing.
 */
#include "Windows.h"

#include "FingerprintForm.h"
#include "GZ_HZBForm.h"
#include "GZ_MainForm.h"
#include "KQ_Forms.h"
#include "SendSMSForms.h"
#include "Sms.h"
#include "core/BusinessLookups.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/ui/Dialogs.h"

namespace membership {

namespace {

// W must derive from QWidget and have a constructor that accepts a QWidget pointer; otherwise the
// factory lambda does not compile.
template <class W>
void add(const char *code, const char *caption, const char *menuRight, core::OpenMode mode)
{
    core::WindowEntry e;
    e.code = QString::fromLatin1(code);
    // Captions hold Chinese text, so they are read as UTF-8; Latin-1, enough for the ASCII codes,
    // would garble them.
    e.caption = QString::fromUtf8(caption);
    e.menuRight = QString::fromLatin1(menuRight);
    e.mode = mode;
    e.programs = core::ProgramKind::Ravelo;
    e.factory = [](QWidget *p) -> QWidget * { return new W(p); };
    core::registerWindow(std::move(e));
}

void installEntryPoints()
{
    core::EntryPoints &e = core::entryPoints();
    // The hook passes points before amount, while SendSMS_XF takes amount first. Both are doubles,
    // so the compiler would not notice a swap.
    e.sendSmsConsumption.install(
        [](QWidget *owner, const QString &partner, const QString &card, double points, double amount) {
            SendSMS_XF(owner, DM().MainConnection, partner, card, amount, points);
            // SendSMS_XF returns nothing, so the hook reports Ok whether or not a message went
            // out; the other notice hooks do the same.
            return core::Outcome::Ok;
        });
    e.sendWxConsumption.install([](QWidget *owner, db::Dataset &header, const QString &partner) {
        SendWX_XF(owner, DM().MainConnection, header, partner);
        return core::Outcome::Ok;
    });
    e.sendSmsRecharge.install([](QWidget *owner, const QString &partner, double amount) {
        SendSMS_CZ(owner, DM().MainConnection, partner, amount);
        return core::Outcome::Ok;
    });
    e.sendWxRecharge.install([](QWidget *owner, db::Dataset &header, const QString &partner, double amount) {
        SendWX_CZ(owner, DM().MainConnection, header, partner, amount);
        return core::Outcome::Ok;
    });
    BLL_2::fingerprintCaptureWindow().install([](QWidget *owner, const QString &mode) {
        TFormFingerprint dialog(owner, mode);
        ui::dialogs().runModal(dialog);
        // The text is read while the dialog still exists on the stack, and however it was closed.
        return dialog.templateText();
    });
    BLL_2::fingerprintVerifyWindow().install([](QWidget *owner, const QString &stored) {
        TFormFingerprint dialog(owner, QStringLiteral("2"));
        // The stored template must be set before the modal run, as the result is read right after
        // it.
        dialog.setStored(stored);
        ui::dialogs().runModal(dialog);
        // Closing without a match also gives Cancelled, so callers cannot tell a mismatch from a
        // dismissal.
        return dialog.matched() ? core::Outcome::Ok : core::Outcome::Cancelled;
    });
}

} // namespace

void registerWindows()
{
    add<TFormGZ_Main>("GZ_Main", "工资管理", "FZ_GZ", core::OpenMode::Child);
    add<TFormGZ_HZB>("GZ_HZB", "工资汇总表", "", core::OpenMode::Child);
    add<TFormKQ_Main>("KQ_Main", "考勤管理", "FZ_KQ", core::OpenMode::Modal);
    add<TFormSendSMS>("SendSMS", "短信群发", "FZ_SendSMS", core::OpenMode::Child);
    installEntryPoints();
}

} // namespace membership
