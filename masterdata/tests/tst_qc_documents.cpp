// The opening stock and opening partner balances windows as an operator
// fills them: department, goods and partner codes typed into the cells,
// line amounts, totals on the header, save and audit, on both kinds.
#include "OrgFixture.h"
#include "masterdata/QC_Documents.h"
#include "platform/ui/DataGrid.h"

#include <QComboBox>

using db::Kind;
using namespace masterdata;

namespace {

class OpeningWindows : public OrgSuite {
protected:
    void SetUp() override
    {
        OrgSuite::SetUp();
        if (IsSkipped())
            return;
        DM().Login.OperatorCode = QStringLiteral("0001");
        DM().Login.OperatorDept.clear();
        for (const char *t : {"QCKCD_MX", "QCKCD_ZB", "QCWLD_MX", "QCWLD_ZB"})
            c().exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        c().exec("delete from KC_KCDTB where SPBM='W901'");
        c().exec("delete from BM_SP where BM='W901'");
        c().exec("insert into BM_SP(BM,MC,TM,JLDW,JHJ,LB,QY_FLAG) values('W901','期初测试品','6900000000901','个',4,'01','T')");
        c().exec("delete from BM_WLDW where BM='W9001'");
        c().exec("insert into BM_WLDW(BM,MC,DWLX,LB,QY_FLAG) values('W9001','期初供货商',1,'101','T')");
    }
    bool typeCell(business::TFormDocument &w, int row, const char *field, const QVariant &v)
    {
        QAbstractItemModel *m = w.DBGridEh1->model();
        return m->setData(m->index(w.DBGridEh1->viewRow(row), w.DBGridEh1->columnOfField(field)), v, Qt::EditRole);
    }
};

TEST_P(OpeningWindows, StockLinesFromTypedGoodsWithTotalsAndPosting)
{
    ScopedScriptedDialogs d;
    TFormQC_KCD w;
    w.tbADDClick();
    ASSERT_TRUE(w.service().isOpen());
    auto *dept = w.findChild<QComboBox *>("DBLookupComboboxEh_BM");
    ASSERT_NE(dept, nullptr);
    const int at = dept->findData("0101");
    ASSERT_GE(at, 0);
    dept->setCurrentIndex(at);
    emit dept->activated(at);
    EXPECT_EQ(w.service().headerValue("BMBM").toString(), "0101");
    ASSERT_TRUE(typeCell(w, 0, "SPBM", "W901"));
    db::Dataset &l = *w.service().lines();
    EXPECT_EQ(l.value(0, "SPMC").toString(), "期初测试品");
    EXPECT_EQ(l.value(0, "JLDW").toString(), "个");
    EXPECT_DOUBLE_EQ(l.value(0, "DJ").toDouble(), 4);
    ASSERT_TRUE(typeCell(w, 0, "SL", 10));
    EXPECT_DOUBLE_EQ(l.value(0, "JE").toDouble(), 40);
    // A code that matches nothing is offered for adding; No leaves the cell empty.
    w.insertLine();
    d->expectMessage("无符合条件的商品,您打算现在添加吗?", ui::Button::No);
    typeCell(w, 1, "SPBM", "NOSUCHGOODS");
    EXPECT_TRUE(l.value(1, "SPBM").toString().isEmpty());
    d->expectMessage("审核通过成功！", ui::Button::Ok);
    ASSERT_TRUE(w.AuditBill(1));
    const QString id = w.service().number();
    EXPECT_DOUBLE_EQ(value("select ZJE from QCKCD_ZB where ID=?", {id}), 40);
    EXPECT_DOUBLE_EQ(value("select ZSL from QCKCD_ZB where ID=?", {id}), 10);
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='0101' and SPBM='W901'"), 10);
    EXPECT_DOUBLE_EQ(value("select CBJJ from KC_KCDTB where BMBM='0101' and SPBM='W901'"), 4);
    d->expectMessage("取消审核成功！", ui::Button::Ok);
    ASSERT_TRUE(w.AuditBill(0));
    EXPECT_DOUBLE_EQ(value("select KCSL from KC_KCDTB where BMBM='0101' and SPBM='W901'"), 0);
    d->verifyAllConsumed();
}

TEST_P(OpeningWindows, BalanceLinesFromTypedPartnerAndDepartment)
{
    ScopedScriptedDialogs d;
    TFormQC_WLD w;
    w.tbADDClick();
    ASSERT_TRUE(w.service().isOpen());
    db::Dataset &l = *w.service().lines();
    ASSERT_TRUE(typeCell(w, 0, "DWBM", "W9001"));
    EXPECT_EQ(l.value(0, "DWMC").toString(), "期初供货商");
    EXPECT_EQ(l.value(0, "KXLX").toString(), "应付账款");
    EXPECT_FALSE(l.value(0, "JSQZ").isNull());
    ASSERT_TRUE(typeCell(w, 0, "KXLX", "预付账款"));
    EXPECT_TRUE(l.value(0, "JSQZ").isNull());
    ASSERT_TRUE(typeCell(w, 0, "KXLX", "应付账款"));
    ASSERT_TRUE(typeCell(w, 0, "YJS", 800));
    EXPECT_DOUBLE_EQ(l.value(0, "WJS").toDouble(), 800);
    ASSERT_TRUE(typeCell(w, 0, "BMBM", "0101"));
    EXPECT_FALSE(l.value(0, "BMMC").toString().isEmpty());
    ASSERT_TRUE(typeCell(w, 0, "JBRMC", "张三"));
    d->expectMessage("无符合条件的往来单位！", ui::Button::Ok);
    w.insertLine();
    typeCell(w, 1, "DWBM", "NOSUCHPARTNER");
    EXPECT_TRUE(l.value(1, "DWBM").toString().isEmpty());
    d->expectMessage("审核通过成功！", ui::Button::Ok);
    ASSERT_TRUE(w.AuditBill(1));
    EXPECT_DOUBLE_EQ(value("select YINFYE from BM_WLDW where BM='W9001'"), 800);
    EXPECT_DOUBLE_EQ(value("select WLYE from BM_WLDW where BM='W9001'"), -800);
    d->expectMessage("取消审核成功！", ui::Button::Ok);
    ASSERT_TRUE(w.AuditBill(0));
    EXPECT_DOUBLE_EQ(value("select YINFYE from BM_WLDW where BM='W9001'"), 0);
    d->verifyAllConsumed();
}

INSTANTIATE_TEST_SUITE_P(Kinds, OpeningWindows, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
