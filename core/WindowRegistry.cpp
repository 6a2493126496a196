/*
 * Keeps one table of windows for the whole process and opens them by code or by document number.
 * Libraries fill it through registerWindow or registerDialog. The running program must be set
 * before windows open, because it decides which entries are offered and whether they run modally.
 * openWindow checks the right, then runs a new modal window or shows the single living child;
 * openDocument picks a row of documentKinds, checks that row's right itself and then uses the same
 * opening paths.
 */
#include "WindowRegistry.h"

#include "DMForm.h"
#include "DataModuleState.h"
#include "MainMenu.h"
#include "RightsCheck.h"
#include "platform/db/Connection.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace core {

namespace {

// Entries sit behind unique_ptr, so WindowEntry pointers handed out stay valid while the vector
// grows. A QPointer in living turns null when its window is destroyed; its key stays until the
// next window of that code replaces it.
struct Registry {
    std::vector<std::unique_ptr<WindowEntry>> entries; // stable addresses
    QHash<QString, QPointer<QWidget>> living;
    WindowHost *host = nullptr;
    ProgramKind program = ProgramKind::Ravelo;
    EntryPoints points;
};

Registry &registry()
{
    static Registry r;
    return r;
}

bool offered(const WindowEntry &e)
{
    // ProgramKind values are bit flags: Both (3) & Ravelpos (2) is 2, so the entry is offered,
    // while Ravelo (1) & Ravelpos (2) is 0.
    return (int(e.programs) & int(registry().program)) != 0;
}

bool opensModally(const WindowEntry &e)
{
    return e.mode == OpenMode::Modal || registry().program == ProgramKind::Ravelpos;
}

// Runs a new window modally through the dialog layer and frees it. A plain
// widget (a child window opened in the point of sale) gets a dialog around it.
OpenResult runModal(QWidget *window, QWidget *parent)
{
    if (!window)
        return {};
    std::unique_ptr<QWidget> owned(window);
    QDialog *dialog = qobject_cast<QDialog *>(window);
    if (!dialog) {
        auto frame = std::make_unique<QDialog>(parent);
        frame->setWindowTitle(window->windowTitle());
        auto *layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the window a child of the frame, so the unique_ptr must let go of it or
        // it would be deleted twice.
        layout->addWidget(owned.release());
        dialog = frame.get();
        // From here owned holds the frame, whose destruction at return deletes the wrapped window
        // too. A modal window must not carry WA_DeleteOnClose, since owned already frees it.
        owned = std::move(frame);
    }
    OpenResult r;
    r.status = OpenStatus::Opened;
    r.modalResult = ui::dialogs().runModal(*dialog);
    return r;
}

} // namespace

void registerWindow(WindowEntry entry)
{
    for (auto &e : registry().entries) {
        // Moving into the existing object keeps its address and its place in the order, so
        // pointers from findWindow stay valid and see the new contents.
        if (e->code == entry.code) {
            *e = std::move(entry);
            return;
        }
    }
    registry().entries.push_back(std::make_unique<WindowEntry>(std::move(entry)));
}

const WindowEntry *findWindow(const QString &code)
{
    for (const auto &e : registry().entries)
        if (e->code == code)
            return e.get();
    return nullptr;
}

const WindowEntry *windowForMenu(const QString &menuItem)
{
    // Entries that need no right have an empty menuRight, so an empty search would otherwise match
    // the first of them. When entries share a menu item, the first registered wins.
    if (menuItem.isEmpty())
        return nullptr;
    for (const auto &e : registry().entries)
        if (e->menuRight == menuItem)
            return e.get();
    return nullptr;
}

std::vector<const WindowEntry *> registeredWindows()
{
    std::vector<const WindowEntry *> all;
    for (const auto &e : registry().entries)
        all.push_back(e.get());
    return all;
}

void clearRegistry()
{
    Registry &r = registry();
    // A closed window has left a null QPointer, which delete ignores; a window destroyed with its
    // parent during this loop turns null before its own turn.
    for (const QPointer<QWidget> &w : std::as_const(r.living))
        delete w.data();
    r.living.clear();
    r.entries.clear();
    r.host = nullptr;
    r.program = ProgramKind::Ravelo;
    r.points = EntryPoints{};
}

