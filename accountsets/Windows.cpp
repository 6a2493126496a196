/*
 * Fills core's window registry with the account-set windows and hands core the callback that sets
 * up a store login. Each entry pairs a code with a caption and a factory, so no window is built
 * here; one exists only once its factory is called with a parent. Entries that share the modal
 * shape go through one local lambda, while the others are filled in field by field.
 */
#include "Windows.h"

#include "BackupForms.h"
#include "ChangeZTForm.h"
#include "FxqForm.h"
#include "TableForms.h"
#include "ZT_JZForm.h"
#include "ZT_OptionForm.h"
#include "ZT_QYForm.h"
#include "ZT_SetupForm.h"
#include "ZT_UpdateDBForm.h"
#include "accountsets/exchange/StoreRole.h"
#include "accountsets/exchange/ZT_JKForm.h"
#include "accountsets/exchange/ZT_Up_DownDataForm.h"
#include "core/UserManagerForm.h"
#include "core/WindowRegistry.h"

namespace zt {

void registerWindows()
{
    // The rights are applied on the connection before the login is made. Both calls run when core
    // invokes this callback, not during registration.
    core::setStoreLoginRights([](db::Connection &c, const QString &login) {
        applyStoreRights(c);
        makeStoreLogin(c, login);
    });
    // This entry gets no menuRight; it opens from the login rather than from a menu item.
    core::WindowEntry setup;
    setup.code = QStringLiteral("ZT_Setup");
    setup.caption = QStringLiteral("账套管理");
    setup.mode = core::OpenMode::Modal;
    setup.programs = core::ProgramKind::Both; // opened from the login of either program
    setup.factory = [](QWidget *parent) -> QWidget * { return new TFormZT_Setup(parent); };
    core::registerWindow(std::move(setup));

    // Captions hold Chinese text and need fromUtf8; codes and menu rights are plain ASCII, so
    // fromLatin1 is enough. The entry is built afresh on each call and then moved into the
    // registry together with its factory.
    auto modal = [](const char *code, const char *caption, const char *menu, core::ProgramKind programs,
                    std::function<QWidget *(QWidget *)> factory) {
        core::WindowEntry e;
        e.code = QString::fromLatin1(code);
        e.caption = QString::fromUtf8(caption);
        e.menuRight = QString::fromLatin1(menu);
        e.mode = core::OpenMode::Modal;
        e.programs = programs;
        e.factory = std::move(factory);
        core::registerWindow(std::move(e));
    };
    modal("ChangeZT", "账套切换(断网重连)", "XT_ChangeZT", core::ProgramKind::Both,
          [](QWidget *parent) -> QWidget * { return new TFormChangeZT(parent); });
    modal("ZT_UpdateDB", "升级数据库(账套升级)", "XT_UpdateDB", core::ProgramKind::Both,
          [](QWidget *parent) -> QWidget * { return new TFormZT_UpdateDB(parent); });
    modal("ZT_QY", "账套启用状态设置", "XT_ZTQY", core::ProgramKind::Ravelo,
          [](QWidget *parent) -> QWidget * { return new TFormZT_QY(parent); });
    modal("ZT_Option", "账套选项", "XT_Option", core::ProgramKind::Ravelo,
          [](QWidget *parent) -> QWidget * { return new TFormZT_Option(parent); });
    // This entry and the next leave mode and programs at the defaults of WindowEntry, so they
    // cannot go through modal, which sets both.
    core::WindowEntry fxq;
    fxq.code = QStringLiteral("Fxq");
    fxq.caption = QStringLiteral("迷你分析器");
    fxq.menuRight = QStringLiteral("FZ_FXQ");
    fxq.factory = [](QWidget *parent) -> QWidget * { return new TFormFxq(parent); };
    core::registerWindow(std::move(fxq));
    core::WindowEntry jk;
    jk.code = QStringLiteral("ZT_JK");
    jk.caption = QStringLiteral("帐套数据接口");
    jk.menuRight = QStringLiteral("XT_JK");
    jk.factory = [](QWidget *parent) -> QWidget * { return new TFormZT_JK(parent); };
    core::registerWindow(std::move(jk));
    modal("ZT_Clear", "账套数据清理", "ZT_Clear", core::ProgramKind::Ravelo,
          [](QWidget *parent) -> QWidget * { return new TFormZT_Clear(parent); });
    modal("ZT_InOut", "数据导入导出", "XT_InOut", core::ProgramKind::Ravelo,
          [](QWidget *parent) -> QWidget * { return new TFormZT_InOut(parent); });
    modal("ZT_Backup", "数据备份", "XT_Backup", core::ProgramKind::Ravelo,
          [](QWidget *parent) -> QWidget * { return new TFormZT_Backup(parent); });
    modal("ZT_JZ", "帐套年终结转", "XT_JZ", core::ProgramKind::Ravelo,
          [](QWidget *parent) -> QWidget * { return new TFormZT_JZ(parent); });
    modal("ZT_Up_DownData", "门店上传.下载数据", "QT_SCXZ", core::ProgramKind::Ravelpos,
          [](QWidget *parent) -> QWidget * { return new TFormZT_Up_DownData(parent); });
    modal("ZT_Restore", "数据恢复", "XT_Restore", core::ProgramKind::Ravelo,
          [](QWidget *parent) -> QWidget * { return new TFormZT_Restore(parent); });
}

} // namespace zt
