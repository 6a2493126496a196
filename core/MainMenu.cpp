/*
 * Holds the menu as one table, written out in display order and built once on first use. A builder
 * remembers the heading and sub-menu being filled, so a row gets its parent from its place in the
 * call sequence and not from its code. mainMenu() owns the finished rows for the rest of the
 * program, and findMenuItem() looks codes up through a hash of positions into those same rows. The
 * point-of-sale rights are a separate list that the code lookup does not see.
 */
#include "MainMenu.h"

#include <QHash>

namespace core {

namespace {

// Rows are only appended, so the order of calls in build() is the menu order. The two remembered
// codes decide the parent of an item or separator: sub while a sub-menu is open, else heading.
struct Builder {
    std::vector<MenuItem> items;
    QString heading;
    QString sub;

    // Also closes a sub-menu left open before it, so the next rows hang directly under the new
    // heading. The heading row itself gets an empty parent, which marks it as top level.
    void head(const char *code, const char *caption)
    {
        heading = QString::fromUtf8(code);
        sub.clear();
        items.push_back({heading, QString::fromUtf8(caption), QString(), MenuKind::Heading, {}, {}, false});
    }
    // The parent is the heading even while another sub-menu is open, so sub-menus cannot nest: a
    // second call starts a sibling.
    void subMenu(const char *code, const char *caption)
    {
        items.push_back({QString::fromUtf8(code), QString::fromUtf8(caption), heading, MenuKind::SubMenu, {}, {}, false});
        sub = QString::fromUtf8(code);
    }
    // Needed before going on with rows of the heading itself. Without the call after ZT_KMYE,
    // XT_ZTQY would get XT_QCJZ as its parent instead of XT.
    void endSub() { sub.clear(); }
    // Separators carry codes of their own because findMenuItem() indexes them like other rows, and
    // a repeated code would hide the earlier row.
    void sep(const char *code)
    {
        items.push_back({QString::fromUtf8(code), QStringLiteral("-"), sub.isEmpty() ? heading : sub, MenuKind::Separator, {}, {}, false});
    }
    // S, M and C all end here and differ only in the kind and in the arguments they leave open, so
    // the parent rule for items stands in one place.
    void item(const char *code, const char *caption, MenuKind kind, const char *window, const char *shortcut = "",
              bool noTest = false)
    {
        items.push_back({QString::fromUtf8(code), QString::fromUtf8(caption), sub.isEmpty() ? heading : sub, kind,
                         QString::fromUtf8(window), QString::fromUtf8(shortcut), noTest});
    }
    // Has no noTest argument, so a row made here starts with noTest false.
    void S(const char *code, const char *caption, const char *window, const char *shortcut = "")
    {
        item(code, caption, MenuKind::Child, window, shortcut);
    }
    // Takes no shortcut. A dialog that needs one gets it set on the finished row, as XT_LockScreen
    // does.
    void M(const char *code, const char *caption, const char *window, bool noTest = false)
    {
        item(code, caption, MenuKind::Modal, window, "", noTest);
    }
    // Leaves the window class empty, since the main window runs these items itself by their code.
    void C(const char *code, const char *caption, const char *shortcut = "", bool noTest = false)
    {
        item(code, caption, MenuKind::Command, "", shortcut, noTest);
    }
};

// A new item goes where it should appear, between the head(), subMenu() and endSub() calls of its
// group, with a code not used elsewhere in the table.
std::vector<MenuItem> build()
{
    Builder b;
    b.head("XT", "系统维护(&X)");
    b.M("XT_Option", "账套选项", "TFormZT_Option");
    b.subMenu("XT_QCJZ", "期初建账");
    b.M("ZT_Clear", "账套数据清理", "TFormZT_Clear");
    b.S("ZT_SPKC", "期初商品库存", "TFormQC_KCD");
    b.S("ZT_WLYE", "期初往来余额", "TFormQC_WLD");
    b.S("ZT_KMYE", "期初科目余额", "TFormQC_KMD");
    b.endSub();
    b.M("XT_ZTQY", "账套启用", "TFormZT_QY");
    b.M("XT_ChangeZT", "账套切换", "TFormChangeZT");
    b.sep("XT_1");
    b.M("XT_Backup", "数据备份", "TFormZT_Backup");
    b.M("XT_Restore", "数据恢复", "TFormZT_Restore");
    b.S("XT_JK", "数据接口", "TFormZT_JK");
    b.M("XT_InOut", "导入导出", "TFormZT_InOut");
    b.M("XT_JZ", "年终结转", "TFormZT_JZ");
    b.sep("XT_2");
    b.M("XT_ChangePass", "密码修改", "TFormChangePass");
    b.M("XT_ReLogin", "用户切换", "TFormReLogin");
    b.S("XT_QX", "权限设置", "TFormSetupQX");
    b.sep("XT_3");
    b.S("XT_DJGS", "单据格式", "TFormPrintFormat_DJ");
    b.S("XT_BBGS", "报表格式", "TFormPrintFormat_BB");
    // The last argument sets noTest, so this item works even while it is disabled. FZ_JSQ,
    // Help_Help and Help_OperationGuide are marked the same way.
    b.C("XT_PrinterSetup", "打印设置", "", true);
    b.sep("XT_4");
    b.C("XT_UpdateSoft", "软件升级");
    b.M("XT_UpdateDB", "账套升级", "TFormZT_UpdateDB");
    b.sep("XT_5");
    b.M("XT_LockScreen", "屏幕锁定", "TFormLockScreen");
    // Changes the row pushed last, so it must directly follow the XT_LockScreen call; a row put in
    // between would take the shortcut instead.
    b.items.back().shortcut = QStringLiteral("Ctrl+Alt+L");
    b.C("XT_Protect", "屏幕保护");
    b.subMenu("XT_MENU", "导航窗口");
    b.C("XT_MENU1", "居中");
    b.C("XT_MENU2", "左上");
    b.C("XT_MENU3", "禁用");
    b.endSub();

    b.head("ZL", "基础资料(&J)");
    b.S("ZL_BM", "部门资料", "TFormZL_BM");
    b.M("ZL_ZW", "职务资料", "TFormZL_ZW");
    b.S("ZL_YG", "员工资料", "TFormZL_YG");
    b.sep("ZL_1");
    b.S("ZL_DWLB", "单位类别", "TFormZL_DWLB");
    b.M("ZL_HYJB", "会员级别", "TFormZL_HYJB");
    b.M("ZL_CZLX", "充值类型", "TFormZL_CZLX");
    b.S("ZL_WLDW", "往来单位", "TFormZL_WLDW");
    b.sep("ZL_2");
    b.S("ZL_SPLB", "商品类别", "TFormZL_SPLB");
    b.S("ZL_SPZL", "商品资料", "TFormZL_SP");
    b.sep("ZL_3");
    b.S("ZL_KM", "会计科目", "TFormZL_KM");
    b.S("ZL_JSFS", "结算方式", "TFormZL_JSFS");
    b.M("ZL_PY", "拼音首字", "TFormZL_PY");

    b.head("YW", "业务管理(&Y)");
    // The codes under this heading start with CG, XS, KC or JS, not YW. The first letters of a
    // code therefore do not tell its heading; only the parent field does.
    b.S("CG_DHD", "采购订货单", "TFormCG_DHD");
    b.S("CG_RKD", "采购入库单(&R)", "TFormCG_RKD", "Ctrl+Alt+R");
    b.S("CG_THD", "采购退货单", "TFormCG_THD");
    b.sep("YW_1");
    b.S("XS_DHD", "销售订货单", "TFormXS_DHD");
    b.S("XS_XSD", "销售出库单(&C)", "TFormXS_XSD", "Ctrl+Alt+C");
    b.S("XS_THD", "销售退货单(&T)", "TFormXS_THD", "Ctrl+Alt+T");
    b.sep("YW_2");
    b.S("KC_DBD", "调拨单(&D)", "TFormKC_DBD", "Ctrl+Alt+D");
    b.S("KC_DRQR", "调入确认", "TFormKC_DRQR");
    b.S("KC_BSD", "报损单", "TFormKC_BSD");
    b.S("KC_BYD", "报溢单", "TFormKC_BYD");
    b.S("KC_CLD", "拆零单", "TFormKC_CLD");
    b.S("KC_PDD", "盘点单", "TFormKC_PDD");
    b.S("KC_TJD", "调价单", "TFormKC_TJD");
    b.S("KC_TZD", "库存差额调整单", "TFormKC_TZD");
    b.sep("YW_3");
    b.S("JS_SKD", "收款单", "TFormJS_SKD");
    b.S("JS_FKD", "付款单", "TFormJS_FKD");
    b.S("JS_HXD", "核销单", "TFormJS_HXD");
    b.S("JS_SRD", "收入单", "TFormJS_SRD");
    b.S("JS_ZCD", "支出单", "TFormJS_ZCD");
    b.M("JS_ZZD", "转帐单", "TFormJS_ZZD");
    b.S("JS_FSD", "待摊费用发生单", "TFormJS_FSD");
    b.S("JS_TXD", "待摊费用摊销单", "TFormJS_TXD");

    b.head("BB", "业务报表(&B)");
    b.subMenu("BB_CG", "进货类报表");
    b.S("CG_DD_HZB", "采购订单汇总表", "TFormCG001");
    b.S("CG_DD_MXB", "采购订单明细表", "TFormCG002");
    b.S("CG_KD_HZB", "采购开单汇总表", "TFormCG101");
    b.S("CG_KD_MXB", "采购开单明细表", "TFormCG102");
    b.S("CG_JJFX", "商品进价分析表", "TFormCG103");
    b.S("CX_LSZ_CG", "商品采购流水帐", "TFormCX_LSZ_CG");
    b.endSub();
    b.subMenu("BB_XS", "销售类报表");
    b.S("XS_DD_HZB", "销售订单汇总表", "TFormXS001");
    b.S("XS_DD_MXB", "销售订单明细表", "TFormXS002");
    b.S("XS_KD_HZB", "销售开单汇总表", "TFormXS101");
    b.S("XS_KD_MXB", "销售开单明细表", "TFormXS102");
    b.S("XS_KD_RBB", "销售开单日报表", "TFormXS108");
    b.S("XS_SK_MXB", "销售收款明细表", "TFormXS109");
    b.S("XS_LXB", "商品销售流向表", "TFormXS106");
    b.S("XS_ZX", "滞销商品明细表", "TFormXS105");
    b.S("XS_TC", "员工提成明细表", "TFormXS107");
    b.S("XS_GHSXSFX", "供货商销售分析", "TFormXS104");
    b.S("CX_LSZ_XS", "商品销售流水帐", "TFormCX_LSZ_XS");
    b.endSub();
    b.subMenu("BB_KC", "库存类报表");
    b.S("KC_KCCX", "商品库存明细表", "TFormKc001");
    b.S("KC_KCFX", "商品库存分析表", "TFormKc005");
    b.S("KC_KCBJ", "商品库存报警表", "TFormKc003");
    b.S("KC_THQBJ", "商品退货期报警", "TFormKc009");
    b.S("KC_DBMXB", "调拨商品明细表", "TFormKc109");
    b.S("KC_ZJBDB", "商品增减变动表", "TFormKc007");
    b.S("KC_TZ", "商品进销存台帐", "TFormCX_TZ");
    b.endSub();
    b.subMenu("BB_JS", "结算类报表");
    b.S("JS_SFKHZB", "收款付款情况汇总表", "TFormJS101");
    b.S("JS_SFKMXB", "收款付款情况明细表", "TFormJS102");
    b.S("JS_SFKFXB", "收款付款情况分析表", "TFormJS107");
    b.S("JS_YSYFKMXB", "应收应付账款明细表", "TFormJS103");
    b.S("JS_YSYFKFXB", "应收应付账款分析表", "TFormJS106");
    b.endSub();
    b.sep("BB_1");
    b.S("CX_FindDJ", "业务单据查找(&F)", "TFormCX_FindDJ");
    b.S("CX_WJQDJQC", "未结清业务单据清册", "TFormJS108");

    b.head("FA", "固定资产");
    // Three rows open the same window class, so the class name does not identify an item; the code
    // is what tells adding, removing and editing apart.
    b.M("FA_Add", "固定资产增加", "TFormFA_Change");
    b.M("FA_Cut", "固定资产减少", "TFormFA_Change");
    b.M("FA_Edit", "固定资产修改", "TFormFA_Change");
    b.sep("FA_1");
    b.M("FA_InputWork", "月工作量输入", "TFormFA_InputWork");
    b.S("FA_Depreciation", "固定资产折旧", "TFormFA_Depreciation");
    b.sep("FA_2");
    b.S("FA_List", "固定资产清单", "TFormFA_List");
    b.S("FA_Changes", "固定资产变动情况", "TFormFA_Changes");

    b.head("ZW", "账务管理(&Z)");
    b.S("ZW_JZPZ", "登记记账凭证(&D)", "TFormZW_Jzpz");
    b.M("ZW_MakeJzpz", "编制记账凭证(&B)", "TFormZW_MakeJzpz");
    b.M("ZW_JZ", "月末结转损益(&J)", "TFormZW_JZ");
    b.sep("ZW_1");
    b.S("ZW_PZCX", "凭证查询(&Q)", "TFormZW_JzpzQuery");
    b.S("ZW_ZZ", "总账(&Z)", "TFormZW_ZZ");
    b.S("ZW_MXZ", "明细账", "TFormZW_MXZ");
    b.S("ZW_KMYEB", "科目余额表(&Y)", "TFormZW_KMYEB");
    b.S("ZW_KMSSPHB", "科目试算平衡表(&K)", "TFormZW_KMSSPHB");
    b.sep("ZW_2");
    b.S("ZW_LRB", "利润表(&L)", "TFormZW_LRB");
    b.S("ZW_ZCFZB", "资产负债表(&F)", "TFormZW_ZCFZB");

    b.head("FZ", "辅助功能(&F)");
    b.M("FZ_XS", "前台销售(&X)", "TFormXS_XSD_POS");
    b.M("FZ_TH", "前台退货(&T)", "TFormXS_THD_POS");
    b.M("FZ_JB", "交接班(&B)", "TFormXS_JBD");
    b.sep("FZ_1");
    b.S("FZ_HY", "会员管理(&H)", "TFormHY");
    b.S("FZ_PriceManager", "定价管理(&P)", "TFormPriceManager");
    b.S("FZ_ZpcxManager", "赠品促销(&C)", "TFormZpcxManager");
    b.S("FZ_DJQ", "代金券管理", "TFormDJQ_Main");
    b.M("FZ_KQ", "考勤管理(&K)", "TFormKQ_Main");
    b.S("FZ_GZ", "工资管理(&G)", "TFormGZ_Main");
    b.S("FZ_PrintTM", "条码打印", "TFormPrintTM");
    b.S("FZ_SendSMS", "短信群发(&S)", "TFormSendSMS");
    b.sep("FZ_2");
    b.M("FZ_MSG", "公告信息(&N)", "TFormMsg");
    b.S("FZ_SystemLog", "系统日志(&L)", "TFormSystemLog");
    b.C("FZ_JSQ", "袖珍计算器(&J)", "", true);
    b.S("FZ_FXQ", "迷你分析器(&F)", "TFormFxq");

    b.head("Help", "帮助(&H)");
    b.C("Help_Help", "操作手册(&H)", "", true);
    b.M("Help_OperationGuide", "操作向导(&O)", "TFormOperationGuide", true);
    b.S("Help_Rjyl", "日积月累(&R)", "TFormRjyl");
    b.sep("Help_1");
    b.M("Help_About", "关于软件(&A)", "TFormAbout");
    return b.items;
}

} // namespace

// The rows are built at the first call, and C++ runs this initialisation once even when several
// threads arrive together. The vector is const afterwards, so pointers and positions into it stay
// valid until the program ends.
const std::vector<MenuItem> &mainMenu()
{
    static const std::vector<MenuItem> items = build();
    return items;
}

// Returns a pointer into the shared table, which the caller must not delete, or null for an
// unknown code. The match is exact, including upper and lower case. Headings, sub-menus and
// separators are found too, so a caller that wants something to open must look at the kind.
const MenuItem *findMenuItem(const QString &code)
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto &m = mainMenu();
        // A position is stored for each code, not a copy of the row. With a duplicate code the
        // later row would replace the earlier one here, while both would still stand in the table.
        for (int i = 0; i < int(m.size()); ++i)
            h.insert(m[i].code, i);
        return h;
    }();
    const auto it = index.constFind(code);
    return it == index.cend() ? nullptr : &mainMenu()[*it];
}

