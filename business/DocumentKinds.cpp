/*
 * Builds the table of document windows once and looks windows up in it. row() gives an entry its
 * common values, and each block of build() then overrides the fields in which that window differs.
 * Lookups go through the entries in order, so where two windows share a kind the earlier entry
 * answers for it. The table is not changed after it is built, so pointers into it stay valid.
 */
#include "DocumentKinds.h"

namespace business {

QString DocumentKindInfo::windowCode() const
{
    // "TFormCG_RKD" becomes "CG_RKD", as the prefix is five characters long; a class without the
    // prefix is returned whole.
    return windowClass.startsWith(QLatin1String("TForm")) ? windowClass.mid(5) : windowClass;
}

namespace {

DocumentKindInfo row(const char *kind, const char *caption, const char *cls)
{
    DocumentKindInfo s;
    s.kind = QString::fromLatin1(kind);
    s.caption = QString::fromUtf8(caption);
    s.windowClass = QString::fromLatin1(cls);
    // windowCode() reads windowClass, so this has to follow its assignment. Entries with another
    // menu right, or none, overwrite or clear the value later.
    s.menuRight = s.windowCode();
    s.layoutKey = s.kind;
    return s;
}

QStringList keys(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QString::fromLatin1(n);
    return out;
}

std::vector<DocumentKindInfo> build()
{
    std::vector<DocumentKindInfo> v;
    // The reference returned points into the vector and may dangle after the next add, which can
    // move the elements. Each block therefore finishes with its own s before another entry is
    // added.
    auto add = [&](DocumentKindInfo s) -> DocumentKindInfo & {
        v.push_back(std::move(s));
        return v.back();
    };
    const QString djje = QStringLiteral("[DJ][JE]");
    const QString costRKD = QStringLiteral("[ZK][DJ][JE][ZKJE]");
    // The same list as costRKD without [ZKJE]. RKD and THD use it for the setup dialog only, DHD
    // as its cost columns.
    const QString dialogRKD = QStringLiteral("[ZK][DJ][JE]");

    {
        auto &s = add(row("RKD", "采购入库单", "TFormCG_RKD"));
        s.hasSettlement = true, s.firstEmptyLine = true, s.history = HistoryButton::Settlement, s.barcodeField = true;
        s.iniSection = s.kind, s.iniKeys = keys({"PJLX", "DJ", "AddUp"}), s.companyDataToPrint = true;
        s.costColumns = costRKD, s.setupCostColumns = dialogRKD, s.printAmountColumn = QStringLiteral("YJS");
        s.steppingConsumesKey = false;
    }
    {
        auto &s = add(row("THD", "采购退货单", "TFormCG_THD"));
        s.hasSettlement = true, s.firstEmptyLine = true, s.history = HistoryButton::Settlement, s.barcodeField = true;
        s.iniSection = s.kind, s.iniKeys = keys({"PJLX", "AddUp"});
        s.costColumns = costRKD, s.setupCostColumns = dialogRKD, s.printAmountColumn = QStringLiteral("YJS");
        s.steppingConsumesKey = false;
    }
    {
        auto &s = add(row("DHD", "采购订货单", "TFormCG_DHD"));
        s.hasSettlement = true, s.firstEmptyLine = true, s.unaudit = UnauditHandler::SharedWithAudit;
        s.history = HistoryButton::Settlement;
        s.iniSection = s.kind, s.iniKeys = keys({"DHDD", "LXR", "LXDH", "Days1", "DJ", "KCSL"});
        s.costColumns = dialogRKD, s.printAmountColumn = QStringLiteral("ZJE");
        s.steppingConsumesKey = false;
        // DocumentService::save() writes just these columns once the bill is audited, so ZZ can
        // still be changed then.
        s.liveColumns = keys({"ZZ"});
    }
    // Both kinds take exactly the same settings, so a change in this block reaches both windows.
    for (auto [kind, caption, cls] : {std::tuple{"BSD", "报损单", "TFormKC_BSD"}, std::tuple{"BYD", "报溢单", "TFormKC_BYD"}}) {
        auto &s = add(row(kind, caption, cls));
        s.firstEmptyLine = true, s.barcodeField = true, s.costColumns = djje;
    }
    {
        auto &s = add(row("CLD", "拆零单", "TFormKC_CLD"));
        // With the voucher guard off, unauditing adds no condition on PZH to its update.
        s.voucherGuard = false, s.voucherButton = false, s.costColumns = djje;
        s.lineInserts = LineInserts::RoutineOnly, s.navigatorInsert = false, s.navigatorDelete = false;
    }
    {
        // A second window over the same CLD tables. A lookup by the kind "CLD" finds the entry
        // above, so this one is reached by its class or by "KC_CLD_POS".
        auto &s = add(row("CLD", "拆零单", "TFormKC_CLD_POS"));
        s.mode = core::OpenMode::Modal, s.menuRight.clear();
        s.voucherGuard = false, s.voucherButton = false, s.costColumns = djje;
        // The grid layout is shared with the other CLD window while the hot keys are kept apart:
        // hotKeyWindowKey() gives "CLD_POS" here and "CLD" there.
        s.layoutKey = QStringLiteral("CLD"), s.hotKeyKey = QStringLiteral("CLD_POS");
        s.lineInserts = LineInserts::RoutineOnly, s.navigatorInsert = false, s.navigatorDelete = false;
        s.steppingConsumesKey = false, s.escCloses = true;
    }
    {
        auto &s = add(row("TJD", "调价单", "TFormKC_TJD"));
        s.firstEmptyLine = true, s.unaudit = UnauditHandler::SharedWithAudit, s.voucherGuard = false;
        s.voucherButton = false, s.barcodeField = true, s.steppingConsumesKey = false;
    }
    {
        auto &s = add(row("DBD", "调拨单", "TFormKC_DBD"));
        s.firstEmptyLine = true, s.barcodeField = true, s.iniSection = s.kind, s.iniKeys = keys({"AddUp", "SYJG"});
        s.companyDataToPrint = true, s.costColumns = QStringLiteral("[DJ][JE][DBCB][DBCE]");
    }
    {
        auto &s = add(row("PDD", "盘点单", "TFormKC_PDD"));
        s.iniSection = s.kind, s.iniKeys = keys({"Show_FKC"}), s.companyDataToPrint = true, s.costColumns = djje;
    }
    {
        auto &s = add(row("TZD", "库存成本差额调整单", "TFormKC_TZD"));
        // An empty layout key means no saved grid layout, but the hot keys still need a window
        // key, which hotKeyKey supplies.
        s.layoutButton = false, s.layoutKey.clear(), s.hotKeyKey = QStringLiteral("TZD");
        s.lineInserts = LineInserts::Never, s.navigatorInsert = false, s.navigatorDelete = false;
    }
    // The fourth element is the one remembered settings key, the only setting besides the names in
    // which the two kinds differ.
    for (auto [kind, caption, cls, key] : {std::tuple{"SKD", "收款单", "TFormJS_SKD", "DSK"},
                                           std::tuple{"FKD", "付款单", "TFormJS_FKD", "DFK"}}) {
        auto &s = add(row(kind, caption, cls));
        s.goodsLines = false, s.hasSettlement = true, s.history = HistoryButton::Settlement;
        s.iniSection = s.kind, s.iniKeys = keys({key}), s.printAmountColumn = QStringLiteral("ZJE");
        s.lineInserts = LineInserts::RoutineOnly, s.navigatorInsert = false;
    }
    {
        // Its two sides are line lists of their own (POS 1 and 2) in HXD_MX.
        auto &s = add(row("HXD", "核销单", "TFormJS_HXD"));
        // Without hasLines, lineTable() is empty and the service makes no line dataset, so code
        // that uses lines must allow for a null one.
        s.hasLines = false, s.goodsLines = false, s.exportButton = false, s.layoutButton = false, s.layoutKey.clear();
        s.hotKeyKey = QStringLiteral("HXD"), s.iniSection = s.kind, s.iniKeys = keys({"FBM"});
        s.navigatorInsert = false;
    }
    {
        auto &s = add(row("CZD", "充值单", "TFormJS_CZD"));
        // No lines but a settlement: the service works with CZD_ZB and CZD_JS alone.
        s.mode = core::OpenMode::Modal, s.hasLines = false, s.goodsLines = false, s.hasSettlement = true;
        s.exportButton = false, s.layoutButton = false, s.layoutKey.clear(), s.hotKeyKey = QStringLiteral("CZD");
        s.printAmountColumn = QStringLiteral("JE"), s.escCloses = true;
    }
    for (auto [kind, caption, cls] : {std::tuple{"SRD", "收入单", "TFormJS_SRD"}, std::tuple{"ZCD", "支出单", "TFormJS_ZCD"}}) {
        auto &s = add(row(kind, caption, cls));
        s.goodsLines = false, s.hasSettlement = true, s.unaudit = UnauditHandler::SharedWithAudit;
        s.layoutButton = false, s.layoutKey.clear(), s.hotKeyKey = s.kind, s.history = HistoryButton::Settlement;
        s.printAmountColumn = QStringLiteral("ZJE");
    }
    {
        auto &s = add(row("ZZD", "转账单", "TFormJS_ZZD"));
        s.mode = core::OpenMode::Modal, s.hasLines = false, s.goodsLines = false;
        s.unaudit = UnauditHandler::SharedWithAudit, s.exportButton = false, s.layoutButton = false;
        s.layoutKey.clear(), s.hotKeyKey = QStringLiteral("ZZD"), s.printAmountColumn = QStringLiteral("JE");
        s.printTitle = QStringLiteral("取现.存款.转帐单");
    }
    {
        auto &s = add(row("FSD", "待摊费用发生单", "TFormJS_FSD"));
        s.goodsLines = false, s.hasSettlement = true, s.unaudit = UnauditHandler::SharedWithAudit;
        s.layoutButton = false, s.layoutKey.clear(), s.hotKeyKey = QStringLiteral("FSD");
        s.history = HistoryButton::Amortisation, s.printAmountColumn = QStringLiteral("ZJE");
    }
    {
        auto &s = add(row("TXD", "待摊费用摊销单", "TFormJS_TXD"));
        s.goodsLines = false, s.exportButton = false, s.printAmountColumn = QStringLiteral("ZJE");
        s.lineInserts = LineInserts::RoutineOnly, s.navigatorInsert = false;
    }
    // The sales documents share the frame.
    {
        auto &s = add(row("XSD", "销售出库单", "TFormXS_XSD"));
        s.hasSettlement = true, s.firstEmptyLine = true, s.history = HistoryButton::Settlement, s.barcodeField = true;
        s.iniSection = s.kind, s.iniKeys = keys({"PJLX", "LX", "DJ", "AddUp"}), s.companyDataToPrint = true;
        s.printAmountColumn = QStringLiteral("YJS");
    }
    {
        // Kind and class differ here: the tables go by XDD, as in XDD_ZB, and the menu right by
        // "XS_DHD". A lookup of "DHD" finds the purchase order, which has that kind.
        auto &s = add(row("XDD", "销售订货单", "TFormXS_DHD"));
        s.hasSettlement = true, s.firstEmptyLine = true, s.history = HistoryButton::Settlement;
        s.iniSection = s.kind, s.iniKeys = keys({"LX"}), s.printAmountColumn = QStringLiteral("ZJE");
    }
    {
        // Made for each use and freed by its caller; no menu item of its own.
        auto &s = add(row("BHD", "销售补货单", "TFormXS_BHD"));
        s.mode = core::OpenMode::Modal, s.menuRight.clear();
        s.voucherGuard = false, s.voucherButton = false, s.barcodeField = true;
        s.printAmountColumn = QStringLiteral("ZJE");
    }
    {
        // Vouchers: account lines, no stock and no booking of their own.
        auto &s = add(row("JZPZ", "登记记账凭证", "TFormZW_Jzpz"));
        // row() took "ZW_Jzpz" from the class name; the menu right is spelled in capitals, while
        // windowCode() keeps the mixed case.
        s.menuRight = QStringLiteral("ZW_JZPZ");
        // With goodsLines off, the service's checkLines() returns at once: it neither drops empty
        // lines nor renumbers them for this kind.
        s.goodsLines = false, s.voucherGuard = false, s.voucherButton = false, s.firstEmptyLine = true;
        s.layoutButton = false;
        s.printTitle = QStringLiteral("记帐凭证");
        s.conflictText = QStringLiteral("该凭证已被他人修改，请重新打开！");
    }
    return v;
}

} // namespace

const std::vector<DocumentKindInfo> &documentKindInfos()
{
    // Built on the first call; later calls return the same vector, which the pointers from
    // documentKindInfo() rely on.
    static const std::vector<DocumentKindInfo> defs = build();
    return defs;
}

const DocumentKindInfo *documentKindInfo(const QString &windowClassOrCode)
{
    // The comparison is case sensitive and leaves menuRight out: "ZW_Jzpz" and "JZPZ" find the
    // voucher window, "ZW_JZPZ" does not.
    for (const DocumentKindInfo &s : documentKindInfos())
        if (s.windowClass == windowClassOrCode || s.windowCode() == windowClassOrCode || s.kind == windowClassOrCode)
            return &s;
    return nullptr;
}

} // namespace business
