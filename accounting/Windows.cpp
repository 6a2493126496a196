/*
 * Enters the accounting windows in core's registry, partly through the helpers of the form groups
 * and partly with entries built here. Such an entry joins a code, a caption and a menu right with
 * a factory that creates the window for a given parent.
 */
#include "Windows.h"

#include "LedgerForms.h"
#include "StatementForms.h"
#include "ZW_JZForm.h"
#include "ZW_JzpzForm.h"
#include "ZW_JzpzQueryForm.h"
#include "ZW_MakeJzpzForm.h"
#include "core/WindowRegistry.h"

namespace accounting {

void registerWindows()
{
    registerVoucherWindows();
    registerLedgerWindows();
    registerStatementWindows();
    core::WindowEntry query;
    query.code = QStringLiteral("ZW_JzpzQuery");
    query.caption = QStringLiteral("凭证查询");
    query.menuRight = QStringLiteral("ZW_PZCX");
    query.factory = [](QWidget *p) -> QWidget * { return new TFormZW_JzpzQuery(p); };
    // The move leaves the entry spent, so the next window starts from a fresh one.
    core::registerWindow(std::move(query));
    core::WindowEntry closing;
    closing.code = QStringLiteral("ZW_JZ");
    closing.caption = QStringLiteral("月末结转损益");
    closing.menuRight = QStringLiteral("ZW_JZ");
    // The closing and the voucher run set Modal; the query keeps the entry's default mode.
    closing.mode = core::OpenMode::Modal;
    closing.factory = [](QWidget *p) -> QWidget * { return new TFormZW_JZ(p); };
    core::registerWindow(std::move(closing));
    core::WindowEntry run;
    run.code = QStringLiteral("ZW_MakeJzpz");
    run.caption = QStringLiteral("编制记账凭证");
    run.menuRight = QStringLiteral("ZW_MakeJzpz");
    run.mode = core::OpenMode::Modal;
    run.factory = [](QWidget *p) -> QWidget * { return new TFormZW_MakeJzpz(p); };
    core::registerWindow(std::move(run));
    registerAssetWindows();
}

} // namespace accounting
