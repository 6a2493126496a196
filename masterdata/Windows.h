// The windows of the master-data library, registered with core's registry.
#pragma once

namespace masterdata {

void registerWindows();
// The organisation side: partners, categories, departments, staff,
// accounts, settlement methods, member levels and the opening documents.
void registerOrgWindows();
// The goods side: goods, categories, pickers, import; the picker entry
// points they fill.
void registerGoodsWindows();
// The code-table picker and the auxiliary item dialog.
void registerPickers();
void registerPromotionWindows();

} // namespace masterdata
