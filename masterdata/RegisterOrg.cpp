/*
 * Registers the organisation master-data windows by code, each with a caption, an open mode and a
 * factory that builds the form on demand. The same call then registers the opening documents and
 * accounts and installs the pickers, so one call to registerOrgWindows sets up the whole group.
 */
#include "ChoiceKMForm.h"
#include "CodeTableForms.h"
#include "OrgPickers.h"
#include "QC_Documents.h"
#include "QC_KMDForm.h"
#include "ZL_WLDWForm.h"
#include "Windows.h"
#include "ZL_BMForm.h"
#include "ZL_DWLBForm.h"
#include "ZL_KMForm.h"
#include "ZL_YGForm.h"
#include "core/WindowRegistry.h"

namespace masterdata {

namespace {

// The code doubles as the menu right, so changing it also changes which right the window is
// registered under. Form needs a constructor taking a parent QWidget, because the factory calls
// new Form(parent).
template <class Form>
void add(const char *code, const char *caption, core::OpenMode mode)
{
    core::WindowEntry e;
    e.code = QString::fromLatin1(code);
    e.caption = QString::fromUtf8(caption);
    e.menuRight = e.code;
    e.mode = mode;
    e.factory = [](QWidget *parent) -> QWidget * { return new Form(parent); };
    core::registerWindow(std::move(e));
}

} // namespace

void registerOrgWindows()
{
    add<TFormZL_BM>("ZL_BM", "部门资料", core::OpenMode::Child);
    add<TFormZL_YG>("ZL_YG", "员工资料", core::OpenMode::Child);
    add<TFormZL_ZW>("ZL_ZW", "职务资料", core::OpenMode::Modal);
    add<TFormZL_JSFS>("ZL_JSFS", "结算方式", core::OpenMode::Child);
    add<TFormZL_HYJB>("ZL_HYJB", "会员级别", core::OpenMode::Modal);
    add<TFormZL_CZLX>("ZL_CZLX", "充值类型", core::OpenMode::Modal);
    add<TFormZL_WLDW>("ZL_WLDW", "往来单位", core::OpenMode::Child);
    add<TFormZL_DWLB>("ZL_DWLB", "往来单位类别", core::OpenMode::Child);
    add<TFormZL_KM>("ZL_KM", "会计科目", core::OpenMode::Child);
    registerOpeningDocuments();
    registerOpeningAccounts();
    installOrgPickers();
    // The account pickers are the chart itself, with its tree.
    installAccountPicker();
}

} // namespace masterdata