void setCurrentProgram(ProgramKind program)
{
    registry().program = program;
}

ProgramKind currentProgram()
{
    return registry().program;
}

void setWindowHost(WindowHost *host)
{
    registry().host = host;
}

QWidget *livingWindow(const QString &code)
{
    return registry().living.value(code).data();
}

QString menuRightRefusal(const QString &caption)
{
    return QStringLiteral("对不起，您没有[") + caption + QStringLiteral("]操作权限！\n\n请在[系统维护->权限设置->菜单]中设置！");
}

bool holdsMenuRight(const QString &menuCode)
{
    TFormDM *dm = TFormDM::instanceOrNull();
    if (menuCode.isEmpty() || !dm || isAdminLogin(dm->Login.LoginName))
        return true;
    QString rights;
    try {
        rights = dm->MainConnection.scalar(QStringLiteral("select QX_CD from BM_YG where BM=?"), {dm->Login.OperatorCode}).toString();
    } catch (const db::DbError &) {
        // Unread rights hold nothing.
    }
    return rightListHas(rights, menuCode);
}

bool lacksMenuRight(const QString &menuCode, QWidget *parent)
{
    if (holdsMenuRight(menuCode))
        return false;
    // The code itself is the fallback name; a menu item's caption replaces it, and a row of
    // posRights with the same code overrides either.
    QString caption = menuCode;
    if (const MenuItem *m = findMenuItem(menuCode))
        caption = MenuCaption(m->caption);
    for (const PosRight &p : posRights())
        if (p.code == menuCode)
            caption = p.caption;
    ui::showWarning(parent, menuRightRefusal(caption));
    return true;
}

OpenResult openWindow(const QString &code, QWidget *parent, RightCheck check)
{
    const WindowEntry *e = findWindow(code);
    // Availability comes before the right, so a window this program does not offer returns
    // NotAvailable without a refusal message.
    if (!e || !offered(*e) || !e->factory)
        return {};
    // Also runs when the window is already living, so a right taken away stops it from being
    // brought forward.
    if (check == RightCheck::MenuRight && lacksMenuRight(e->menuRight, parent)) {
        OpenResult refused;
        refused.status = OpenStatus::Refused;
        return refused;
    }
    if (opensModally(*e))
        return runModal(e->factory(parent), parent);

    Registry &r = registry();
    OpenResult result;
    if (QWidget *w = livingWindow(code)) {
        if (r.host) {
            r.host->bringForward(*w);
        } else {
            w->show();
            w->raise();
            w->activateWindow();
        }
        result.status = OpenStatus::Opened;
        result.window = w;
        return result;
    }
    QWidget *w = e->factory(parent);
    if (!w)
        return {};
    // Closing frees the window, which clears the single instance.
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Recorded before the host adopts it, so livingWindow already finds the window during
    // adoptChild.
    r.living.insert(code, w);
    if (r.host)
        r.host->adoptChild(*w, *e);
    else
        w->show();
    result.status = OpenStatus::Opened;
    result.window = w;
    return result;
}

