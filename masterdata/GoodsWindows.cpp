/*
 * Registers the goods, category and price manager windows with the window registry, then installs
 * the goods pickers, search, pictures, split and data import. Each entry carries a factory that is
 * only stored here, so no window is built until that factory is called.
 */
#include "CategoryForm.h"
#include "ChoiceSPForm.h"
#include "GoodsForm.h"
#include "ImportDataForm.h"
#include "PictureForm.h"
#include "PriceManagerForm.h"
#include "SPSplitForm.h"
#include "SearchSPForm.h"
#include "Windows.h"
#include "core/WindowRegistry.h"
#include "platform/ui/Dialogs.h"

namespace masterdata {

void registerGoodsWindows()
{
    core::WindowEntry goods;
    goods.code = QStringLiteral("ZL_SP");
    goods.caption = QStringLiteral("商品资料");
    // The menu right is set apart from the window code: here they differ, while the category
    // window uses ZL_SPLB for both.
    goods.menuRight = QStringLiteral("ZL_SPZL");
    goods.factory = [](QWidget *parent) -> QWidget * { return new TFormZL_SP(parent); };
    core::registerWindow(std::move(goods));

    core::WindowEntry categories;
    categories.code = QStringLiteral("ZL_SPLB");
    categories.caption = QStringLiteral("商品类别");
    categories.menuRight = QStringLiteral("ZL_SPLB");
    categories.factory = [](QWidget *parent) -> QWidget * { return new TFormZL_SPLB(parent); };
    core::registerWindow(std::move(categories));

    core::WindowEntry prices;
    prices.code = QStringLiteral("PriceManager");
    prices.caption = QStringLiteral("定价管理");
    prices.menuRight = QStringLiteral("FZ_PriceManager");
    prices.factory = [](QWidget *parent) -> QWidget * { return new TFormPriceManager(parent); };
    core::registerWindow(std::move(prices));

    installGoodsPickers();
    installGoodsSearch();
    installGoodsPictures();
    installGoodsSplit();
    installImportData();
}

} // namespace masterdata
