// The sales order's 参考 opens the reference-document picker the programs
// install and copies the lines of the audited order chosen there.
#include "apps/Libraries.h"
#include "core/DMForm.h"
#include "platform/ui/DataGrid.h"
#include "queries/CX_CKDJForm.h"
#include "sales/XS_DHDForm.h"
#include "sales/tests/OrderFixture.h"
#include "testing/ScriptedDialogs.h"

#include <QDateEdit>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class OrderReference : public OrderFixture<OrderReference> {
protected:
    void prepare() override
    {
        // The rights and login are set on the session before dm->Login copies the login; set
        // afterwards, the data module would keep the old name.
        session.rights.BillRights = QStringLiteral("'XDD1','XDD2','XDD3','XDD6','XDD7'");
        session.login.LoginName = QStringLiteral("admin");
        c->exec(QStringLiteral("update BM_WLDW set LLBM='01' where BM='C1'"));
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        dm->Login = session.login;
        // Cleared before registering, so that no entry left by an earlier test takes part.
        core::clearRegistry();
        registerLibraries(core::ProgramKind::Ravelo);
    }
    void TearDown() override { core::clearRegistry(); }

    // Declared before dm and therefore destroyed after it, since dm is built on this folder's
    // path.
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

TEST_P(OrderReference, ChosenAuditedOrderLinesAreCopied)
{
    addOrder(QStringLiteral("XD01"), {{QStringLiteral("T1"), 2, 0, 10}, {QStringLiteral("T2"), 3, 0, 20}});
    addOrder(QStringLiteral("XD02"), {{QStringLiteral("T3"), 1, 0, 5}}, QStringLiteral("F"));
    // Both orders get the same date, so the date cannot be what keeps XD02 out of the picker.
    c->exec(QStringLiteral("update XDD_ZB set RQ='2026-05-04 09:00:00'"));
    sales::TFormXS_DHD w(nullptr, &session);
    ScopedScriptedDialogs dialogs;
    w.tbADDClick();
    w.SQL_ZBDWBMSetText(QStringLiteral("C1"), false);
    // The script must be in place before tbCKClick, which runs the dialog modally and returns only
    // when it is closed. The cast below relies on the expected name belonging to that form class.
    dialogs->expectModal(QStringLiteral("FormCX_CKDJ"), [](QDialog &d) {
        auto &picker = static_cast<queries::TFormCX_CKDJ &>(d);
        EXPECT_EQ(picker.windowTitle(), QStringLiteral("参考单据 - 销售订货单"));
        const db::Dataset *list = picker.DBGridEh1->dataset();
        EXPECT_EQ(list->rowCount(), 1) << "the unaudited order is not offered";
        picker.DBGridEh1->setCurrentIndex(picker.DBGridEh1->model()->index(0, 0));
        picker.tbOKClick();
        return picker.result();
    });
    w.tbCKClick();
    dialogs->verifyAllConsumed();
    db::Dataset &lines = *w.order().lines();
    ASSERT_EQ(lines.rowCount(), 2);
    EXPECT_EQ(lines.value(0, "SPBM").toString(), QStringLiteral("T1"));
    EXPECT_DOUBLE_EQ(lines.value(1, "SL").toDouble(), 3);
    // A copied line carries the number of the new order, not XD01, so that it is saved under its
    // new header.
    EXPECT_EQ(lines.value(1, "ID").toString(), w.Edit_ID->text());
}

ORDER_KINDS(OrderReference);

} // namespace
