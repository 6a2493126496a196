/*
 * Keeps fixed-asset cards and their monthly depreciation rows, and books both as vouchers. A card
 * is one FA_Info row with its open FA_Change row and its attachments: the cardRules functions
 * recalculate its derived columns, and save writes the three datasets in one transaction if the
 * stored rows are still as loaded. A month runs in a fixed order: generate copies cards into
 * FA_Depreciation, workChanged fills in the units-of-work rows, audit adds the amounts to the
 * cards, and writeVoucher books the audited rows. AccDepPerid and AccDepValue on the card are the
 * state both halves share, which is why audit first compares each row with its card. Refusals
 * found inside a transaction are thrown as core::PostingRefused, so no partial change is kept.
 */
#include "FixedAssets.h"

#include "VoucherRules.h"
#include "business/MachineVoucher.h"
#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "core/NumberEntry.h"
#include "platform/text/Decimal.h"

#include <QDateTime>

namespace accounting {

namespace texts {
QString assetDepreciatedReopen() { return QStringLiteral("该固定资产已计提折旧，请重新打开！"); }
QString assetChangedReopen() { return QStringLiteral("该固定资产已被他人修改，请重新打开！"); }
QString cardChangedSinceGeneration(const QString &code)
{
    return QStringLiteral("固定资产[") + code + QStringLiteral("]在生成本期折旧后已改变，请删除本期折旧记录后重新生成！");
}
QString monthGenerated() { return QStringLiteral("本期折旧已经生成，不能再生成！"); }
QString accountWithoutAccount(const QString &code)
{
    return QLatin1Char('[') + code + QStringLiteral("]没有对应的会计科目！");
}
} // namespace texts

namespace {

// These words are stored in InState and DepMode and compared with what the tables hold, so a
// changed text would no longer match existing rows.
const QString kInRegister = QStringLiteral("在册");
const QString kRetired = QStringLiteral("退役");
const QString kNoDepreciation = QStringLiteral("不计提折旧");
const QString kStraightLine = QStringLiteral("平均年限法");
const QString kWorkUnits = QStringLiteral("工作量法");

double r2(double v) { return text::roundHalfAway(v, 2); }
// A null column counts as zero, so sums and comparisons need no null check of their own.
double num(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }

// Gives an invalid QVariant when no card row is loaded, which num then reads as zero.
QVariant cardValue(const db::Dataset &card, const char *column)
{
    return card.rowCount() ? card.value(0, QLatin1String(column)) : QVariant();
}
// Does nothing without a card row, so the cardRules functions can run on an empty dataset.
void setCard(db::Dataset &card, const char *column, const QVariant &v)
{
    if (card.rowCount())
        card.setValue(0, QLatin1String(column), v);
}

// An empty code fails without a query. Otherwise the account must exist with QY_FLAG 'T' and a CC
// of zero or more; a null CC fails the comparison too.
bool accountEnabled(db::Connection &c, const QString &code)
{
    return !code.isEmpty()
           && c.scalar(QStringLiteral("select 1 from BM_KM where BM=? and QY_FLAG='T' and CC>=0"), {code}).isValid();
}

// Throws instead of returning a refusal, because it is called in the middle of a voucher
// transaction that has to be abandoned as a whole.
void requireAccount(db::Connection &c, const QString &code)
{
    if (!accountEnabled(c, code))
        throw core::PostingRefused(texts::accountWithoutAccount(code));
}

// A stored voucher number proves nothing by itself, since the voucher may have been deleted since;
// only its row in JZPZ_ZB counts.
bool voucherExists(db::Connection &c, const QString &number)
{
    return !number.isEmpty() && c.scalar(QStringLiteral("select 1 from JZPZ_ZB where ID=?"), {number}).isValid();
}

// An invalid date becomes a null value; a valid one is passed on as midnight of that day in the
// form the connection stores.
QVariant dayValue(db::Connection &c, const QDate &d)
{
    return d.isValid() ? c.toDb(QDateTime(d, QTime())) : QVariant();
}

// The card's columns a month's row copies.
const QStringList &copiedCardColumns()
{
    // generate copies these columns and describesCard compares them again at audit, so a column
    // added here takes part in both and must exist under this name in FA_Info and FA_Depreciation.
    // The asset's name is handled apart because it is Name in one table and FaName in the other.
    static const QStringList columns{QStringLiteral("Specs"), QStringLiteral("Factory"), QStringLiteral("Unit"),
                                     QStringLiteral("TypeCode"), QStringLiteral("TypeName"), QStringLiteral("UseDept"),
                                     QStringLiteral("UseState"), QStringLiteral("Locat"), QStringLiteral("Remark"),
                                     QStringLiteral("DepMode"), QStringLiteral("WorkUnit"), QStringLiteral("OrgValue"),
                                     QStringLiteral("LifeSpan"), QStringLiteral("PerRate"), QStringLiteral("PerValue"),
                                     QStringLiteral("NetValue"), QStringLiteral("AccDepSubCode"), QStringLiteral("AccDepSubName"),
                                     QStringLiteral("DepExpSubCode"), QStringLiteral("DepExpSubName")};
    return columns;
}

// A row is free for a voucher when its number is null, empty or points to a voucher that no longer
// exists. The outer brackets let callers put "not" or "and" in front. The fragment names
// FA_Depreciation in full, so it does not work in a query that gives the table an alias.
const QString kNoVoucher = QStringLiteral(
    "(VoucherNumber is null or VoucherNumber='' or not exists (select 1 from JZPZ_ZB where JZPZ_ZB.ID=FA_Depreciation.VoucherNumber))");

} // namespace

namespace cardRules {

// The running period count restarts from the periods depreciated before entry. On a card already
// depreciated here this would drop the audited months, which save guards against.
void lastDepPeridChanged(db::Dataset &card)
{
    setCard(card, "AccDepPerid", cardValue(card, "LastDepPerid"));
}

// Starts the whole chain: accumulated depreciation follows the opening value, then the remainder,
// then the amount and rate per period.
void lastDepValueChanged(db::Dataset &card)
{
    setCard(card, "AccDepValue", cardValue(card, "LastDepValue"));
    orgValueChanged(card);
}

// The remainder is original value less accumulated depreciation, and the per-period figures are
// derived from it, so it has to be set before lifeOrNetChanged runs.
void orgValueChanged(db::Dataset &card)
{
    setCard(card, "RemainderValue", r2(num(cardValue(card, "OrgValue")) - num(cardValue(card, "AccDepValue"))));
    lifeOrNetChanged(card);
}

// Spreads what is left above the salvage value over the life. With RemainderValue 12000, NetValue
// 600 and LifeSpan 60, d is 11400, PerValue is 190.00 and PerRate is 190 × 100 / 11400 = 1.67.
void lifeOrNetChanged(db::Dataset &card)
{
    const double life = num(cardValue(card, "LifeSpan"));
    const double d = r2(num(cardValue(card, "RemainderValue")) - num(cardValue(card, "NetValue")));
    if (life > 0 && d > 0) {
        const double per = core::ratioAt(d, 1, life, 2);
        setCard(card, "PerValue", per);
        setCard(card, "PerRate", core::ratioAt(per, 100, d, 2));
    } else {
        // Without a life or with nothing left to spread there is no valid figure; null keeps an
        // earlier amount from staying on the card.
        setCard(card, "PerValue", QVariant());
        setCard(card, "PerRate", QVariant());
    }
    const double org = num(cardValue(card, "OrgValue"));
    // Guards the division: with an original value of zero, NetRate keeps what it had. For 600 of
    // 12000 it becomes 5.00.
    if (org != 0)
        setCard(card, "NetRate", core::ratioAt(num(cardValue(card, "NetValue")), 100, org, 2));
}

} // namespace cardRules

// Gives the labels that fit the method, with the flag true for units of work. Any other word, the
// no-depreciation method included, has no captions and returns nullopt.
std::optional<MethodCaptions> captionsFor(const QString &depMode)
{
    if (depMode == kWorkUnits)
        return MethodCaptions{true, QStringLiteral("从入账日期起预计使用工作量："), QStringLiteral("单位工作量折旧率："),
                              QStringLiteral("单位工作量折旧额："), QStringLiteral("入账前已提折旧工作量：")};
    if (depMode == kStraightLine)
        return MethodCaptions{false, QStringLiteral("从入账日期起预计使用期间数："), QStringLiteral("每期折旧率："),
                              QStringLiteral("每期折旧额："), QStringLiteral("入账前已提折旧期间数：")};
    return std::nullopt;
}

// BM_KM.ID holds the account's path as codes joined by commas. The result has exactly three
// entries, so callers may index 0 to 2 unchecked: a two-level path gets one empty entry, an
// unknown code gives three, and deeper levels are cut off.
QStringList accountPathOf(db::Connection &c, const QString &code)
{
    QStringList p = c.scalar(QStringLiteral("select ID from BM_KM where BM=?"), {code}).toString().split(QLatin1Char(','));
    while (p.size() < 3)
        p << QString();
    return p.mid(0, 3);
}

// ---- the card ----

QString AssetCard::modeWord(Mode m)
{
    switch (m) {
    case Mode::Add:
        return QStringLiteral("增加");
    case Mode::Cut:
        return QStringLiteral("减少");
    case Mode::Edit:
        // Edit takes the return after the switch, which also gives the function a value on every
        // path.
        break;
    }
    return QStringLiteral("修改");
}

AssetCard::AssetCard(db::Connection &c, Mode mode) : m_c(c), m_mode(mode)
{
    m_card = std::make_unique<db::Dataset>(c, QStringLiteral("FA_Info"), QStringList{QStringLiteral("Code")});
    // The key includes date and type, so one asset can have an addition row and a reduction row
    // side by side.
    m_change = std::make_unique<db::Dataset>(
        c, QStringLiteral("FA_Change"),
        QStringList{QStringLiteral("FaCode"), QStringLiteral("ChangeDate"), QStringLiteral("ChangeType")});
    m_attachments = std::make_unique<db::Dataset>(c, QStringLiteral("FA_Attachment"),
                                                  QStringList{QStringLiteral("FaCode"), QStringLiteral("SN")});
    // Loads the datasets once at construction, so the accessors have something to ask before a
    // card is opened.
    close();
}

AssetCard::~AssetCard() = default;

// Empties the card by loading with no code instead of dropping the datasets; a row count of zero
// is what isOpen, value and setValue take as closed. The values remembered for the stale check are
// reset with it.
void AssetCard::close()
{
    m_card->load(QStringLiteral("select * from FA_Info where Code=?"), {QString()});
    m_change->load(QStringLiteral("select * from FA_Change where FaCode=?"), {QString()});
    m_attachments->load(QStringLiteral("select * from FA_Attachment where FaCode=?"), {QString()});
    m_new = false;
    m_openedAccDep = 0;
}

bool AssetCard::isOpen() const { return m_card->rowCount() > 0; }

QVariant AssetCard::value(const QString &column) const
{
    return m_card->rowCount() ? m_card->value(0, column) : QVariant();
}

// Silently ignored while no card is open.
void AssetCard::setValue(const QString &column, const QVariant &v)
{
    if (m_card->rowCount())
        m_card->setValue(0, column, v);
}

// Decides which change row belongs to the open card and on which side the voucher books. Editing
// follows the asset's state: a card still in the register works on its addition row, a retired one
// on its reduction row.
bool AssetCard::isAddition() const
{
    return m_mode == Mode::Add || (m_mode == Mode::Edit && value(QStringLiteral("InState")).toString() == kInRegister);
}

bool AssetCard::depreciatedSinceEntry() const
{
    return !m_new && cents(m_openedAccDep) > cents(num(m_card->rowCount() ? m_card->value(0, QStringLiteral("LastDepValue")) : QVariant()));
}

// Closes the previous card first, so a refused open leaves nothing loaded. A missing code makes a
// new card in Add mode and is NotFound otherwise; an existing code is refused in Add mode, and in
// Cut mode when the asset already has a CutMode.
AssetCard::Opened AssetCard::open(const QString &code, const QString &lastTypeCode, const QDate &businessDate)
{
    close();
    m_card->load(QStringLiteral("select * from FA_Info where Code=?"), {code});
    if (m_card->rowCount() == 0) {
        if (m_mode != Mode::Add)
            return Opened::NotFound;
        // The new row lives only in the dataset until save; the defaults written here are what the
        // window starts from.
        const int r = m_card->appendRow();
        m_card->setValue(r, QStringLiteral("Code"), code);
        m_card->setValue(r, QStringLiteral("TypeCode"), lastTypeCode.isEmpty() ? QVariant() : QVariant(lastTypeCode));
        m_card->setValue(r, QStringLiteral("AddMode"), QStringLiteral("购入"));
        m_card->setValue(r, QStringLiteral("UseState"), QStringLiteral("使用中"));
        m_card->setValue(r, QStringLiteral("InState"), kInRegister);
        m_card->setValue(r, QStringLiteral("DepMode"), kStraightLine);
        m_card->setValue(r, QStringLiteral("InDate"), dayValue(m_c, businessDate));
        m_card->setValue(r, QStringLiteral("UseDate"), dayValue(m_c, businessDate));
        for (const char *col : {"OrgValue", "LifeSpan", "LastDepPerid", "LastDepValue", "AccDepPerid", "AccDepValue",
                                "RemainderValue", "NetValue"})
            m_card->setValue(r, QLatin1String(col), 0.0);
        m_new = true;
        // openChange takes the code from the card, so it has to follow the lines that fill the new
        // row.
        openChange(QStringLiteral("增加"));
        return Opened::New;
    }
    if (m_mode == Mode::Add) {
        close();
        return Opened::Exists;
    }
    if (m_mode == Mode::Cut && !value(QStringLiteral("CutMode")).toString().isEmpty()) {
        close();
        return Opened::Retired;
    }
    // Remembered for save, which uses it to tell a depreciation posted meanwhile from any other
    // change, and to see whether the asset has been depreciated since entry.
    m_openedAccDep = num(value(QStringLiteral("AccDepValue")));
    openChange(isAddition() ? QStringLiteral("增加") : QStringLiteral("减少"));
    m_attachments->load(QStringLiteral("select * from FA_Attachment where FaCode=? order by SN"), {code});
    return Opened::Existing;
}

// ChangeType is stored with its detail, as in "增加:购入", so the row is found by its leading word
// whatever the detail. If there is none yet, a row with just the code is appended; save fills in
// the rest. Either way row 0 exists afterwards, and the other methods rely on that.
void AssetCard::openChange(const QString &kind)
{
    const QString code = value(QStringLiteral("Code")).toString();
    m_change->load(QStringLiteral("select * from FA_Change where FaCode=? and ChangeType like ?"), {code, kind + QLatin1Char('%')});
    if (m_change->rowCount() == 0) {
        const int r = m_change->appendRow();
        m_change->setValue(r, QStringLiteral("FaCode"), code);
    }
}

int AssetCard::appendAttachment()
{
    const int r = m_attachments->appendRow();
    // The appended row is already counted, so the first attachment gets SN 1.
    m_attachments->setValue(r, QStringLiteral("SN"), m_attachments->rowCount());
    m_attachments->setValue(r, QStringLiteral("FaCode"), value(QStringLiteral("Code")));
    return r;
}

// Returns a refusal with the field to go to when an entry is missing, and nullopt after a save or
// when no card is open. Stale data is thrown as core::PostingRefused instead, because it shows up
// only inside the transaction.
std::optional<business::Refusal> AssetCard::save(const Dates &d)
{
    if (!isOpen())
        return std::nullopt;
    db::Dataset &ch = *m_change;
    auto text = [&](const char *col) { return value(QLatin1String(col)).toString(); };
    auto refuse = [](const char *word, const char *field) {
        return business::Refusal{QStringLiteral("还没有填写[") + QString::fromUtf8(word) + QStringLiteral("]呢！"),
                                 QString::fromLatin1(field)};
    };
    // The dates and the type name come from the window and are put on the card before the checks,
    // so a refused save leaves them in the dataset, though not in the database.
    if (isAddition()) {
        setValue(QStringLiteral("InDate"), dayValue(m_c, d.in));
        setValue(QStringLiteral("UseDate"), dayValue(m_c, d.use));
        setValue(QStringLiteral("TypeName"), d.typeName);
        if (text("TypeCode").isEmpty())
            return refuse("资产类别", "TypeCode");
        if (text("AddMode").isEmpty())
            return refuse("增加方式", "AddMode");
        if (text("UseState").isEmpty())
            return refuse("使用情况", "UseState");
        if (text("UseDept").isEmpty())
            return refuse("使用部门", "UseDept");
        if (text("FaSubCode").isEmpty())
            return refuse("固定资产科目", "FaSubCode");
        // Depreciation accounts, original value and life are demanded only from assets that
        // depreciate; generate skips the others.
        if (text("DepMode") != kNoDepreciation) {
            if (text("AccDepSubCode").isEmpty())
                return refuse("固累计折旧科目", "AccDepSubCode");
            if (text("DepExpSubCode").isEmpty())
                return refuse("折旧费用科目", "DepExpSubCode");
            // Compared in cents, so an amount that comes to no whole cent counts as not filled in.
            if (cents(num(value(QStringLiteral("OrgValue")))) == 0)
                return refuse("原值", "OrgValue");
            if (cents(num(value(QStringLiteral("LifeSpan")))) == 0)
                return business::Refusal{QStringLiteral("还没有填写[") + d.lifeCaption + QStringLiteral("]呢！"),
                                         QStringLiteral("LifeSpan")};
        }
        // Taken from the card after the window's date went in, so card and change row carry the
        // same day. It is part of the change row's key.
        ch.setValue(0, QStringLiteral("ChangeDate"), value(QStringLiteral("InDate")));
        ch.setValue(0, QStringLiteral("ChangeType"), QStringLiteral("增加:") + text("AddMode"));
        for (const char *col : {"UseState", "UseDept", "DepMode", "LifeSpan", "NetValue"})
            ch.setValue(0, QLatin1String(col), value(QLatin1String(col)));
        ch.setValue(0, QStringLiteral("OrgValueDedit"), value(QStringLiteral("OrgValue")));
        // An addition records just the depreciation the asset brought along. What accumulates
        // later is booked by the monthly vouchers and must not appear here again.
        ch.setValue(0, QStringLiteral("AccDepDedit"), value(QStringLiteral("LastDepValue")));
    } else {
        if (text("CutMode").isEmpty())
            return refuse("减少方式", "CutMode");
        setValue(QStringLiteral("CutDate"), dayValue(m_c, d.cut));
        setValue(QStringLiteral("InState"), kRetired);
        ch.setValue(0, QStringLiteral("ChangeDate"), value(QStringLiteral("CutDate")));
        ch.setValue(0, QStringLiteral("ChangeType"), QStringLiteral("减少:") + text("CutMode"));
        ch.setValue(0, QStringLiteral("OrgValueCredit"), value(QStringLiteral("OrgValue")));
        // A reduction takes out all depreciation accumulated so far, not just the opening value.
        ch.setValue(0, QStringLiteral("AccDepCredit"), value(QStringLiteral("AccDepValue")));
    }
    ch.setValue(0, QStringLiteral("FaCode"), value(QStringLiteral("Code")));
    ch.setValue(0, QStringLiteral("FaName"), value(QStringLiteral("Name")));
    for (const char *col : {"Specs", "Factory", "Unit", "TypeCode", "TypeName", "Locat", "Remark", "FaSubCode", "FaSubName",
                            "AccDepSubCode", "AccDepSubName", "DepExpSubCode", "DepExpSubName"})
        ch.setValue(0, QLatin1String(col), value(QLatin1String(col)));
    // Notes whether this edit touches the running totals. It is read before the write, while the
    // dataset still knows its changed columns.
    bool totalsChanged = false;
    for (const char *col : {"AccDepPerid", "AccDepValue", "RemainderValue"})
        totalsChanged = totalsChanged || m_card->isColumnChanged(0, m_card->columnIndex(QLatin1String(col)));
    const QString code = value(QStringLiteral("Code")).toString();
    // The first two characters are the leading word, so "增加:购入" gives the pattern "增加%", the same
    // one openChange loads by.
    const QString kind = ch.value(0, QStringLiteral("ChangeType")).toString().left(2) + QLatin1Char('%');
    auto changeRowStored = [&] {
        return m_c.scalar(QStringLiteral("select 1 from FA_Change where FaCode=? and ChangeType like ?"), {code, kind}).isValid();
    };
    try {
        db::runInTransaction(m_c, [&] {
            // The card's derived columns come from the values this window
            // read: the save goes through only while the stored card, its
            // change row and its attachments are still those.
            if (m_new) {
                // A new card has no loaded state to compare, so the check is whether somebody has
                // stored the code in the meantime.
                if (m_c.scalar(QStringLiteral("select 1 from FA_Info where Code=?"), {code}).isValid())
                    throw core::PostingRefused(texts::assetChangedReopen());
            } else if (!m_card->storedAsLoaded(0)) {
                // The save is refused in either case; the stored total only selects the message. A
                // different AccDepValue points to a month audited or unaudited meanwhile, anything
                // else to an edit of the card.
                const QVariant stored = m_c.scalar(QStringLiteral("select AccDepValue from FA_Info where Code=?"), {code});
                throw core::PostingRefused(stored.isValid() && cents(num(stored)) != cents(m_openedAccDep)
                                               ? texts::assetDepreciatedReopen()
                                               : texts::assetChangedReopen());
            }
            // Months posted to the card must not be overwritten. If a card opens with 500.00
            // accumulated and 300.00 brought in, changing the latter to 350.00 makes cardRules set
            // the accumulated value to 350.00; 500.00 is still above 350.00, so the save is
            // refused.
            if (!m_new && totalsChanged && depreciatedSinceEntry())
                throw core::PostingRefused(texts::assetDepreciatedReopen());
            // An inserted change row cannot be compared with a stored state, so any stored row of
            // the same kind makes it stale; a loaded row is compared with what was read.
            const bool changeStale =
                ch.rowState(0) == db::Dataset::RowState::Inserted ? changeRowStored() : !ch.storedAsLoaded(0);
            if (changeStale || m_attachments->firstStaleChange() >= 0)
                throw core::PostingRefused(texts::assetChangedReopen());
            // Card, change row and attachments are stored together, so a failure in a later write
            // does not leave the card without its change row.
            m_card->write();
            m_change->write();
            m_attachments->write();
        });
    } catch (const db::DbError &) {
        // Two first saves of one card or change row meet at the key: the
        // later one is stale, not a fault of the server.
        if (m_new ? m_c.scalar(QStringLiteral("select 1 from FA_Info where Code=?"), {code}).isValid()
                  : ch.rowState(0) == db::Dataset::RowState::Inserted && changeRowStored())
            throw core::PostingRefused(texts::assetChangedReopen());
        // Errors that are not such a key collision go on to the caller unchanged.
        throw;
    }
    // Reached only after the transaction succeeded. The card now counts as existing and its saved
    // total is the new baseline, so the window can save again without being taken for stale.
    m_new = false;
    m_openedAccDep = num(value(QStringLiteral("AccDepValue")));
    return std::nullopt;
}

// Books the open change row and returns the voucher number. The amounts come from the columns save
// fills in on the change row, the accounts and the date from the card. A voucher already audited
// is left as it is; one not yet audited is updated, and a missing one is written.
QString AssetCard::writeVoucher(const QDate &businessDate, const QString &operatorCode, const QString &operatorName)
{
    db::Dataset &ch = *m_change;
    const bool addition = isAddition();
    const double orgValue = num(ch.value(0, addition ? QStringLiteral("OrgValueDedit") : QStringLiteral("OrgValueCredit")));
    const double accDep = num(ch.value(0, addition ? QStringLiteral("AccDepDedit") : QStringLiteral("AccDepCredit")));
    const QString summary = addition
                                ? QStringLiteral("固定资产") + modeWord(m_mode) + QLatin1Char(':') + value(QStringLiteral("AddMode")).toString()
                                : QStringLiteral("固定资产减少:") + value(QStringLiteral("CutMode")).toString();
    const QVariant dateValue = value(addition ? QStringLiteral("InDate") : QStringLiteral("CutDate"));
    // The date may arrive as a date-time or as text; for text the first ten characters hold the
    // ISO day.
    const QDate date = dateValue.typeId() == QMetaType::QDateTime ? dateValue.toDateTime().date()
                                                                  : QDate::fromString(dateValue.toString().left(10), Qt::ISODate);
    const QString faCode = value(QStringLiteral("FaSubCode")).toString(), faName = value(QStringLiteral("FaSubName")).toString();
    const QString adCode = value(QStringLiteral("AccDepSubCode")).toString(), adName = value(QStringLiteral("AccDepSubName")).toString();
    // An asset without accumulated depreciation gets one line, and its depreciation account is
    // then not checked.
    const bool withAccDep = cents(accDep) != 0;
    // The asset line on its side, the accumulated depreciation opposite.
    auto line = [&](bool asset) {
        business::MachineVoucherLine l;
        l.summary = summary;
        const QString code = asset ? faCode : adCode;
        const QStringList p = accountPathOf(m_c, code);
        l.km1 = p[0];
        l.km2 = p[1];
        l.km3 = p[2];
        l.kmbm = code;
        l.kmqc = asset ? faName : adName;
        // The asset is debited when it comes in and credited when it goes; the depreciation line
        // takes the other side. Adding 10000.00 with 1500.00 depreciated gives debit 10000.00 and
        // credit 1500.00, and a reduction swaps them.
        const bool debit = asset == addition;
        (debit ? l.debit : l.credit) = asset ? orgValue : accDep;
        return l;
    };
    QString number;
    db::runInTransaction(m_c, [&] {
        // Accounts are checked before anything is written, and the check applies even if the
        // voucher turns out to be audited already.
        requireAccount(m_c, faCode);
        if (withAccDep)
            requireAccount(m_c, adCode);
        number = ch.value(0, QStringLiteral("VoucherNumber")).toString();
        // An invalid result means there is no voucher: either no number was ever given or its
        // header row has gone. Any other result is the voucher's audit mark.
        const QVariant sh = number.isEmpty() ? QVariant() : m_c.scalar(QStringLiteral("select SH from JZPZ_ZB where ID=?"), {number});
        if (!sh.isValid()) {
            business::MachineVoucher v;
            // Falls back to the business date when the card's date cannot be read.
            v.date = date.isValid() ? date : businessDate;
            v.word = QStringLiteral("记帐");
            v.maker = v.auditor = operatorName;
            v.lines.push_back(line(true));
            if (withAccDep)
                v.lines.push_back(line(false));
            // Without a number the writer supplies one. If the voucher was deleted but its number
            // is still on the change row, the voucher is entered again under that number, which
            // keeps the reference valid.
            if (number.isEmpty()) {
                business::MachineVoucherWriter w(m_c, businessDate, operatorCode, business::voucherType::AssetCard);
                number = w.write(v);
            } else {
                m_c.exec(QStringLiteral("insert into JZPZ_ZB(ID,RQ,PZZ,FJS,ZDR,SHR,SH,DJLX,PZH) values(?,?,?,1,?,?,'F','SG',?)"),
                         {number, dayValue(m_c, v.date), v.word, operatorName, operatorName, number});
                // Lines are numbered from 1 in the order they were added, the asset line first.
                int xh = 0;
                for (const business::MachineVoucherLine &l : v.lines)
                    m_c.exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KM2BM,KM3BM,KMBM,KMQC,JFJE,DFJE) values(?,?,?,?,?,?,?,?,?,?)"),
                             {number, ++xh, l.summary, l.km1, l.km2, l.km3, l.kmbm, l.kmqc, r2(l.debit), r2(l.credit)});
            }
        } else if (sh.toString() != QLatin1String("T")) {
            // The voucher exists and is not audited: its date and the two asset lines are brought
            // up to date, and lines on other accounts stay untouched.
            m_c.exec(QStringLiteral("update JZPZ_ZB set RQ=? where ID=?"), {dayValue(m_c, date), number});
            auto put = [&](const business::MachineVoucherLine &l, int wantXh) {
                // Finds the line by account, taking the first if several share it. min over no
                // rows gives null, which means the line must be inserted.
                const QVariant xh = m_c.scalar(QStringLiteral("select min(XH) from JZPZ_MX where ID=? and KMBM=?"), {number, l.kmbm});
                if (!xh.isNull()) {
                    // The summary is not among the updated columns, so its text in the voucher is
                    // kept.
                    m_c.exec(QStringLiteral("update JZPZ_MX set KM1BM=?,KM2BM=?,KM3BM=?,KMQC=?,JFJE=?,DFJE=? where ID=? and XH=?"),
                             {l.km1, l.km2, l.km3, l.kmqc, r2(l.debit), r2(l.credit), number, xh});
                    return;
                }
                // Uses the wanted position if it is free, otherwise the one after the last: when 1
                // to 3 are taken, the line becomes 4.
                int n = wantXh;
                if (m_c.scalar(QStringLiteral("select 1 from JZPZ_MX where ID=? and XH=?"), {number, n}).isValid())
                    n = m_c.scalar(QStringLiteral("select max(XH) from JZPZ_MX where ID=?"), {number}).toInt() + 1;
                m_c.exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KM2BM,KM3BM,KMBM,KMQC,JFJE,DFJE) values(?,?,?,?,?,?,?,?,?,?)"),
                         {number, n, l.summary, l.km1, l.km2, l.km3, l.kmbm, l.kmqc, r2(l.debit), r2(l.credit)});
            };
            put(line(true), 1);
            if (withAccDep)
                put(line(false), 2);
        }
        // Stamped in the same transaction as the voucher, so neither is stored without the other.
        ch.setValue(0, QStringLiteral("VoucherWord"), QStringLiteral("记"));
        ch.setValue(0, QStringLiteral("VoucherNumber"), number);
        ch.write();
    });
    return number;
}

