#include "QC_Documents.h"

#include "OrgRules.h"
#include "GridColumns.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/Lookups.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/db/DatasetModel.h"
#include "platform/ui/DataGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>

namespace masterdata {

namespace {

business::DocumentKindSpec makeSpec(const char *kind, const char *caption, const char *windowClass, const char *menu)
{
    business::DocumentKindSpec s;
    s.kind = QString::fromLatin1(kind);
    s.caption = QString::fromUtf8(caption);
    s.windowClass = QString::fromLatin1(windowClass);
    s.menuRight = QString::fromLatin1(menu);
    s.firstEmptyLine = true;
    s.voucherGuard = false;
    s.voucherButton = false;
    s.layoutKey = s.kind;
    return s;
}

} // namespace

const business::DocumentKindSpec &openingStockSpec()
{
    static const business::DocumentKindSpec s = [] {
        auto s = makeSpec("QCKCD", "期初商品库存单", "TFormQC_KCD", "ZT_SPKC");
        s.costColumns = QStringLiteral("[DJ][JE]");
        s.printAmountColumn = QStringLiteral("ZJE");
        return s;
    }();
    return s;
}

const business::DocumentKindSpec &openingBalanceSpec()
{
    static const business::DocumentKindSpec s = [] {
        auto s = makeSpec("QCWLD", "期初往来余额单", "TFormQC_WLD", "ZT_WLYE");
        s.goodsLines = false;
        return s;
    }();
    return s;
}

TFormDM &DocumentSessionHolder::DM()
{
    return ::DM();
}

OpeningStockService::OpeningStockService(business::DocumentSession &session)
    : business::DocumentService(openingStockSpec(), session)
{
}

void OpeningStockService::fillNewHeader(int row)
{
    header().setValue(row, "BMBM", session().login.OperatorDept);
}

std::optional<business::Refusal> OpeningStockService::checkHeader()
{
    if (header().value(0, "BMBM").toString().trimmed().isEmpty())
        return business::Refusal{QStringLiteral("请先填写[部门]！"), QStringLiteral("BMBM")};
    return std::nullopt;
}

void OpeningStockService::setSummary(const QString &goodsName)
{
    header().setValue(0, "ZY", QStringLiteral("期初库存[%1]").arg(goodsName));
}

void OpeningStockService::beforeWrite()
{
    // The header keeps the totals the opening account balances read.
    double sl = 0, je = 0;
    for (int i = 0; i < lines()->rowCount(); ++i) {
        sl += lines()->value(i, "SL").toDouble();
        je += lines()->value(i, "JE").toDouble();
    }
    header().setValue(0, "ZSL", std::round(sl * 10000) / 10000);
    header().setValue(0, "ZJE", std::round(je * 100) / 100);
}

std::vector<business::StockStep> OpeningStockService::stockSteps(bool)
{
    // The department's own stock: sections cannot hold an opening document.
    return lineSteps(header().value(0, "BMBM").toString(), business::StockSide::Inbound, QStringLiteral("JE"));
}

OpeningBalanceService::OpeningBalanceService(business::DocumentSession &session)
    : business::DocumentService(openingBalanceSpec(), session)
{
}

void OpeningBalanceService::fillNewLine(int row)
{
    db::Dataset &l = *lines();
    l.setValue(row, "DJLX", QStringLiteral("期初往来余额单"));
    l.setValue(row, "DJID", number());
    l.setValue(row, "DJRQ", session().login.ServerDate.isValid() ? session().login.ServerDate : QDate::currentDate());
}

std::optional<business::Refusal> OpeningBalanceService::checkLines()
{
    db::Dataset &l = *lines();
    for (int i = l.rowCount() - 1; i >= 0; --i)
        if (l.value(i, "DWBM").toString().trimmed().isEmpty())
            l.removeRow(i);
    for (int i = 0; i < l.rowCount(); ++i) {
        QString missing;
        for (const auto &[f, name] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"JBRMC", "经办人"}, {"BMBM", "部门"}, {"KXLX", "款项类型"}})
            if (l.value(i, f).toString().trimmed().isEmpty())
                missing = QString::fromUtf8(name);
        if (!missing.isEmpty())
            return business::Refusal{QStringLiteral("当前行的[%1]还没有填写呢！").arg(missing), QStringLiteral("KXLX"), i};
        if (l.value(i, "XH").toInt() != i + 1)
            l.setValue(i, "XH", i + 1);
        if (l.value(i, "ID").toString() != number())
            l.setValue(i, "ID", number());
        const double wjs = l.value(i, "YJS").toDouble() - l.value(i, "EJS").toDouble();
        if (!db::sameValue(l.value(i, "WJS"), wjs))
            l.setValue(i, "WJS", wjs);
    }
    if (l.rowCount() == 0)
        return business::Refusal{QStringLiteral("还没有填写往来余额明细呢！"), {}};
    header().setValue(0, "ZY", QStringLiteral("期初往来余额[%1]").arg(l.value(0, "DWMC").toString()));
    return std::nullopt;
}