const std::vector<DocumentKind> &documentKinds()
{
    // Window codes are compared exactly, case included, so "ZW_Jzpz" must be registered in that
    // spelling although its menu right is "ZW_JZPZ". A row with an empty menu right is checked by
    // its see right instead, and its caption is then not used.
    static const std::vector<DocumentKind> kinds = {
        {QStringLiteral("QCKCD_ZB,期初库存单"), QStringLiteral("ZT_SPKC"), QStringLiteral("期初库存单"), QStringLiteral("QC_KCD")},
        {QStringLiteral("DHD_ZB,采购订货单"), QStringLiteral("CG_DHD"), QStringLiteral("采购订货单"), QStringLiteral("CG_DHD")},
        {QStringLiteral("RKD_ZB,采购入库单"), QStringLiteral("CG_RKD"), QStringLiteral("采购入库单"), QStringLiteral("CG_RKD")},
        {QStringLiteral("THD_ZB,采购退货单"), QStringLiteral("CG_THD"), QStringLiteral("采购退货单"), QStringLiteral("CG_THD")},
        {QStringLiteral("XDD_ZB,销售订货单"), QStringLiteral("XS_DHD"), QStringLiteral("销售订货单"), QStringLiteral("XS_DHD")},
        {QStringLiteral("XSD_ZB,销售出库单"), QStringLiteral("XS_XSD"), QStringLiteral("销售出库单"), QStringLiteral("XS_XSD")},
        {QStringLiteral("XTD_ZB,销售退货单"), QStringLiteral("XS_THD"), QStringLiteral("销售退货单"), QStringLiteral("XS_THD")},
        {QStringLiteral("BHD_ZB,销售补货单"), QString(), QString(), QStringLiteral("XS_BHD")},
        {QStringLiteral("CLD_ZB,拆零单"), QStringLiteral("KC_CLD"), QStringLiteral("拆零单"), QStringLiteral("KC_CLD")},
        {QStringLiteral("BSD_ZB,报损单"), QStringLiteral("KC_BSD"), QStringLiteral("报损单"), QStringLiteral("KC_BSD")},
        {QStringLiteral("BYD_ZB,报溢单"), QStringLiteral("KC_BYD"), QStringLiteral("报溢单"), QStringLiteral("KC_BYD")},
        {QStringLiteral("DBD_ZB,调拨单"), QStringLiteral("KC_DBD"), QStringLiteral("调拨单"), QStringLiteral("KC_DBD")},
        {QStringLiteral("PDD_ZB,盘点单"), QStringLiteral("KC_PDD"), QStringLiteral("盘点单"), QStringLiteral("KC_PDD")},
        {QStringLiteral("TZD_ZB,库存调整单"), QStringLiteral("KC_TZD"), QStringLiteral("库存调整单"), QStringLiteral("KC_TZD")},
        {QStringLiteral("FKD_ZB,付款单"), QStringLiteral("JS_FKD"), QStringLiteral("付款单"), QStringLiteral("JS_FKD")},
        {QStringLiteral("SKD_ZB,收款单"), QStringLiteral("JS_SKD"), QStringLiteral("收款单"), QStringLiteral("JS_SKD")},
        {QStringLiteral("HXD_ZB,核销单"), QStringLiteral("JS_HXD"), QStringLiteral("核销单"), QStringLiteral("JS_HXD")},
        {QStringLiteral("CZD_ZB,充值单"), QString(), QString(), QStringLiteral("JS_CZD")},
        {QStringLiteral("SRD_ZB,收入单"), QStringLiteral("JS_SRD"), QStringLiteral("收入单"), QStringLiteral("JS_SRD")},
        {QStringLiteral("ZCD_ZB,支出单"), QStringLiteral("JS_ZCD"), QStringLiteral("支出单"), QStringLiteral("JS_ZCD")},
        {QStringLiteral("ZZD_ZB,转账单"), QStringLiteral("JS_ZZD"), QStringLiteral("转账单"), QStringLiteral("JS_ZZD")},
        {QStringLiteral("FSD_ZB,待摊费用发生单"), QStringLiteral("JS_FSD"), QStringLiteral("待摊费用发生单"), QStringLiteral("JS_FSD")},
        {QStringLiteral("TXD_ZB,待摊费用摊销单"), QStringLiteral("JS_TXD"), QStringLiteral("待摊费用摊销单"), QStringLiteral("JS_TXD")},
        {QStringLiteral("DFD_ZB,兑现积分单"), QString(), QString(), QStringLiteral("HY_DFD")},
        {QStringLiteral("JBD_ZB,交接班单"), QString(), QString(), QStringLiteral("XS204")},
        {QStringLiteral("JZPZ_ZB,记账凭证"), QStringLiteral("ZW_JZPZ"), QStringLiteral("登记记账凭证"), QStringLiteral("ZW_Jzpz")},
    };
    return kinds;
}

const DocumentKind *findDocumentKind(const QString &kind)
{
    if (kind.isEmpty())
        return nullptr;
    // A part of the text is enough: "XSD" finds the XS_XSD row, but "退货单" stops at the purchase
    // return CG_THD and never reaches the sales return XS_THD. A new row placed too early can take
    // over such short searches.
    for (const DocumentKind &k : documentKinds())
        if (k.matchText.contains(kind, Qt::CaseSensitive))
            return &k;
    return nullptr;
}