// An empty string means the deletion may go ahead; it is also the answer when no card is open. The
// window can ask beforehand, and remove asks again inside its transaction.
QString AssetCard::deleteRefusal()
{
    if (!isOpen())
        return {};
    const QString code = value(QStringLiteral("Code")).toString();
    // In Cut mode just the reduction is undone, so only its own voucher matters. The other modes
    // delete the asset itself, so vouchers and depreciation of its whole life count.
    const bool whole = m_mode != Mode::Cut;
    // The open change row, and for a whole asset every change row it has.
    QStringList numbers{m_change->value(0, QStringLiteral("VoucherNumber")).toString()};
    if (whole)
        for (db::Rows r = m_c.query(QStringLiteral("select VoucherNumber from FA_Change where FaCode=?"), {code}); r.next();)
            numbers << r.value(0).toString();
    for (const QString &n : numbers)
        if (voucherExists(m_c, n))
            return QStringLiteral("该固定资产已生成记账凭证，不能删除！");
    if (whole) {
        // Two signs are needed: the card's total shows audited months, while a row in
        // FA_Depreciation blocks the deletion even before it is audited, since it would lose its
        // card.
        const bool depreciated =
            m_c.scalar(QStringLiteral("select 1 from FA_Info where Code=? and AccDepValue>LastDepValue"), {code}).isValid()
            || m_c.scalar(QStringLiteral("select 1 from FA_Depreciation where FaCode=?"), {code}).isValid();
        if (depreciated)
            return QStringLiteral("该固定资产已计提折旧，不能删除！");
    }
    return {};
}