QString MenuCaption(const QString &caption)
{
    // Cuts from the first "(&" to the end: "采购入库单(&R)" becomes "采购入库单", while "报损单" comes back
    // unchanged. Text placed after the accelerator would be lost as well.
    const int at = caption.indexOf(QLatin1String("(&"));
    return at < 0 ? caption : caption.left(at);
}

// These rights are not menu rows. Some captions match menu items once the accelerator is cut, for
// example "会员管理" for both QT_HYGL and FZ_HY, so rights must be told apart by code and not by
// caption.
const std::vector<PosRight> &posRights()
{
    static const std::vector<PosRight> r = {
        {QStringLiteral("QT_XS"), QStringLiteral("前台销售")},   {QStringLiteral("QT_TH"), QStringLiteral("前台退货")},
        {QStringLiteral("QT_JB"), QStringLiteral("前台交班")},   {QStringLiteral("QT_XSMX"), QStringLiteral("销售明细")},
        {QStringLiteral("QT_HYGL"), QStringLiteral("会员管理")}, {QStringLiteral("QT_XGMM"), QStringLiteral("修改密码")},
        {QStringLiteral("QT_SCXZ"), QStringLiteral("上传下载")}, {QStringLiteral("QT_CSPZ"), QStringLiteral("参数配置")},
    };
    return r;
}

} // namespace core
