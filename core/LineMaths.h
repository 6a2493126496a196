// Small calculations several windows share: a document line recomputed from
// its list price, discount, unit price, quantity and amount; the discount of
// the promotion period in force; ISBN-13/ISBN-10; an amount in Chinese
// capital numerals; whole packs and loose units; a time-stamped serial.
#pragma once

#include <QString>
#include <QTime>
#include <QVariant>

namespace db {
class Connection;
class Dataset;
class Dialect;
}

namespace core {

// Decimal places of the line values (the account set's options).
struct LineDecimals {
    int price = 2;    // PriceDecimals
    int discount = 2; // DiscountDecimals
    int amount = 2;   // AmountDecimals (sales-side amounts)
};

// The columns of a document line the maths reads and writes.
struct DocLine {
    double PRICE = 0, ZK = 0, DJ = 0, SL = 0, JE = 0, HJ = 0;
    double SL_DH = 0, YDSL = 0, WDSL = 0;
    bool ZP = false; // gift line (sales side only)
};

// The discount has just changed to `discount`.
void CalcLineFromDiscount(DocLine &line, bool purchaseSide, double discount, const LineDecimals &d);
// The unit price has just changed.
void CalcDiscountFromPrice(DocLine &line, bool purchaseSide, const LineDecimals &d);
// The general recalculation after `changedField` (SL, PRICE, ZK, DJ, JE, SL_DH) changed.
void RecalcLine(const QString &changedField, DocLine &line, bool purchaseSide, const LineDecimals &d);

// The same on a row of a line dataset; only the values that change are
// written back. `guard` belongs to the calling window: the routine does
// nothing when it is false and holds it false while it writes, so the
// field-change handlers it triggers do not recurse.
void RecalcLine(const QString &changedField, db::Dataset &lines, int row, bool &guard, bool purchaseSide,
                const LineDecimals &d);
DocLine readLine(const db::Dataset &lines, int row);
void writeLine(db::Dataset &lines, int row, const DocLine &line);

// The discount percentage of the promotion period in force now; 100 when
// none is, or when its discount is 0.
double CurrentPromotionDiscount(db::Connection &c);
// Its select (the discounts in force, first first) and its value of the first one's ZK.
QString PromotionDiscountSelect(const db::Dialect &d);
double PromotionDiscountOf(const QVariant &zk);

// ISBN-13 → ISBN-10 (empty when the text is not one).
QString Isbn13To10(const QString &isbn13);
// ISBN-10 → EAN-13 (978 put in front when missing; empty when not one).
QString Isbn10To13(const QString &isbn10);

// "壹仟零壹拾元整", "负叁元伍角", "零元整".
QString AmountInWords(double amount);

// Whole packs and loose units of a quantity for `perPack` units a pack.
struct PackSplit {
    double packs = 0;
    double loose = 0;
};
PackSplit SplitPackQty(double quantity, double perPack);
// The same with the goods item's units per pack read from BM_SP.
PackSplit SplitPackQty(db::Connection &c, const QString &goodsCode, double quantity);

// "hhmm" of the time followed by the last five digits of number (14:35, 42 → 143500042).
int TimeSerial(int number, const QTime &at = QTime::currentTime());

} // namespace core
