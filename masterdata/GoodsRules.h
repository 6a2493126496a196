// The rules that hold whenever a goods row (BM_SP) is edited, attached to
// the goods dataset of the window that edits it: defaults of a new row, the
// initials of the name, barcode and ISBN kept in step, the list price and
// its four price kinds linked through their discounts, the selling
// discounts fixed at 100 without the discount flag, the checks before a
// save and the save itself in one unit of work.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace masterdata {

// Places of the price maths (from the machine and account-set settings).
struct PricePlaces {
    int price = 2;    // purchase price and prices set through a discount
    int amount = 2;   // wholesale, retail and member prices from the list price
    int discount = 2;
    // The price manager rounds a purchase price from its discount to money places.
    bool purchaseAsMoney = false;
};

// The four price kinds: discount column, price column, captions.
struct PriceKind {
    const char *discount;
    const char *price;
    const char *priceCaption;
    const char *discountCaption;
};
const PriceKind (&priceKinds())[4];

// "商品[名称(编码)]的价格已被他人修改，请刷新后重新修改！"
QString goodsPriceChanged(const QString &name, const QString &code);

class GoodsRules : public QObject {
    Q_OBJECT
public:
    GoodsRules(db::Connection &c, db::Dataset &goods, PricePlaces places, QObject *parent = nullptr);

    // Import mode: no new-row checks or codes, no barcode/ISBN filling.
    void setImportMode(bool on) { m_import = on; }
    bool importMode() const { return m_import; }

    // The insert refusal for the selected tree node, or empty when allowed.
    static QString insertRefusal(const QString &categoryDatum, const QString &nodeCaption, bool hasChildren);
    // Remembers the attributes of the row last scrolled to.
    void rememberRow(int row);
    // A new row at `row` under the category: code, category, remembered
    // attributes and flags (in import mode the category and QY_FLAG only).
    void fillNewRow(int row, const QString &category);

    // Typing into a selling discount (ZK_PF, ZK_LS, ZK_HY; with
    // `pricesToo` also their prices): false after the warning when the row
    // may not be discounted or the text is no number for the field.
    bool typeSellingValue(QWidget *window, int row, const QString &column, const QString &text, bool pricesToo = false);

    // The entry handlers of a value typed into a goods row: the code must
    // be new, a barcode goes through the barcode check and library, the
    // attributes and the unit are looked up in their code tables, selling
    // discounts need the discount flag. False when the value is refused or
    // was set here in its place.
    bool typeValue(QWidget *window, int row, const QString &field, const QVariant &typed);
    // A code-table value for the typed text (BM, name or initials); the
    // picker chooses among several. Empty `out` and false when nothing was
    // found or chosen; `found` tells whether the table had a match.
    static bool lookupCodeName(db::Connection &c, const QString &table, const QString &captionWord,
                               const QString &text, QString &out, bool &found);
    // The ellipsis of an attribute or unit cell: the code-table picker
    // without a filter; the chosen name is stored, a cancel keeps the value.
    void pickCodeName(QWidget *window, int row, const QString &field);
    // The most GBK bytes a unit may have (0: no limit); a longer name,
    // typed or chosen, is refused with a warning and the field stays.
    void setUnitMaxBytes(int bytes) { m_unitBytes = bytes; }
    int unitMaxBytes() const { return m_unitBytes; }

    // The first row that may not be saved and its message, or -1.
    struct RowProblem {
        int row = -1;
        QString message;
    };
    static RowProblem checkRows(const db::Dataset &goods);
    // Writes the dataset in one unit of work; a new row whose code another
    // session took meanwhile gets the next free code of its category. A row
    // whose prices or discounts changed here is refused (ApplyError naming
    // it) when another session changed them since they were read.
    void save();

    // Code of a category's next goods item after `lastCode` (may be empty).
    static QString nextGoodsCode(db::Connection &c, QString lastCode, const QString &category);

private:
    void refuseStalePrices();
    // What each column of the goods rows is to the rules, per layout.
    enum class Role : signed char { Other, Name, Barcode, Isbn, ListPrice, DiscountFlag, Discount, Price };
    struct ColumnRole {
        Role role = Role::Other;
        int kind = -1; // of the price kinds, for Discount and Price
    };
    struct Columns {
        std::vector<ColumnRole> roles;
        int listPrice = -1;
        int discount[4] = {-1, -1, -1, -1};
    };
    const Columns &columns();
    void changed(int row, int col);
    void linkFromListPrice(int row);
    void setRounded(int row, const char *column, int places, const char *caption, double value);
    // Stores a code-table name into an attribute or the unit; false after
    // the warning when a unit name is too long.
    bool setCodeName(QWidget *window, int row, const QString &column, const QString &name);
    bool unitFits(QWidget *window, const QString &name) const;

    db::Connection &m_c;
    db::Dataset &m_goods;
    PricePlaces m_places;
    bool m_import = false;
    bool m_guard = true;
    bool m_filling = false;
    int m_unitBytes = 0;
    QString m_lastCode;
    QString m_remembered[4]; // JLDW, SX01, SX02, SX03
    Columns m_columns;
};

} // namespace masterdata
