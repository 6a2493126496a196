// The transfer (调拨单): goods out of one department's stock at their
// average cost (DBCB) and into another's at a price basis (JE). With the
// option QR_DBD the in side waits for the transfer-in confirmation
// (KC_DRQRService.h); the header's QR says whether it has been posted.
#pragma once

#include "business/DocumentGoods.h"
#include "business/DocumentService.h"

#include <vector>

namespace stock {

const business::DocumentKindInfo &transferDef();

namespace texts {
QString confirmedNoUnaudit(); // "该单已[确认调入]，取消审核前，请先取消[确认调入]！"
QString outVariant();         // "后，调出仓库当前行商品的库存数量("
QString inVariant();          // "后，调入仓库当前行商品的库存数量("
QString confirmedLabel();     // "【已确认调入】"
QString unconfirmedLabel();   // "【未确认调入】"
} // namespace texts

// One line's cost and difference: DBCB = CBJJ x SL, DBCE = JE - DBCB, to money.
struct TransferLineCost {
    double DBCB = 0, DBCE = 0;
};
TransferLineCost TransferCost(double CBJJ, double SL, double JE);

class TransferService : public business::DocumentService {
public:
    explicit TransferService(business::DocumentSession &session);

    // The price basis: its name (成本价 …) and the goods column it reads
    // (CBJJ for 成本价 and any unknown name).
    QString basisName = QStringLiteral("成本价");
    QString basisColumn() const;
    bool basisIsCost() const { return basisColumn() == QLatin1String("CBJJ"); }

    QString outStockDept();
    QString inStockDept();

    business::GoodsSearch goodsSearch(const QString &text, business::GoodsEntry mode);
    // The goods row (with its out-department stock joined) onto the line:
    // codes and names, CBJJ, SL 1, DJ at the basis and JE.
    void fillLine(int row, const db::Dataset &goods, int goodsRow);
    void lineChanged(int row, const QString &field);
    // DBCB and DBCE of every line, then ZSL, ZJE, ZCB, ZCE.
    void recalcTotals();
    // A new basis: DJ and JE of every line from it (CBJJ and DBCB stay).
    void setBasis(const QString &name, bool reprice);

    // 全部调拨: every stock row of the out department with a quantity,
    // of the category and below (a code prefix, "%" for all).
    void fillAll(const QString &category, int currentRow);
    // 参考: the lines of an audited receipt or transfer, in order.
    void fillFromReceipt(const QString &receipt, int currentRow);
    void fillFromTransfer(const QString &transfer, int currentRow);

    // The out department's stock quantity of a goods item, as text (empty
    // without a row): the print variable KCSL.
    QString outStockText(const QString &goodsCode);

    // Confirmed under the option, as stored now: another counter's
    // confirmation moves it without the window (the window asks before the unit).
    bool confirmedUnderOption();

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    void afterLoad() override;
    std::vector<business::StockStep> stockSteps(const business::StoredBill &bill, bool audit) override;
    void postEffects(const business::StoredBill &bill, bool audit) override;
    QString unauditCondition(QVariantList &params) const override;
    std::optional<QString> unauditRefusal() override;
    bool postLeavesBillRows() const override { return true; }

private:
    struct Source {
        QVariantList goods; // SPBM, SPTM, SPMC, SX01-SX04, JLDW
        double SL = 0, CBJJ = 0, DJ = 0;
        bool keepJE = false;
        double JE = 0;
    };
    void fillLines(const std::vector<Source> &rows, int currentRow);
    double costOf(const QString &goodsCode, double stockCost);
    double basisPrice(const QString &goodsCode, double cost);
};

} // namespace stock
