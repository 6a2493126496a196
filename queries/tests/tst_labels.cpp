// Barcode labels: the in-store EAN-13 rule (and zint taking its check
// digit), the list filled from stock, 生成 keeping a manufacturer's barcode
// and leaving out one another goods item holds, the copies printed, and the
// labels of the shipped "SPTM" format read back from the PDF.
#include "core/DMForm.h"
#include "core/tests/SharedAccountSet.h"
#include "platform/db/Dataset.h"
#include "platform/report/Renderer.h"
#include "platform/ui/DataGrid.h"
#include "queries/PrintTM.h"
#include "queries/PrintTMForm.h"
#include "testing/ClosedUnderDialog.h"
#include "testing/ScriptedDialogs.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zint.h>

using db::Kind;

namespace {

// Whether a code stands alone as the text under a barcode of the document.
struct RenderedCheck {
    const report::Document &doc;
    QString code;
    bool underBars() const
    {
        for (const report::RenderedPage &p : doc.pages)
            for (const report::PageItem &i : p.items)
                if (i.kind == report::ObjectKind::Barcode && i.text == code)
                    return true;
        return false;
    }
};

TEST(Labels, InStoreBarcodeFollowsTheEan13Rule)
{
    const std::pair<const char *, const char *> cases[] = {
        {"123", "2012300000008"},            // padded with zeros
        {"12345678901234", "2012345678903"}, // cut to ten
        {"8", "2080000000000"},              // a sum that is a multiple of 10
        {"12A4", "12A4"},                    // a letter: the code itself
        {"1234567890AB", "2012345678903"},   // letters past the tenth character are cut off
    };
    for (const auto &[code, barcode] : cases) {
        SCOPED_TRACE(code);
        const QString b = queries::instoreBarcode(QString::fromLatin1(code));
        EXPECT_EQ(b, QLatin1String(barcode));
        if (b.size() != 13)
            continue;
        zint_symbol *s = ZBarcode_Create();
        s->symbology = BARCODE_EANX;
        const QByteArray data = b.toLatin1();
        EXPECT_LT(ZBarcode_Encode(s, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size())), ZINT_ERROR)
            << s->errtxt;
        ZBarcode_Delete(s);
    }
    // zint checks the digit: a wrong one is refused.
    zint_symbol *s = ZBarcode_Create();
    s->symbology = BARCODE_EANX;
    EXPECT_GE(ZBarcode_Encode(s, reinterpret_cast<const unsigned char *>("2012300000009"), 13), ZINT_ERROR);
    ZBarcode_Delete(s);
    EXPECT_TRUE(queries::generatedBarcode(QString()));
    EXPECT_TRUE(queries::generatedBarcode(QStringLiteral("2099")));
    EXPECT_FALSE(queries::generatedBarcode(QStringLiteral("6901234567892")));
}

class LabelList : public SharedAccountSet<LabelList> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        for (const char *t : {"SP_TMDY", "KC_KCDTB", "RKD_MX"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        c->exec(QStringLiteral("delete from BM_SP where BM in ('1001','1002','1003','1004','1005')"));
        c->exec(QStringLiteral("insert into BM_SP(BM,MC,TM,LB,JLDW,LSJ,QY_FLAG) values"
                               "('1001','毛巾','','01','条',12.5,'T'),('1002','牙刷','6901234567892','01','支',3,'T'),"
                               "('1003','肥皂','2099999999999','01','块',4,'T'),('1004','梳子',null,'01','把',6,'T'),"
                               "('1005','镜子',?,'01','面',9,'T')"),
               {queries::instoreBarcode(QStringLiteral("1004"))});
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','1001',3.6,36,10),('01','1002',2,4,2),"
                               "('01','1003',1,3,3),('01','1004',5,20,4),('02','1005',1,5,5)"));
    }
    QString tm(const char *goods)
    {
        return c->scalar(QStringLiteral("select TM from BM_SP where BM=?"), {QLatin1String(goods)}).toString();
    }
    static QStringList column(db::Dataset &d, const char *field)
    {
        QStringList out;
        for (int r = 0; r < d.rowCount(); ++r)
            out << d.value(r, QLatin1String(field)).toString();
        return out;
    }
};