void OpeningBalanceService::postEffects(bool audit)
{
    postOpeningBalanceLines(connection(), number(), audit);
}

QString OpeningBalanceService::unauditCondition(QVariantList &) const
{
    // A settled line keeps the document audited.
    return QStringLiteral(" and not exists(select 1 from QCWLD_MX where QCWLD_MX.ID=QCWLD_ZB.ID and coalesce(EJS,0)<>0 "
                          "and KXLX in ('应收账款','应付账款','预收账款','预付账款'))");
}

namespace {

QLabel *label(QWidget *parent, QHBoxLayout *row, const QString &text)
{
    auto *l = new QLabel(text, parent);
    row->addWidget(l);
    return l;
}

// Maker, auditor and the note, shared by both windows.
QLineEdit *headerRow(business::TFormDocument *w, QVBoxLayout *area, QLabel *&maker, QLabel *&auditor, QHBoxLayout *&row)
{
    row = new QHBoxLayout;
    area->addLayout(row);
    auto *note = new QLineEdit(w);
    note->setObjectName(QStringLiteral("DBEdit_BZ"));
    note->setMaxLength(250);
    note->setProperty("tag", 5);
    auto *second = new QHBoxLayout;
    area->addLayout(second);
    label(w, second, QStringLiteral("备注"));
    second->addWidget(note, 1);
    label(w, second, QStringLiteral("制单人"));
    maker = label(w, second, {});
    label(w, second, QStringLiteral("审核人"));
    auditor = label(w, second, {});
    return note;
}

// The row whose code is the typed text, -1 when none.
int exactRow(const db::Dataset &rows, const QString &text)
{
    for (int i = 0; i < rows.rowCount(); ++i)
        if (rows.value(i, "BM").toString() == text)
            return i;
    return -1;
}

ui::DataGridColumn sum(ui::DataGridColumn c)
{
    c.footer = ui::FooterKind::Sum;
    return c;
}

} // namespace

TFormQC_KCD::TFormQC_KCD(QWidget *parent)
    : business::TFormDocument(std::make_unique<OpeningStockService>(session), parent)
{
    setObjectName(QStringLiteral("TFormQC_KCD"));
    QHBoxLayout *row = nullptr;
    DBEdit_BZ = headerRow(this, headerArea(), Label_ZDR, Label_SHR, row);
    label(this, row, QStringLiteral("部门"));
    DBLookupComboboxEh_BM = new QComboBox(this);
    DBLookupComboboxEh_BM->setObjectName(QStringLiteral("DBLookupComboboxEh_BM"));
    row->addWidget(DBLookupComboboxEh_BM);
    row->addStretch(1);
    // Sections keep no stock of their own.
    db::Dataset depts(*session.connection, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
    core::OpenDeptList(depts, true,
                       core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), session.login.LoginName,
                                        session.rights.DeptRights),
                       QString());
    for (int i = 0; i < depts.rowCount(); ++i)
        DBLookupComboboxEh_BM->addItem(depts.value(i, "BM").toString() + QLatin1Char(' ') + depts.value(i, "MZ").toString(),
                                       depts.value(i, "BM"));
    DBLookupComboboxEh_BM->setCurrentIndex(-1);
    connect(DBLookupComboboxEh_BM, &QComboBox::activated, this, [this](int i) {
        business::DocumentService &s = service();
        if (!s.isOpen() || s.isAudited() || i < 0)
            return;
        s.header().setValue(0, "BMBM", DBLookupComboboxEh_BM->itemData(i));
        s.header().setValue(0, "BMMC", DBLookupComboboxEh_BM->itemText(i).section(QLatin1Char(' '), 1));
    });
    connect(DBEdit_BZ, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (service().isOpen())
            service().header().setValue(0, "BZ", t);
    });
    finishSetup();
}

