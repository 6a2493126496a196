// The purchase receipt (采购入库单): goods a supplier delivered into a
// department's stock, at their prices, with what is paid at once. Its
// audit writes the purchase prices back to the goods, posts every line into
// stock with the supplier, date and return days, counts the arrivals into
// the referenced purchase order and raises the supplier's payable by the
// amount still open; the unaudit reverses all but the goods' prices.
#pragma once

#include "PurchaseBillService.h"

namespace stock {

const business::DocumentKindInfo &purchaseReceiptDef();

// "10001" "我的供货商", made when an account set has no supplier at all.
QString defaultSupplierCode();

class PurchaseReceiptService : public PurchaseBillService {
public:
    explicit PurchaseReceiptService(business::DocumentSession &session);

    // Set when the operator typed a sales discount (ZK_PF, ZK_LS, ZK_HY) on
    // this receipt: the audit then writes them and the sales prices.
    bool salesDiscountsTyped = false;

    // The first enabled supplier by code; without any, "10001" is made
    // (unless it exists) and read back. Throws db::DbError when it cannot.
    bool fallbackSupplier(db::Dataset &into) override;

    // 参考: an audited order's lines with the quantity still to come (the
    // receipt then refers to the order), or a receipt's lines (no order).
    std::vector<int> copyFromOrder(const QString &orderNumber, int currentRow);
    std::vector<int> copyFromReceipt(const QString &receiptNumber, int currentRow);
    // After an Excel import: each line with a code or barcode completed from
    // its goods, and priced from them when it has no unit price.
    void completeImportedLines();
    // THTS of the line changed: THQZ the bill's date plus the days, or empty.
    void setReturnDays(int row, const QDate &billDate);

protected:
    void fillNewHeader(int row) override;
    void fillKindColumns(int row, const db::Dataset &goods, int goodsRow) override;
    void takeTerm(const db::Dataset *rows, int row) override;
    double settledNow() const override { return headerValue(QStringLiteral("XJS")).toDouble(); }
    void totalsChanged() override { amountsChanged(); }
    void afterLoad() override;
    std::optional<business::Refusal> checkHeader() override;
    void beforeWrite() override;
    std::vector<business::StockStep> stockSteps(const business::StoredBill &bill, bool audit) override;
    void postEffects(const business::StoredBill &bill, bool audit) override;

private:
    std::vector<int> copyFrom(const QString &table, const QString &number, const QString &quantityColumn, int currentRow);
    void updateGoodsPrices(const business::StoredBill &bill);
    void moveArrivals(const business::StoredBill &bill, bool audit);
};

// Writes the due date from the bill date and the term column (FKQX, SKQX).
void SetDueDate(db::Dataset &header, const QString &termColumn, const QString &dueColumn);

} // namespace stock