TEST_P(LabelList, StockFillsTheListAndGenerationKeepsForeignBarcodes)
{
    queries::LabelList list(*c, QStringLiteral("0007"));
    list.load();
    EXPECT_EQ(list.appendFromStock(QStringLiteral("01"), QStringLiteral("%"), true), 3);
    EXPECT_EQ(column(list.rows(), "SPBM"), (QStringList{"1001", "1003", "1004"})) << "the manufacturer's barcode is left out";
    EXPECT_EQ(column(list.rows(), "SL"), (QStringList{"3", "1", "5"}));
    EXPECT_EQ(list.appendFromStock(QStringLiteral("01"), QStringLiteral("%"), false), 4);
    // A goods item typed by hand takes its stock, at least one label.
    const int hand = list.appendRow();
    list.fillRow(hand, QStringLiteral("1005"), QStringLiteral("01"));
    EXPECT_EQ(list.rows().value(hand, QStringLiteral("SL")).toInt(), 1) << "no stock here: one label";
    // 1005 holds the code 1004 would get; on the list it would take its own and free it.
    list.fillRow(hand, QStringLiteral("1002"), QStringLiteral("01"));

    const QStringList taken = list.generate();
    EXPECT_EQ(taken, QStringList{QStringLiteral("梳子(1004)")}) << "another goods item holds 1004's code";
    EXPECT_EQ(tm("1001"), queries::instoreBarcode(QStringLiteral("1001")));
    EXPECT_EQ(tm("1002"), QStringLiteral("6901234567892"));
    EXPECT_EQ(tm("1003"), queries::instoreBarcode(QStringLiteral("1003"))) << "one of ours is made again";
    EXPECT_TRUE(tm("1004").isEmpty());
    EXPECT_EQ(tm("1005"), queries::instoreBarcode(QStringLiteral("1004")));
    // The list was saved with the barcodes in the same unit, numbered in order.
    db::Dataset saved(*c, QStringLiteral("SP_TMDY"), {QStringLiteral("ID"), QStringLiteral("XH")});
    saved.load(QStringLiteral("select * from SP_TMDY where ID='0007' order by XH"));
    ASSERT_EQ(saved.rowCount(), 8);
    EXPECT_EQ(column(saved, "XH"), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(saved.value(4, QStringLiteral("SPTM")).toString(), QStringLiteral("6901234567892"));
    EXPECT_EQ(saved.value(0, QStringLiteral("SPTM")).toString(), queries::instoreBarcode(QStringLiteral("1001")));

    list.rows().setValue(1, QStringLiteral("SL"), 0);
    list.rows().setValue(2, QStringLiteral("SL"), -2);
    const auto print = list.printRows();
    // 3 + 0 + 0 + 3 + 2 + 1 + 5 + 2 labels
    EXPECT_EQ(print->rowCount(), 16);
    list.deleteAll();
    EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from SP_TMDY where ID='0007'")).toInt(), 0);
}

// The receipt picker on the stack of the label list, which is closed under it.
TEST_P(LabelList, WindowClosedUnderItsReceiptPickerWithoutACrash)
{
    rtest::TempHome home;
    TFormDM dm(home.path());
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("admin");
    dm.Login.OperatorCode = QStringLiteral("0007");
    ScopedScriptedDialogs dialogs;
    auto *w = new queries::TFormPrintTM;
    rtest::expectOwnerClosedUnderItsDialog(*dialogs, w, QStringLiteral("FormCX_RKD"), [w] { w->btReceiptClick(); });
}

TEST_P(LabelList, WindowGeneratesAsksForATakenBarcodeAndPrintsThePdf)
{
    rtest::TempHome home;
    TFormDM dm(home.path());
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("admin");
    dm.Login.OperatorCode = QStringLiteral("0007");
    dm.Login.OperatorDept = QStringLiteral("01");
    queries::TFormPrintTM w;
    w.btStockClick();
    ASSERT_EQ(w.list().rows().rowCount(), 3);
    {
        ScopedScriptedDialogs dialogs;
        dialogs->expectMessage(QStringLiteral("您确信要依据该规则生成条码吗?"), ui::Button::Yes);
        dialogs->expectMessage(QStringLiteral("以下商品生成的条码已被其它商品使用，未写入：\n梳子(1004)"), ui::Button::Ok);
        w.tbCreateClick();
        // A typed barcode that another goods item holds is asked about; No keeps the old one.
        db::DatasetModel *m = w.DBGridEh1->datasetModel();
        const int sptm = w.DBGridEh1->columnOfField(QStringLiteral("SPTM"));
        dialogs->expectMessage(queries::barcodeTakenText(QStringLiteral("牙刷"), QStringLiteral("1002")), ui::Button::No);
        m->setData(m->index(0, sptm), QStringLiteral("6901234567892"), Qt::EditRole);
        EXPECT_EQ(tm("1001"), queries::instoreBarcode(QStringLiteral("1001")));
    }
    const report::Document doc = w.labels();
    // The shipped format prints three labels across the page.
    std::vector<QPointF> names;
    for (const report::PageItem &i : doc.pages.at(0).items)
        if (i.text == QStringLiteral("毛巾"))
            names.push_back(i.rect.topLeft());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_DOUBLE_EQ(names[1].y(), names[0].y());
    EXPECT_DOUBLE_EQ(names[2].y(), names[0].y());
    EXPECT_GT(names[1].x(), names[0].x() + 60);
    EXPECT_GT(names[2].x(), names[1].x() + 60);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    report::writePdf(doc, pdf);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(text.count(QStringLiteral("毛巾")), 3) << text.toStdString();
    EXPECT_EQ(text.count(queries::instoreBarcode(QStringLiteral("1001"))), 3);
    EXPECT_EQ(text.count(QStringLiteral("梳子")), 5);
    EXPECT_TRUE(text.contains(QStringLiteral("零售价：12.50")));
}

// The EAN check digit of the data digits (weights 3, 1, 3 … from the right).
QChar eanCheck(const QString &data)
{
    int sum = 0;
    for (int i = int(data.size()) - 1, w = 3; i >= 0; --i, w = 4 - w)
        sum += data.at(i).digitValue() * w;
    return QChar(u'0' + (10 - sum % 10) % 10);
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Labels of EAN-13, EAN-8 and Code 128 codes (twelve and seven digits get
// their check digit, a thirteen-digit code with a wrong one is no EAN)
// printed to PDF, rasterised at 300 dpi and read by zbarimg: every symbol
// reads back as the text printed under it, in its own symbology. A code no
// symbology takes is named before anything prints.
TEST_P(LabelList, EveryLabelScansAsTheTextUnderIt)
{
    QRandomGenerator random(46);
    auto digits = [&](int n) {
        QString t;
        for (int i = 0; i < n; ++i)
            t += QChar(u'0' + random.bounded(10));
        return t;
    };
    // code → what the bars hold and the text under them, with the symbology zbar names
    std::vector<std::pair<QString, QString>> codes{{QStringLiteral("6901234567892"), QStringLiteral("EAN-13:6901234567892")},
                                                   {QStringLiteral("93525633"), QStringLiteral("EAN-8:93525633")},
                                                   {QStringLiteral("1234567"), QStringLiteral("EAN-8:12345670")},
                                                   {QStringLiteral("6901234567891"), QStringLiteral("CODE-128:6901234567891")},
                                                   {QStringLiteral("ABC-123"), QStringLiteral("CODE-128:ABC-123")}};
    for (int i = 0; i < 30; ++i) {
        const QString twelve = digits(12), seven = digits(7);
        codes.emplace_back(i % 2 ? twelve : twelve + eanCheck(twelve), QStringLiteral("EAN-13:") + twelve + eanCheck(twelve));
        codes.emplace_back(i % 2 ? seven : seven + eanCheck(seven), QStringLiteral("EAN-8:") + seven + eanCheck(seven));
        const QString word = QStringLiteral("SP%1-%2").arg(digits(4), QChar(u'A' + random.bounded(26)));
        codes.emplace_back(word, QStringLiteral("CODE-128:") + word);
    }
    rtest::TempHome home;
    TFormDM dm(home.path());
    dm.MainConnection.open(set->params());
    dm.Login.LoginName = QStringLiteral("admin");
    dm.Login.OperatorCode = QStringLiteral("0007");
    dm.Login.OperatorDept = QStringLiteral("01");
    queries::TFormPrintTM w;
    db::Dataset &rows = w.list().rows();
    for (size_t i = 0; i < codes.size(); ++i) {
        const int r = w.list().appendRow();
        rows.setValue(r, QStringLiteral("SPBM"), QStringLiteral("L%1").arg(i));
        rows.setValue(r, QStringLiteral("SPMC"), QStringLiteral("标签%1").arg(i));
        rows.setValue(r, QStringLiteral("SPTM"), codes[i].first);
        rows.setValue(r, QStringLiteral("SL"), 1);
    }
    const report::Document doc = w.labels();
    EXPECT_TRUE(report::unprintableBarcodes(doc).isEmpty());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
    report::writePdf(doc, pdf);
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("page"))});
    QStringList pages = QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(pages.size(), doc.pageCount());
    for (QString &p : pages)
        p = dir.filePath(p);
    QStringList scanned = run(QStringLiteral("zbarimg"), QStringList{QStringLiteral("-q")} + pages).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList wanted;
    for (const auto &[code, read] : codes)
        wanted << read;
    scanned.sort();
    wanted.sort();
    EXPECT_EQ(scanned, wanted);
    // The text under each symbol is what it scans as.
    const QString printed = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const auto &[code, read] : codes)
        EXPECT_TRUE(printed.contains(read.section(QLatin1Char(':'), 1))) << read.toStdString();
    for (const RenderedCheck &k : {RenderedCheck{doc, QStringLiteral("1234567")}, RenderedCheck{doc, QStringLiteral("690123456789")}})
        EXPECT_FALSE(k.underBars()) << k.code.toStdString() << " is printed without its check digit";

    // Chinese in a barcode cannot print in any symbology: named, nothing printed.
    rows.setValue(0, QStringLiteral("SPTM"), QStringLiteral("毛巾码"));
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(queries::unprintableText({QStringLiteral("标签0(L0)：毛巾码")}), ui::Button::Ok);
    w.tbPrintClick();
    dialogs->verifyAllConsumed();
}

INSTANTIATE_TEST_SUITE_P(Kinds, LabelList, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace
