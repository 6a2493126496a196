#include "QC_Documents.h"

#include "OrgRules.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"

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

TFormQC_KCD::TFormQC_KCD(QWidget *parent)
    : business::TFormDocument(std::make_unique<OpeningStockService>(session), parent)
{
    setObjectName(QStringLiteral("TFormQC_KCD"));
}

TFormQC_WLD::TFormQC_WLD(QWidget *parent)
    : business::TFormDocument(std::make_unique<OpeningBalanceService>(session), parent)
{
    setObjectName(QStringLiteral("TFormQC_WLD"));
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
