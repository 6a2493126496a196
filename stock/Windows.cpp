#include "Windows.h"

#include "Kc006Form.h"
#include "core/StockServices.h"
#include "platform/ui/Dialogs.h"

namespace stock {

void registerWindows()
{
    core::stockServices().showStockDistribution.install([](QWidget *owner, const QString &goodsCode) {
        std::unique_ptr<TFormKc006> window(TFormKc006::CreateForGoods(owner, goodsCode));
        ui::dialogs().runModal(*window);
        return core::Outcome::Ok;
    });
}

} // namespace stock
