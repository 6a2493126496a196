// The data module's entries for line maths and partner and member posting;
// their rules live in LineMaths and PartnerPosting.
#include "DMForm.h"

// Mixes two sources: price and discount places come from the options of the account set, amount
// places from this computer's own settings. Two machines on one account set can therefore round
// amounts differently.
core::LineDecimals TFormDM::lineDecimals() const
{
    return {Options.PriceDecimals, Options.DiscountDecimals, Machine.AmountDecimals};
}

// Works on a copy of the row: readLine fills a DocLine, the rule changes it, and writeLine puts it
// back. If the calculation throws, the dataset row stays as it was. CalcDiscountFromPrice follows
// the same path.
void TFormDM::CalcLineFromDiscount(db::Dataset &lines, int row, bool purchaseSide, double discount)
{
    core::DocLine l = core::readLine(lines, row);
    core::CalcLineFromDiscount(l, purchaseSide, discount, lineDecimals());
    core::writeLine(lines, row, l);
}

void TFormDM::CalcDiscountFromPrice(db::Dataset &lines, int row, bool purchaseSide)
{
    core::DocLine l = core::readLine(lines, row);
    core::CalcDiscountFromPrice(l, purchaseSide, lineDecimals());
    core::writeLine(lines, row, l);
}

void TFormDM::RecalcLine(const QString &changedField, db::Dataset &lines, int row, bool &guard, bool purchaseSide)
{
    // The guard is the caller's own flag, handed on by reference; this entry neither tests nor
    // sets it.
    core::RecalcLine(changedField, lines, row, guard, purchaseSide, lineDecimals());
}

double TFormDM::CurrentPromotionDiscount()
{
    return core::CurrentPromotionDiscount(MainConnection);
}

QString TFormDM::Isbn13To10(const QString &isbn13)
{
    return core::Isbn13To10(isbn13);
}

QString TFormDM::Isbn10To13(const QString &isbn10)
{
    return core::Isbn10To13(isbn10);
}

QString TFormDM::AmountInWords(double amount)
{
    return core::AmountInWords(amount);
}

core::PackSplit TFormDM::SplitPackQty(const QString &goodsCode, double quantity)
{
    return core::SplitPackQty(MainConnection, goodsCode, quantity);
}

int TFormDM::TimeSerial(int number)
{
    return core::TimeSerial(number);
}

void TFormDM::AdjustPartnerBalance(const QString &partnerCode, const QString &column, bool add, double amount)
{
    core::AdjustPartnerBalance(MainConnection, partnerCode, column, add, amount);
}

void TFormDM::PostMemberConsumption(const QString &partnerCode, const core::MemberDocument &doc, int mode)
{
    // The posting is dated with the server date held since login, not this computer's clock, and
    // points use the account set's places.
    core::PostMemberConsumption(MainConnection, partnerCode, doc, mode, Login.ServerDate, Options.PointsDecimals);
}
