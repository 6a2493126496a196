/*
 * Shows the GG_HZ table as one flat grid keyed and sorted by HZ, with loading and saving left to
 * MasterWindow.
 */
#include "ZL_PYForm.h"

#include "GridColumns.h"

namespace masterdata {

TFormZL_PY::TFormZL_PY(QWidget *parent) : MasterWindow(QStringLiteral("拼音首字"), false, parent)
{
    setObjectName(QStringLiteral("TFormZL_PY"));
    addStandardTools();
    addTool(QStringLiteral("退出[&E]"), [this] { reject(); });
    setUpRows(QStringLiteral("GG_HZ"), {QStringLiteral("HZ")}, {textColumn("HZ", "汉字"), textColumn("SZM", "首字母")});
    loadRows(QStringLiteral("select * from GG_HZ order by HZ"));
}

} // namespace masterdata