void AssetCard::remove()
{
    const QString code = value(QStringLiteral("Code")).toString();
    db::runInTransaction(m_c, [&] {
        // Reads the card with the dialect's locking clause before the checks, so that where rows
        // are locked an audit cannot change the card between check and delete.
        m_c.query(QStringLiteral("select Code from FA_Info where Code=?") + m_c.dialect().forUpdate(), {code});
        if (const QString refusal = deleteRefusal(); !refusal.isEmpty())
            throw core::PostingRefused(refusal);
        // Undoing a reduction puts the asset back in the register and drops its reduction row; the
        // addition row and the attachments stay.
        if (m_mode == Mode::Cut) {
            m_c.exec(QStringLiteral("update FA_Info set CutMode=null,InState=? where Code=?"), {kInRegister, code});
            m_c.exec(QStringLiteral("delete from FA_Change where FaCode=? and ChangeType like ?"), {code, QStringLiteral("减少%")});
        } else {
            m_c.exec(QStringLiteral("delete from FA_Info where Code=?"), {code});
            m_c.exec(QStringLiteral("delete from FA_Change where FaCode=?"), {code});
            m_c.exec(QStringLiteral("delete from FA_Attachment where FaCode=?"), {code});
        }
    });
    // Closed only after success; if the transaction throws, the card stays open in the window.
    close();
}