void TFormQC_KCD::afterOpen()
{
    business::DocumentService &s = service();
    if (!s.isOpen())
        return;
    if (!m_gridReady && s.lines()->columnCount() > 0) {
        m_gridReady = true;
        const int q = s.session().options.QtyDecimals, p = s.session().options.PriceDecimals;
        auto code = textColumn("SPBM", "商品编码");
        code.footer = ui::FooterKind::Count;
        DBGridEh1->setDataset(*s.lines(),
                              {textColumn("XH", "序号", true), code, textColumn("SPTM", "条码"), textColumn("SPMC", "商品名称"),
                               textColumn("SX01", "属性1"), textColumn("SX02", "属性2"), textColumn("SX03", "属性3"),
                               textColumn("SX04", "属性4"), textColumn("JLDW", "单位", true),
                               sum(numberColumn("SL", "数量", q)), numberColumn("DJ", "单价", p),
                               sum(numberColumn("JE", "金额", 2))});
        DBGridEh1->datasetModel()->onEdited = [this](int row, const QString &field) { lineEdited(row, field); };
        finishSetup();
    }
    const int i = DBLookupComboboxEh_BM->findData(s.headerValue("BMBM"));
    DBLookupComboboxEh_BM->setCurrentIndex(i);
    DBEdit_BZ->setText(s.headerValue("BZ").toString());
    if (s.lines()->rowCount() > 0)
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(0, std::max(DBGridEh1->columnOfField(QStringLiteral("SPBM")), 0)));
}

void TFormQC_KCD::setButtonsAndEditors()
{
    business::TFormDocument::setButtonsAndEditors();
    if (!Label_ZDR)
        return;
    Label_ZDR->setText(service().headerValue("ZDR").toString());
    Label_SHR->setText(service().headerValue("SHR").toString());
    const bool editable = service().isOpen() && !service().isAudited();
    DBLookupComboboxEh_BM->setEnabled(editable);
    DBEdit_BZ->setReadOnly(!editable);
}

void TFormQC_KCD::RecalcTotals()
{
    DBGridEh1->refreshFooters();
}

void TFormQC_KCD::lineEdited(int row, const QString &field)
{
    business::DocumentService &s = service();
    db::Dataset &l = *s.lines();
    if (field.compare(QLatin1String("SPBM"), Qt::CaseInsensitive) == 0) {
        const QString text = l.value(row, "SPBM").toString().trimmed();
        if (!text.isEmpty())
            AddGoods(text, 2);
        return;
    }
    if (field.compare(QLatin1String("SL"), Qt::CaseInsensitive) == 0 || field.compare(QLatin1String("DJ"), Qt::CaseInsensitive) == 0)
        l.setValue(row, "JE", DM().RoundMoney(QStringLiteral("金额"), l.value(row, "SL").toDouble() * l.value(row, "DJ").toDouble()));
    RecalcTotals();
}

bool TFormQC_KCD::AddGoods(const QString &text, int mode)
{
    business::DocumentService &s = service();
    if (!s.isOpen() || s.isAudited())
        return false;
    db::Connection &c = *session.connection;
    db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    const QString tail = QStringLiteral(" and QY_FLAG='T' order by LB,BM");
    if (mode == 1)
        goods.load(QStringLiteral("select * from BM_SP where BM=?") + tail, {text});
    else
        goods.load(QStringLiteral("select * from BM_SP where (TM=? or BM=? or %1)").arg(c.dialect().likeClause(QStringLiteral("JP"))) + tail,
                   {text, text, db::Dialect::containsPattern(text)});
    db::Dataset &l = *s.lines();
    const QModelIndex at = DBGridEh1->currentIndex();
    int row = at.isValid() ? DBGridEh1->datasetRow(at.row()) : 0;
    if (goods.rowCount() == 0) {
        if (BLL_2::ShowMsg(this, QStringLiteral("无符合条件的商品,您打算现在添加吗?"), QStringLiteral("提示："), ui::Icon::Question,
                           ui::Buttons::YesNo, ui::Button::No)
            == ui::Button::Yes) {
            QStringList parameters{QStringLiteral("@@AddNewCode@@"), QStringLiteral("0")};
            if (core::entryPoints().chooseGoods(parameters) == core::Outcome::Ok && !parameters.isEmpty()
                && parameters.first() != QLatin1String("@@AddNewCode@@"))
                return AddGoods(parameters.first(), 1);
        }
        if (row < l.rowCount())
            l.setValue(row, "SPBM", QVariant());
        return false;
    }
    // The exact code wins; otherwise the match list decides.
    const int g = exactRow(goods, text);
    if (g < 0 && goods.rowCount() > 1 && core::entryPoints().showGoodsMatches(goods, QString()) != core::Outcome::Ok)
        return false;
    if (l.rowCount() == 0) {
        row = l.appendRow();
        l.setValue(row, "ID", s.number());
        l.setValue(row, "XH", l.rowCount());
    }
    for (const char *f : {"SPTM", "SPMC", "SX01", "SX02", "SX03", "SX04", "JLDW"})
        l.setValue(row, f, goods.value(std::max(g, 0), QString::fromLatin1(f) == QLatin1String("SPTM") ? QStringLiteral("TM")
                                            : QString::fromLatin1(f) == QLatin1String("SPMC") ? QStringLiteral("MC")
                                                                                              : QString::fromLatin1(f)));
    const int chosen = std::max(g, 0);
    l.setValue(row, "SPBM", goods.value(chosen, "BM"));
    l.setValue(row, "SL", 1);
    l.setValue(row, "DJ", goods.value(chosen, "JHJ"));
    l.setValue(row, "JE", DM().RoundMoney(QStringLiteral("金额"), goods.value(chosen, "JHJ").toDouble()));
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), std::max(DBGridEh1->columnOfField(QStringLiteral("SL")), 0)));
    RecalcTotals();
    return true;
}

TFormQC_WLD::TFormQC_WLD(QWidget *parent)
    : business::TFormDocument(std::make_unique<OpeningBalanceService>(session), parent)
{
    setObjectName(QStringLiteral("TFormQC_WLD"));
    QHBoxLayout *row = nullptr;
    DBEdit_BZ = headerRow(this, headerArea(), Label_ZDR, Label_SHR, row);
    row->addStretch(1);
    connect(DBEdit_BZ, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (service().isOpen())
            service().header().setValue(0, "BZ", t);
    });
    finishSetup();
}

void TFormQC_WLD::afterOpen()
{
    business::DocumentService &s = service();
    if (!s.isOpen())
        return;
    if (!m_gridReady && s.lines()->columnCount() > 0) {
        m_gridReady = true;
        auto partner = textColumn("DWBM", "往来单位|编码");
        partner.footer = ui::FooterKind::Count;
        DBGridEh1->setDataset(*s.lines(),
                              {textColumn("XH", "序号", true), partner, textColumn("DWMC", "往来单位|名称", true),
                               textColumn("KXLX", "款项类型"), numberColumn("YJS", "应结算金额"),
                               numberColumn("EJS", "已结算金额", 2, true), sum(numberColumn("WJS", "未结算金额")),
                               textColumn("JSQZ", "结算期至"), textColumn("BMBM", "部门编码"),
                               textColumn("BMMC", "部门名称", true), textColumn("JBRMC", "经办人")});
        DBGridEh1->datasetModel()->onEdited = [this](int row, const QString &field) { lineEdited(row, field); };
        finishSetup();
    }
    DBEdit_BZ->setText(s.headerValue("BZ").toString());
    RecalcTotals();
}

