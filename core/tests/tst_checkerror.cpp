/*
 * Runs the goods data check through its form and compares the report text line by line. The tests
 * share one account set per kind, so SetUp removes the T rows from the three tables they fill;
 * otherwise the empty report expected of a clean set would depend on test order. A test inserts
 * its rows first and then calls run(), which clicks the button and returns the memo.
 */
#include "SharedAccountSet.h"
#include "core/CheckErrorForm.h"
#include "testing/ScriptedDialogs.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>
#include <gtest/gtest.h>

using db::Kind;

namespace {

class GoodsDataCheck : public SharedAccountSet<GoodsDataCheck> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        for (const char *sql : {"delete from BM_SP where BM like 'T%'", "delete from SP_PIC where SPBM like 'T%'",
                                "delete from SP_SPLIT where SPBM like 'T%'"})
            c->exec(QString::fromLatin1(sql));
    }
    QString run()
    {
        TFormCheckError form(*c);
        // The message has to be expected before the click, because the check runs and reports its
        // end inside click().
        dialogs->expectMessage(QStringLiteral("检测完成！"), QStringLiteral("提示："), ui::Button::Ok);
        form.findChild<QToolButton *>(QStringLiteral("tbCheck"))->click();
        EXPECT_EQ(form.ProgressBar1->value(), form.ProgressBar1->maximum());
        return form.Memo1->toPlainText();
    }

    ScopedScriptedDialogs dialogs;
};

TEST_P(GoodsDataCheck, CleanAccountSetGivesAnEmptyReport)
{
    EXPECT_EQ(run(), QString());
}

TEST_P(GoodsDataCheck, ReportsOrphanedCodesAndSharedBarcodes)
{
    const auto goods = [&](const char *bm, const QVariant &tm) {
        c->exec(QStringLiteral("insert into BM_SP(BM,MC,TM) values(?,?,?)"),
                {QString::fromLatin1(bm), QStringLiteral("货") + QString::fromLatin1(bm), tm});
    };
    goods("T1", QStringLiteral("690T"));
    goods("T2", QStringLiteral("690T"));
    goods("T3", QVariant(QMetaType(QMetaType::QString))); // no barcode: never reported
    goods("T4", QVariant(QMetaType(QMetaType::QString)));
    // Unlike the NULL barcodes of T3 and T4, two empty strings count as a shared barcode, so T5
    // and T6 are reported.
    goods("T5", QString(""));
    goods("T6", QString(""));
    // Photos have no goods name column: codes alone.
    c->exec(QStringLiteral("insert into SP_PIC(SPBM,XH,FileName) values('TX1',1,'a.jpg')"));
    // A second photo of TX1: the code must still be listed once.
    c->exec(QStringLiteral("insert into SP_PIC(SPBM,XH,FileName) values('TX1',2,'b.jpg')"));
    c->exec(QStringLiteral("insert into SP_PIC(SPBM,XH,FileName) values('T1',1,'c.jpg')"));
    c->exec(QStringLiteral("insert into SP_SPLIT(SPBM,SPLIT_SPBM,SPMC) values('TX2','T1','旧货')"));
    const QStringList lines = run().split(QLatin1Char('\n'));
    // The orphan sections start with a line of one blank, the barcode section with an empty line.
    // Its goods are ordered by barcode and then code, so the empty barcodes precede 690T.
    const QStringList expected{
        QStringLiteral(" "), QStringLiteral("=>在[商品图片]有，在[商品编码表]不存在的商品："), QStringLiteral("商品编码：TX1"),
        QStringLiteral(" "), QStringLiteral("=>在[商品拆零定义]有，在[商品编码表]不存在的商品："),
        QStringLiteral("商品编码：TX2 商品名称：旧货"), QString(), QStringLiteral("=>在[商品编码表]中[条码]重复的商品："),
        QStringLiteral("商品编码：T5  商品名称：货T5  商品条码："), QStringLiteral("商品编码：T6  商品名称：货T6  商品条码："),
        QStringLiteral("商品编码：T1  商品名称：货T1  商品条码：690T"), QStringLiteral("商品编码：T2  商品名称：货T2  商品条码：690T")};
    EXPECT_EQ(lines, expected) << lines.join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, GoodsDataCheck, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