// ---- depreciation ----

namespace {

// Amounts are calculated as decimals with two places, so the month's sums are exact in cents.
text::Decimal money(double v)
{
    return text::Decimal::of(v, 2);
}

// Periods and work carry more places than money, so quantities are not cut to cents before they
// are compared or divided.
text::Decimal quantity(double v)
{
    return text::Decimal::of(v, core::kColumnScale);
}

// What is left to depreciate down to the salvage value; never below it.
text::Decimal leftToSalvage(const text::Decimal &org, const text::Decimal &acc, double netValue)
{
    // With 10000.00 original, 9600.00 accumulated and 500.00 salvage the difference is -100.00,
    // which counts as nothing left.
    const text::Decimal left = org - acc - money(netValue);
    return left.sign() < 0 ? text::Decimal::units(0, 2) : left;
}

MonthAmount monthOf(const text::Decimal &org, const text::Decimal &before, const text::Decimal &current)
{
    // The three figures come from the same decimals, so accumulated and remainder always add up to
    // the original value.
    const text::Decimal acc = before + current;
    return {current.toDouble(), acc.toDouble(), (org - acc).toDouble()};
}

} // namespace

// Takes the fixed amount per period until the last one, which takes what is left. For 1000.00 over
// 3 periods at 333.33, with no salvage, the months are 333.33, 333.33 and 333.34, so the rounding
// difference ends up in the last.
MonthAmount straightLineMonth(double orgValue, double accDepValue, double netValue, double perValue, double lifeSpan,
                              double periodsSinceEntry)
{
    const text::Decimal org = money(orgValue), acc = money(accDepValue), left = leftToSalvage(org, acc, netValue);
    // Counts the month being calculated: with a life of 60 and 59 periods behind it, 59 + 1
    // reaches 60 and this is the last.
    const bool lastMonth = quantity(periodsSinceEntry) + text::Decimal::units(1, 0) >= quantity(lifeSpan);
    text::Decimal current = money(perValue);
    // The cap also applies before the last month, so a PerValue that is too large cannot take the
    // asset below its salvage value.
    if (lastMonth || current > left)
        current = left;
    // A negative PerValue would pass the cap above, so it is set to zero here.
    if (current.sign() < 0)
        current = text::Decimal::units(0, 2);
    return monthOf(org, acc, current);
}