void TFormQC_WLD::setButtonsAndEditors()
{
    business::TFormDocument::setButtonsAndEditors();
    if (!Label_ZDR)
        return;
    Label_ZDR->setText(service().headerValue("ZDR").toString());
    Label_SHR->setText(service().headerValue("SHR").toString());
    DBEdit_BZ->setReadOnly(!service().isOpen() || service().isAudited());
}

void TFormQC_WLD::RecalcTotals()
{
    DBGridEh1->refreshFooters();
}

void TFormQC_WLD::lineEdited(int row, const QString &field)
{
    db::Dataset &l = *service().lines();
    db::Connection &c = *session.connection;
    const QString f = field.toUpper();
    if (f == QLatin1String("DWBM")) {
        const QString text = l.value(row, "DWBM").toString().trimmed();
        if (text.isEmpty())
            return;
        db::Dataset found(c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
        found.load(QStringLiteral("select * from BM_WLDW where BM=? or %1").arg(c.dialect().likeClause(QStringLiteral("JP"))),
                   {text, db::Dialect::containsPattern(text)});
        if (found.rowCount() == 0) {
            BLL_2::ShowMsg(this, QStringLiteral("无符合条件的往来单位！"));
            l.setValue(row, "DWBM", QVariant());
            return;
        }
        int g = exactRow(found, text);
        if (g < 0 && found.rowCount() > 1 && core::entryPoints().showPartnerMatches(found) != core::Outcome::Ok)
            return;
        g = std::max(g, 0);
        l.setValue(row, "DWBM", found.value(g, "BM"));
        l.setValue(row, "DWMC", found.value(g, "MC"));
        l.setValue(row, "KXLX", found.value(g, "DWLX").toInt() == 1 ? QStringLiteral("应付账款") : QStringLiteral("应收账款"));
        l.setValue(row, "JSQZ", QDateTime(session.login.ServerDate.isValid() ? session.login.ServerDate : QDate::currentDate(), QTime(0, 0)));
        l.setValue(row, "JBRMC", DM().LookupName(QStringLiteral("BM_YG"), found.value(g, "LLR")));
        return;
    }
    if (f == QLatin1String("KXLX")) {
        const QString kind = l.value(row, "KXLX").toString();
        l.setValue(row, "JSQZ", kind == QStringLiteral("应收账款") || kind == QStringLiteral("应付账款")
                                    ? QVariant(QDateTime(session.login.ServerDate.isValid() ? session.login.ServerDate : QDate::currentDate(), QTime(0, 0)))
                                    : QVariant());
        return;
    }
    if (f == QLatin1String("BMBM")) {
        const QString text = l.value(row, "BMBM").toString().trimmed();
        const QVariant name = c.scalar(QStringLiteral("select MC from BM_BM where BM=? and QY_FLAG='T'"), {text});
        if (name.isValid()) {
            l.setValue(row, "BMMC", name);
        } else {
            const core::Picked p = core::entryPoints().chooseDepartment();
            l.setValue(row, "BMBM", p.ok() ? QVariant(p.code) : QVariant());
            l.setValue(row, "BMMC", p.ok() ? QVariant(p.name) : QVariant());
        }
        return;
    }
    if (f == QLatin1String("YJS") || f == QLatin1String("EJS"))
        l.setValue(row, "WJS", std::round((l.value(row, "YJS").toDouble() - l.value(row, "EJS").toDouble()) * 100) / 100);
    RecalcTotals();
}

void registerOpeningDocuments()
{
    core::registerWindow(business::documentWindowEntry(openingStockSpec(), [](QWidget *parent) {
        return new TFormQC_KCD(parent);
    }));
    core::registerWindow(business::documentWindowEntry(openingBalanceSpec(), [](QWidget *parent) {
        return new TFormQC_WLD(parent);
    }));
}

} // namespace masterdata