bool CheckMenuQX(const LoginState &login, db::Connection &connection, const QString &menuCode,
                 const QString &caption, QWidget *parent)
{
    if (login.LoginName == QLatin1String("admin"))
        return false;
    // Read on every call, so rights changed meanwhile count at once.
    const QString rights = connection.scalar(QStringLiteral("select QX_CD from BM_YG where BM=?"), {login.OperatorCode}).toString();
    // The quotes make the code match as a whole: in a list holding 'XS204', a search for XS20
    // includes the closing quote and finds nothing. A DbError from the read is not caught here,
    // unlike in holdsMenuRight.
    if (rights.isEmpty() || rights.contains(QLatin1Char('\'') + menuCode + QLatin1Char('\'')))
        return false;
    ui::showWarning(parent, menuRightRefusal(caption));
    return true;
}

bool lacksSeeRight(const LoginState &login, db::Connection &connection, const QString &kindCode)
{
    if (isAdminLogin(login.LoginName))
        return false;
    // Read like the menu rights: a change of the rights editor counts at once.
    const QString rights = connection.scalar(QStringLiteral("select QX_DJ from BM_YG where BM=?"), {login.OperatorCode}).toString();
    return lacksBillRight(kindCode, QStringLiteral("See"), login.LoginName, rights);
}

OpenResult openDocument(const LoginState &login, db::Connection &connection, const QString &kind,
                        const QString &number, QWidget *parent)
{
    OpenResult nothing;
    nothing.status = OpenStatus::NothingToOpen;
    if (kind.isEmpty() || number.isEmpty())
        return nothing;
    const DocumentKind *row = findDocumentKind(kind);
    if (!row)
        return nothing;
    const WindowEntry *e = findWindow(row->windowCode);
    // The needs differ by mode: an entry for both programs with factory and showNumber but no
    // factoryForNumber opens as a child in Ravelo, yet gives NotAvailable in Ravelpos, where every
    // window is modal.
    const bool canShow = e && offered(*e) && (opensModally(*e) ? bool(e->factoryForNumber) : e->factory && e->showNumber);
    if (!canShow)
        return {};
    // For "BHD_ZB,销售补货单", whose menu right is empty, section cuts at the first "_" and the see
    // right is asked for "BHD".
    const bool refusedRight = row->menuRight.isEmpty()
                                  ? lacksSeeRight(login, connection, row->matchText.section(QLatin1Char('_'), 0, 0))
                                  : CheckMenuQX(login, connection, row->menuRight, row->caption, parent);
    if (refusedRight) {
        OpenResult refused;
        refused.status = OpenStatus::Refused;
        return refused;
    }
    if (opensModally(*e))
        return runModal(e->factoryForNumber(parent, number), parent);
    // The right was settled above from the document row, which can differ from the entry's
    // menuRight; a second check could refuse on that other right.
    OpenResult r = openWindow(row->windowCode, parent, RightCheck::CheckedByCaller);
    if (!r.opened())
        return r;
    // Handlers run by processEvents can close and destroy the window; the QPointer then turns
    // null, whereas r.window would dangle.
    QPointer<QWidget> window = r.window;
    // The window is drawn and active before it loads.
    QApplication::processEvents();
    if (!window)
        return {};
    e->showNumber(*window, number);
    return r;
}

EntryPoints &entryPoints()
{
    return registry().points;
}

void registerDialog(const QString &code, DialogFactory factory)
{
    // The entry gets no menuRight, so openWindow shows it without a right test. A code already in
    // use has its entry replaced, whatever its mode.
    WindowEntry e;
    e.code = code;
    e.mode = OpenMode::Modal;
    e.programs = ProgramKind::Both;
    e.factory = [factory = std::move(factory)](QWidget *parent) -> QWidget * { return factory(parent); };
    registerWindow(std::move(e));
}

QDialog *createDialog(const QString &code, QWidget *parent)
{
    // Neither the running program nor the operator's right is tested here, unlike in openWindow.
    const WindowEntry *e = findWindow(code);
    if (!e || !e->factory)
        return nullptr;
    QWidget *w = e->factory(parent);
    if (auto *d = qobject_cast<QDialog *>(w))
        return d;
    // A widget that is not a dialog is not handed out, so it would leak if it were not freed here;
    // a null from the factory passes through harmlessly.
    delete w;
    return nullptr;
}

} // namespace core