// Expects the map generate builds, whose keys are upper-case. Periods since entry are the running
// count less those brought along: 30 - 12 gives 18.
MonthAmount straightLineMonth(const QVariantMap &card)
{
    auto v = [&](const char *col) { return num(card.value(QString::fromLatin1(col).toUpper())); };
    return straightLineMonth(v("OrgValue"), v("AccDepValue"), v("NetValue"), v("PerValue"), v("LifeSpan"),
                             v("AccDepPerid") - v("LastDepPerid"));
}

// lastDepValue is the depreciation accumulated before this month, workSinceEntry the work done
// before it. With 10000.00 original, 3000.00 accumulated and 1000.00 salvage, 6000.00 is left; if
// life is 3000, 1000 is done and this month adds 500, the share is 6000 × 500 / 2000 = 1500.00.
// That makes 4500.00 accumulated and 5500.00 remaining.
MonthAmount workUnitsMonth(double orgValue, double lastDepValue, double netValue, double lifeSpan, double workSinceEntry,
                           double work)
{
    const text::Decimal org = money(orgValue), acc = money(lastDepValue), left = leftToSalvage(org, acc, netValue);
    const text::Decimal done = quantity(work), remaining = quantity(lifeSpan) - quantity(workSinceEntry);
    // This month's share of what is left: left × work / work remaining,
    // rounded once; the work that ends the life takes all that is left.
    text::Decimal current = text::Decimal::units(0, 2);
    // No work or nothing left gives zero. Work that reaches the remaining life takes all that is
    // left; this branch also catches a remaining life of zero or less, so the division never sees
    // one.
    if (done.sign() > 0 && left.sign() > 0)
        current = done >= remaining ? left : text::Decimal::mulDiv(left, done, remaining, 2);
    return monthOf(org, acc, current);
}

// Fixed width with leading zeros: year 2024 and month 3 give "202403", so periods sort as text in
// date order.
QString periodOf(int year, int month)
{
    return QStringLiteral("%1%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

// Writes the month's unaudited rows and returns how many it went through. It takes assets in the
// register that depreciate, still have life left and entered before the first of the month: one
// entered on 15 March first appears in April. The cards are not changed here; that happens at
// audit.
int Depreciation::generate(int year, int month, const QDate &businessDate)
{
    const QString period = periodOf(year, month);
    int written = 0;
    db::runInTransaction(m_c, [&] {
        // Reset inside the block, so a repeated run would not count on from an earlier one.
        written = 0;
        // A month is generated as a whole; a single existing row is enough to refuse it.
        if (m_c.scalar(QStringLiteral("select count(*) from FA_Depreciation where Period=?"), {period}).toInt() > 0)
            throw core::PostingRefused(texts::monthGenerated());
        // Life counts from entry: the periods depreciated before it do not use it up.
        db::Rows a = m_c.query(
            QStringLiteral("select * from FA_Info where InDate<? and DepMode<>? and InState=? "
                           "and (AccDepPerid is null or AccDepPerid-coalesce(LastDepPerid,0)<LifeSpan) order by Code"),
            {dayValue(m_c, QDate(year, month, 1)), kNoDepreciation, kInRegister});
        const QStringList &copied = copiedCardColumns();
        std::vector<QVariantMap> assets; // read whole before the inserts run on the connection
        while (a.next()) {
            QVariantMap m;
            for (int i = 0; i < a.columnCount(); ++i)
                m.insert(a.columnName(i).toUpper(), a.value(i));
            assets.push_back(std::move(m));
        }
        for (const QVariantMap &asset : assets) {
            // Databases differ in the case they report column names in, so the keys were stored in
            // upper case and are looked up the same way.
            auto value = [&](const QString &col) { return asset.value(col.toUpper()); };
            QStringList names{QStringLiteral("Period"), QStringLiteral("FaCode"), QStringLiteral("FaName"),
                              QStringLiteral("AddDate"), QStringLiteral("Audit")};
            QVariantList values{period, value(QStringLiteral("Code")), value(QStringLiteral("Name")),
                                dayValue(m_c, businessDate), QStringLiteral("F")};
            for (const QString &col : copied) {
                names << col;
                values << value(col);
            }
            const double accPerid = num(value(QStringLiteral("AccDepPerid"))), accDep = num(value(QStringLiteral("AccDepValue")));
            // A straight-line row is complete at once, with one period as its work. The other rows
            // get just the totals they start from; their amounts wait until workChanged receives
            // the month's work.
            if (value(QStringLiteral("DepMode")).toString() == kStraightLine) {
                const MonthAmount m = straightLineMonth(asset);
                names << QStringLiteral("CurWork") << QStringLiteral("AccDepPerid") << QStringLiteral("CurDepValue")
                      << QStringLiteral("AccDepValue") << QStringLiteral("RemainderValue");
                values << 1.0 << r2(accPerid + 1) << m.current << m.accumulated << m.remainder;
            } else {
                names << QStringLiteral("LastWork") << QStringLiteral("LastDepValue");
                values << r2(accPerid) << r2(accDep);
            }
            QStringList marks;
            // One placeholder for each name, so names and values must always be extended in pairs
            // and in the same order.
            for (int i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            m_c.exec(QStringLiteral("insert into FA_Depreciation(%1) values(%2) on conflict do nothing")
                         .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                     values);
            ++written;
        }
    });
    return written;
}

// Recalculates one row of the dataset after its work was entered; storing it is left to the
// caller. It starts from LastWork and LastDepValue, not from the row's previous result, so
// entering the work again replaces the amount instead of adding to it.
void Depreciation::workChanged(db::Dataset &rows, int row)
{
    auto v = [&](const char *c) { return num(rows.value(row, QLatin1String(c))); };
    const double work = v("CurWork");
    // The running count includes work from before entry: LastWork 1200 and 300 this month give
    // 1500.
    rows.setValue(row, QStringLiteral("AccDepPerid"), r2(v("LastWork") + work));
    // The work the asset's life still holds counts from its entry.
    const double before = num(m_c.scalar(QStringLiteral("select LastDepPerid from FA_Info where Code=?"),
                                         {rows.value(row, QStringLiteral("FaCode"))}));
    // Work brought along is taken off, because LifeSpan counts from entry: with 1200 in LastWork
    // and 200 from before it, 1000 of the life is used.
    const MonthAmount m = workUnitsMonth(v("OrgValue"), v("LastDepValue"), v("NetValue"), v("LifeSpan"),
                                         v("LastWork") - before, work);
    rows.setValue(row, QStringLiteral("CurDepValue"), m.current);
    rows.setValue(row, QStringLiteral("AccDepValue"), m.accumulated);
    rows.setValue(row, QStringLiteral("RemainderValue"), m.remainder);
}

// An empty string means there is at least one row to audit. A month without rows gets the same
// refusal as one already audited.
QString Depreciation::auditRefusal(const QString &period)
{
    if (!m_c.scalar(QStringLiteral("select 1 from FA_Depreciation where Period=? and Audit<>'T'"), {period}).isValid())
        return QStringLiteral("本期固定资产折旧记录已审核，不能重复审核！");
    return {};
}

// Tells whether a month's row still matches its card, so that audit does not post amounts
// calculated from outdated values. Both are read with the dialect's locking clause, because
// moveMonth updates the card right after.
bool Depreciation::describesCard(const QString &period, const QString &code)
{
    QStringList rowColumns{QStringLiteral("D.FaName")}, cardColumns{QStringLiteral("I.Name")};
    for (const QString &col : copiedCardColumns()) {
        rowColumns << QStringLiteral("D.") + col;
        cardColumns << QStringLiteral("I.") + col;
    }
    db::Rows r = m_c.query(QStringLiteral("select I.InState,I.AccDepPerid,I.AccDepValue,D.DepMode,D.CurWork,D.AccDepPerid,"
                                          "D.CurDepValue,D.AccDepValue,D.LastWork,D.LastDepValue,")
                               + rowColumns.join(QLatin1Char(',')) + QLatin1Char(',') + cardColumns.join(QLatin1Char(','))
                               + QStringLiteral(" from FA_Depreciation D join FA_Info I on I.Code=D.FaCode "
                                                "where D.Period=? and D.FaCode=?")
                               + m_c.dialect().forUpdate(),
                           {period, code});
    // A row whose card is gone is only marked.
    if (!r.next())
        return true;
    // An asset retired since generation must not receive the month's depreciation.
    if (r.value(0).toString() != kInRegister)
        return false;
    // Ten fixed columns come first, then the row's copies, then the card's in the same order. With
    // 21 in each list, position 10 is compared with 31. A column added to the fixed part moves
    // this start.
    const int n = rowColumns.size(), first = 10;
    for (int i = 0; i < n; ++i)
        if (!db::sameValue(r.value(first + i), r.value(first + n + i)))
            return false;
    // The row went on from the card's running totals as they stood.
    const double cardPerid = r2(num(r.value(1))), cardDep = r2(num(r.value(2)));
    // A straight-line row stores totals that include its month, so that month is taken off again:
    // AccDepPerid 13 with CurWork 1 requires 12 on the card. The other rows keep their starting
    // totals in LastWork and LastDepValue and are compared directly.
    if (r.value(3).toString() == kStraightLine)
        return r2(num(r.value(5)) - num(r.value(4))) == cardPerid && r2(num(r.value(7)) - num(r.value(6))) == cardDep;
    return r2(num(r.value(8))) == cardPerid && r2(num(r.value(9))) == cardDep;
}

// Audits or unaudits a month, adding its amounts to the cards or taking them back, and returns the
// number of rows moved.
int Depreciation::moveMonth(const QString &period, bool audit, const QString &operatorName)
{
    int n = 0;
    const QString from = audit ? QStringLiteral("F") : QStringLiteral("T");
    db::runInTransaction(m_c, [&] {
        n = 0;
        // Repeated inside the transaction although unauditRefusal tests it too, since a voucher
        // may have been written after the window asked.
        if (!audit && m_c.scalar(QStringLiteral("select 1 from FA_Depreciation where Period=? and not ") + kNoVoucher, {period}).isValid())
            throw core::PostingRefused(QStringLiteral("本期固定资产折旧记录已经生成凭证，不能取消审核！"));
        // The codes are read completely before the updates start on the same connection. Their
        // fixed order makes two simultaneous runs take the rows in the same sequence.
        QStringList codes;
        for (db::Rows r = m_c.query(QStringLiteral("select FaCode from FA_Depreciation where Period=? and Audit=? order by FaCode"),
                                    {period, from});
             r.next();)
            codes << r.value(0).toString();
        // The old audit state is part of the condition, so the number of updated rows tells
        // whether this run took the row. Unauditing also requires that no voucher holds it.
        const QString take = audit ? QStringLiteral("update FA_Depreciation set Audit='T',AuditMan=? where Period=? and FaCode=? and Audit='F'")
                                   : QStringLiteral("update FA_Depreciation set Audit='F',AuditMan=? where Period=? and FaCode=? and Audit='T' and ")
                                         + kNoVoucher;
        // Unauditing clears the auditor's name.
        const QVariant man = audit ? QVariant(operatorName) : QVariant(QString());
        const double sign = audit ? 1.0 : -1.0;
        for (const QString &code : codes) {
            // The row is taken first: a second audit (or unaudit) of the month
            // finds it taken and moves no card.
            if (m_c.exec(take, {man, period, code}) != 1)
                continue;
            // One outdated card stops the whole month, including the rows already taken in this
            // transaction. Unauditing needs no such comparison, as it takes back the amounts
            // stored in the row.
            if (audit && !describesCard(period, code))
                throw core::PostingRefused(texts::cardChangedSinceGeneration(code));
            db::Rows r = m_c.query(QStringLiteral("select CurWork,CurDepValue from FA_Depreciation where Period=? and FaCode=?"), {period, code});
            r.next();
            // In the update below each right-hand side sees the card as it was before, so the
            // remainder subtracts the amount once more itself. With 12000.00 original, 1900.00
            // accumulated and 190.00 for the month, the card gets 2090.00 and 9910.00; unauditing
            // passes -190.00 and restores both.
            const double work = sign * r2(num(r.value(0))), dep = sign * r2(num(r.value(1)));
            // Stored to the columns' two places, so an SQLite card keeps no
            // binary remainder of the sums.
            m_c.exec(QStringLiteral("update FA_Info set AccDepPerid=ROUND(coalesce(AccDepPerid,0)+?,2),"
                                    "AccDepValue=ROUND(coalesce(AccDepValue,0)+?,2),"
                                    "RemainderValue=ROUND(coalesce(OrgValue,0)-coalesce(AccDepValue,0)-?,2) where Code=?"),
                     {work, dep, dep, code});
            ++n;
        }
    });
    return n;
}

int Depreciation::audit(const QString &period, const QString &operatorName)
{
    return moveMonth(period, true, operatorName);
}

int Depreciation::unaudit(const QString &period)
{
    return moveMonth(period, false, QString());
}

// Lets the window ask before unauditing. A row whose voucher has been deleted no longer blocks, as
// the shared condition looks for the voucher itself.
QString Depreciation::unauditRefusal(const QString &period)
{
    if (!m_c.scalar(QStringLiteral("select 1 from FA_Depreciation where Period=? and Audit='T'"), {period}).isValid())
        return QStringLiteral("本期固定资产折旧记录还没有审核，不能取消审核！");
    if (m_c.scalar(QStringLiteral("select 1 from FA_Depreciation where Period=? and not ") + kNoVoucher, {period}).isValid())
        return QStringLiteral("本期固定资产折旧记录已经生成凭证，不能取消审核！");
    return {};
}

// One audited row protects the whole month from being deleted, since its amount is already on the
// card.
QString Depreciation::deleteAllRefusal(const QString &period)
{
    if (m_c.scalar(QStringLiteral("select 1 from FA_Depreciation where Period=? and Audit='T'"), {period}).isValid())
        return QStringLiteral("本期固定资产折旧记录已审核，不能删除！");
    return {};
}

// Asks again inside the transaction, and the delete itself still leaves audited rows alone in case
// one was audited in between.
void Depreciation::deleteAll(const QString &period)
{
    db::runInTransaction(m_c, [&] {
        if (const QString r = deleteAllRefusal(period); !r.isEmpty())
            throw core::PostingRefused(r);
        m_c.exec(QStringLiteral("delete from FA_Depreciation where Period=? and Audit<>'T'"), {period});
    });
}

// False means nothing was deleted, because the row is missing or already audited.
bool Depreciation::deleteRow(const QString &period, const QString &faCode)
{
    int n = 0;
    db::runInTransaction(m_c, [&] {
        n = m_c.exec(QStringLiteral("delete from FA_Depreciation where Period=? and FaCode=? and Audit<>'T'"), {period, faCode});
    });
    return n == 1;
}

// All rows of the month must be audited and at least one must still be free of a voucher. An empty
// month is refused as not audited.
QString Depreciation::voucherRefusal(const QString &period)
{
    if (!m_c.scalar(QStringLiteral("select 1 from FA_Depreciation where Period=?"), {period}).isValid()
        || m_c.scalar(QStringLiteral("select 1 from FA_Depreciation where Period=? and Audit<>'T'"), {period}).isValid())
        return QStringLiteral("本期固定资产折旧记录还没有审核，不能生成凭证！");
    if (!m_c.scalar(QStringLiteral("select 1 from FA_Depreciation where Period=? and ") + kNoVoucher, {period}).isValid())
        return QStringLiteral("本期固定资产折旧记录已生成凭证，不能重复生成凭证！");
    return {};
}

// Writes one voucher for the month's rows that have none yet and stamps its number on them, all in
// one transaction, and returns the number.
QString Depreciation::writeVoucher(const QString &period, const QDate &businessDate, const QString &operatorCode,
                                   const QString &operatorName)
{
    QString number;
    db::runInTransaction(m_c, [&] {
        if (const QString r = voucherRefusal(period); !r.isEmpty())
            throw core::PostingRefused(r);
        struct Row {
            QString faCode, exp, expName, acc, accName;
            double amount;
        };
        // Read completely first, because the account checks and the voucher run further queries on
        // the same connection.
        std::vector<Row> rows;
        for (db::Rows r = m_c.query(QStringLiteral("select FaCode,DepExpSubCode,DepExpSubName,AccDepSubCode,AccDepSubName,CurDepValue "
                                                   "from FA_Depreciation where Period=? and ")
                                        + kNoVoucher + QStringLiteral(" order by UseDept,FaCode"),
                                    {period});
             r.next();)
            rows.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                            r.value(4).toString(), r2(num(r.value(5)))});
        // A row without an amount (a units-of-work asset without workload)
        // books no line; it still belongs to the month's voucher.
        bool anyAmount = false;
        // A first pass that only checks, so a missing account is reported before the voucher takes
        // a number.
        for (const Row &r : rows) {
            if (cents(r.amount) == 0)
                continue;
            anyAmount = true;
            requireAccount(m_c, r.exp);
            requireAccount(m_c, r.acc);
        }
        // If no row has an amount the voucher would be empty, so the month is refused.
        if (!anyAmount)
            throw core::PostingRefused(texts::noVoucherLines());
        business::MachineVoucher v;
        v.date = businessDate;
        v.word = QStringLiteral("记帐");
        v.maker = v.auditor = operatorName;
        // Two passes put the expense debits first and the accumulated depreciation credits after
        // them. Both use the same amounts, so the voucher balances; three assets with amounts give
        // six lines.
        for (int side = 0; side < 2; ++side)
            for (const Row &r : rows) {
                if (cents(r.amount) == 0)
                    continue;
                business::MachineVoucherLine l;
                l.summary = QStringLiteral("计提固定资产折旧");
                l.kmbm = side == 0 ? r.exp : r.acc;
                l.kmqc = side == 0 ? r.expName : r.accName;
                const QStringList p = accountPathOf(m_c, l.kmbm);
                l.km1 = p[0];
                l.km2 = p[1];
                l.km3 = p[2];
                (side == 0 ? l.debit : l.credit) = r.amount;
                v.lines.push_back(std::move(l));
            }
        business::MachineVoucherWriter w(m_c, businessDate, operatorCode, business::voucherType::Depreciation);
        number = w.write(v);
        // Rows without an amount are stamped too, otherwise the month would still look open. The
        // condition is repeated so that a row taken by another voucher updates nothing, and the
        // throw then undoes this voucher as well.
        for (const Row &r : rows)
            if (m_c.exec(QStringLiteral("update FA_Depreciation set VoucherWord='记',VoucherNumber=? where Period=? and FaCode=? and ")
                             + kNoVoucher,
                         {number, period, r.faCode})
                != 1)
                throw core::PostingRefused(QStringLiteral("本期固定资产折旧记录已生成凭证，不能重复生成凭证！"));
    });
    return number;
}

// Returns true if the voucher is audited and stays. Otherwise it is removed, its rows are released
// and the result is false; the same happens when the voucher no longer exists, where only the rows
// need clearing.
bool Depreciation::settleVoucher(const QString &period, const QString &number)
{
    if (m_c.scalar(QStringLiteral("select SH from JZPZ_ZB where ID=?"), {number}).toString() == QLatin1String("T"))
        return true;
    db::runInTransaction(m_c, [&] {
        m_c.exec(QStringLiteral("delete from JZPZ_MX where ID=?"), {number});
        m_c.exec(QStringLiteral("delete from JZPZ_ZB where ID=?"), {number});
        // Limited to this number, so rows of the month booked on another voucher keep theirs. The
        // released rows can be unaudited or booked again.
        m_c.exec(QStringLiteral("update FA_Depreciation set VoucherWord=null,VoucherNumber=null where Period=? and VoucherNumber=?"),
                 {period, number});
    });
    return false;
}

} // namespace accounting
