/*
 * Builds the options dialog of an account set and moves its values between the screen and two
 * stores: names with a slash are keys of this computer's ini file, the others are columns of
 * GG_XTBL. The constructor registers each field through addEditor() with a kind; setValue() and
 * value() convert by that kind, so load() and btSaveClick() can loop over the fields by name.
 * Decimal places, account codes and promotion periods sit in tables of their own. load() remembers
 * the database values, and the save compares against them to find its changes. m_loading marks
 * table changes made by code, which the itemChanged handlers must skip.
 */
#include "ZT_OptionForm.h"

#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"
#include "platform/devices/CardReaders.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QDateTimeEdit>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace zt {

namespace {

// The rgb values are written 0xRRGGBB, the reverse of the byte order in the "$" form. They carry
// no alpha; QColor::fromRgb() ignores that byte and makes the colour opaque.
struct NamedColour {
    const char *name;
    QRgb rgb;
};
// colourNames() offers the entries in this order. What is stored is the name and not the position,
// so reordering changes the drop-down list but no saved setting.
const NamedColour kColours[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x800000}, {"clGreen", 0x008000}, {"clOlive", 0x808000},
    {"clNavy", 0x000080},  {"clPurple", 0x800080}, {"clTeal", 0x008080},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0xFF0000},   {"clLime", 0x00FF00},  {"clYellow", 0xFFFF00},
    {"clBlue", 0x0000FF},  {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF}, {"clWhite", 0xFFFFFF},
};

} // namespace

// The table is tried first, in any letter case, then the hexadecimal form. "$000080FF" gives v =
// 0x000080FF, so red 255, green 128, blue 0; the top byte is ignored. Anything else returns an
// invalid QColor, which the caller has to test with isValid().
QColor colourFromName(const QString &name)
{
    for (const NamedColour &c : kColours)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return QColor::fromRgb(c.rgb);
    // "$00BBGGRR": blue, green and red from the high byte down.
    if (name.startsWith(QLatin1Char('$')) && name.size() == 9) {
        // ok turns false when the eight characters after the "$" are not a hexadecimal number; the
        // text then falls through to the invalid colour instead of being read as black.
        bool ok = false;
        const uint v = name.mid(1).toUInt(&ok, 16);
        if (ok)
            return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
    }
    return {};
}

// The inverse of colourFromName(): a colour from the table comes back as its name, another one as
// "$00BBGGRR". The comparison includes alpha, so a half-transparent red is not "clRed", and its
// alpha is lost in the hexadecimal form.
QString nameOfColour(const QColor &c)
{
    for (const NamedColour &n : kColours)
        if (QColor::fromRgb(n.rgb) == c)
            return QString::fromLatin1(n.name);
    // Each part is padded to two digits, so the result has the nine characters colourFromName()
    // insists on. Red 255, green 8, blue 0 becomes "$000008FF"; without the padding it would be
    // too short to be read back.
    return QStringLiteral("$00%1%2%3")
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QStringList colourNames()
{
    QStringList out;
    for (const NamedColour &c : kColours)
        out << QString::fromLatin1(c.name);
    return out;
}

} // namespace zt

namespace {

// The kind decides which widget addEditor() makes and how setValue() and value() cast and convert
// it. Text is 0, the value m_kinds.value() gives for a name it does not hold. Text, Partner and
// FileName are all plain line edits underneath and share the default branches of those two
// methods.
enum Kind { Text, Flag, Int, Number, Choice, Index, Font, Colour, Partner, Lookup, FileName };

// A line edit and what goes beside it, in one row of the form.
struct EditRow {
    QWidget *box;
    QHBoxLayout *row;
    QLineEdit *edit;
};
// The box belongs to the page and owns the edit. It is not yet a row of the form: the caller
// appends what goes beside the edit and then adds the box itself, which is why the layout is
// handed back too.
EditRow editRow(QWidget *page)
{
    auto *box = new QWidget(page);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QLineEdit(box);
    row->addWidget(edit);
    return {box, row, edit};
}
// Appends to the right of whatever the row already holds, so the order of the calls is the order
// on screen. The caller connects the click.
QToolButton *pickButton(const EditRow &r, const QString &name)
{
    auto *pick = new QToolButton(r.box);
    pick->setText(QStringLiteral("..."));
    pick->setObjectName(name);
    r.row->addWidget(pick);
    return pick;
}

// Places of the amount fields JF and DX (decimal(12,2)).
constexpr int kAmountPlaces = 2;

// The input methods this program can use: Qt's input-context plugins
// (ibus, fcitx, compose …), by the names QT_IM_MODULE takes.
QStringList installedInputMethods()
{
    // The empty first entry lets the user choose no input method. In the pattern below the name is
    // matched lazily, so that the optional "platform" stays out of it:
    // "libibusplatforminputcontextplugin.so" yields "ibus", where a greedy match would yield
    // "ibusplatform". A missing plugin directory leaves just the empty entry.
    QStringList out{QString()};
    const QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforminputcontexts"));
    static const QRegularExpression plugin(QStringLiteral("^lib(.+?)(?:platform)?inputcontextplugin\\.so$"));
    for (const QString &f : dir.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name)) {
        const auto m = plugin.match(f);
        if (m.hasMatch() && !out.contains(m.captured(1)))
            out << m.captured(1);
    }
    return out;
}

// The slash is the one mark that separates the two stores. A column name containing one would be
// taken for an ini key, and an ini key without one would be looked for in GG_XTBL.
bool isIniKey(const QString &name)
{
    return name.contains(QLatin1Char('/'));
}

// The values are the column numbers of m_periods, in the order of its header labels. PeriodColumns
// is their count, 5, and has to stay last.
enum PeriodColumn { PeriodXH, PeriodFrom, PeriodTo, PeriodZK, PeriodOn, PeriodColumns };

// Shared by the display and the cell editor, so that a time does not change its look, or lose its
// seconds, when the cell is opened.
const char kDateTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// Discounts with two places, date-times with seconds.
class PeriodDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Goes by the type of the stored variant and not by the column: a discount of 85 shows as
    // "85.00" only because the cell holds a double. A value put in as text would be shown
    // unformatted.
    QString displayText(const QVariant &v, const QLocale &locale) const override
    {
        if (v.typeId() == QMetaType::Double)
            return QString::number(v.toDouble(), 'f', 2);
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(QLatin1String(kDateTimeFormat));
        return QStyledItemDelegate::displayText(v, locale);
    }
    // The base class picks the editor from the type of the cell's value, a date-time edit for a
    // QDateTime. Only its format is changed here; other editors pass through untouched.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &o, const QModelIndex &i) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, o, i);
        if (auto *d = qobject_cast<QDateTimeEdit *>(w))
            d->setDisplayFormat(QLatin1String(kDateTimeFormat));
        return w;
    }
};

} // namespace

// Makes the widget for one setting, puts it in the page's form and registers it under its name.
// Some kinds add their own row, because the caption sits elsewhere or more widgets share the row;
// the rest get theirs after the switch. A new kind that adds its own row must be excluded there,
// and needs its cases in setValue() and value() unless it is a plain line edit.
QWidget *TFormZT_Option::addEditor(QWidget *page, const QString &name, const QString &caption, int kind, const QStringList &items)
{
    // The cast is unchecked: the page must have a QFormLayout, as the page lambda in the
    // constructor gives it.
    auto *form = static_cast<QFormLayout *>(page->layout());
    QWidget *w = nullptr;
    switch (kind) {
    case Flag:
        w = new QCheckBox(caption, page);
        form->addRow(w);
        break;
    case Int: {
        auto *s = new QSpinBox(page);
        // A stored value outside the range is clamped when shown: -5 appears as 0. load()
        // remembers what the widget then holds, so the clamping alone does not count as a change.
        s->setRange(0, 99999);
        w = s;
        break;
    }
    case Number: {
        // The amount with its unit after it: "会员每累计消费：" n "元,积1分".
        const EditRow r = editRow(page);
        if (!items.isEmpty())
            r.row->addWidget(new QLabel(items.first(), r.box));
        r.row->addStretch();
        form->addRow(caption, r.box);
        // The caption without its full-width colon names the field in the messages of badNumber().
        m_captions.insert(name.toUpper(), QString(caption).remove(QStringLiteral("：")));
        connect(r.edit, &QLineEdit::editingFinished, this, [this, name] { numberEdited(name); });
        w = r.edit;
        break;
    }
    // Left empty here, as its entries come from the database; load() fills it before a value is
    // set.
    case Lookup: {
        auto *c = new QComboBox(page);
        w = c;
        break;
    }
    case FileName: {
        // The file name and a browse button in one row.
        const EditRow r = editRow(page);
        connect(pickButton(r, QStringLiteral("btCodeBar")), &QToolButton::clicked, this, [this] { btCodeBarClick(); });
        form->addRow(caption, r.box);
        w = r.edit;
        break;
    }
    case Choice:
    case Index: {
        auto *c = new QComboBox(page);
        c->addItems(items);
        // A Choice stores its text and accepts one that is not listed. An Index stores the
        // position, so its items must not be reordered or have one inserted in between: for
        // Public/JD, 0 is 元, 1 is 角 and 2 is 分 in files already written.
        c->setEditable(kind == Choice);
        w = c;
        break;
    }
    case Font:
        w = new QFontComboBox(page);
        break;
    case Colour: {
        auto *c = new QComboBox(page);
        c->addItems(zt::colourNames());
        w = c;
        break;
    }
    case Partner: {
        // Code, picker button and the partner's name in one row.
        const EditRow r = editRow(page);
        QLineEdit *edit = r.edit;
        QToolButton *pick = pickButton(r, QStringLiteral("bt") + name);
        auto *label = new QLabel(r.box);
        label->setObjectName(QStringLiteral("Label_") + name);
        r.row->addWidget(label, 1);
        form->addRow(caption, r.box);
        // Kept under the name as given, while partnerName() looks it up in upper case; a Partner
        // field therefore has to be registered with an upper-case name.
        m_partnerNames.insert(name, label);
        // editingFinished comes on Return and again when the focus leaves, even when nothing was
        // typed. isModified() is true only after typing, and clearing it before the search stops a
        // second search when a message or match list takes the focus.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, name] {
            if (!edit->isModified())
                return;
            edit->setModified(false);
            partnerEntered(name, true);
        });
        connect(pick, &QToolButton::clicked, this, [this, name] { btPartnerClick(name); });
        w = edit;
        break;
    }
    default:
        w = new QLineEdit(page);
        break;
    }
    w->setObjectName(name);
    // The kinds named here have put their row into the form already; adding the widget again would
    // pull it out of its box.
    if (kind != Flag && kind != Partner && kind != Number && kind != FileName)
        form->addRow(caption, w);
    // Lookups by name ignore case because the keys are upper case. The object name keeps the
    // spelling given, and it is that spelling which load() and btSaveClick() use for ini keys and
    // columns.
    m_editors.insert(name.toUpper(), w);
    m_kinds.insert(name.toUpper(), kind);
    return w;
}

// Shows a stored value in the field's widget. The name must be one registered with addEditor(),
// since the widget is cast by its kind without a check. A null shows as unticked, 0 or blank
// depending on the kind.
void TFormZT_Option::setValue(const QString &name, const QVariant &v)
{
    QWidget *w = editor(name);
    switch (m_kinds.value(name.toUpper())) {
    case Flag:
        // Ini flags arrive as real booleans and are used as they are; a flag column holds text
        // such as "T" and goes through isTrueFlag().
        static_cast<QCheckBox *>(w)->setChecked(v.userType() == QMetaType::Bool ? v.toBool() : isTrueFlag(v));
        break;
    case Int:
        static_cast<QSpinBox *>(w)->setValue(v.toInt());
        break;
    case Index:
        static_cast<QComboBox *>(w)->setCurrentIndex(v.toInt());
        break;
    case Choice:
        // The box is editable, so setCurrentText() writes even a text missing from the list, and a
        // stored port outside the offered ones survives.
        static_cast<QComboBox *>(w)->setCurrentText(v.toString());
        break;
    case Lookup: {
        // A stored code no longer offered is kept as it is.
        auto *c = static_cast<QComboBox *>(w);
        const QString code = v.toString();
        int at = c->findData(code);
        if (at < 0 && !code.isEmpty()) {
            c->addItem(code, code);
            at = c->count() - 1;
        }
        // With an empty code and no match, at is -1; qMax() then selects the first entry, the
        // blank one, instead of leaving the box without a selection.
        c->setCurrentIndex(qMax(0, at));
        break;
    }
    case Number: {
        // The shortest form drops trailing zeros: 12.50 shows as "12.5". A null stays blank and
        // does not become 0. The text is also remembered as the last good one, to which
        // numberEdited() returns after a bad entry.
        const QString t = v.isNull() ? QString() : QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        static_cast<QLineEdit *>(w)->setText(t);
        m_goodNumbers.insert(name.toUpper(), t);
        break;
    }
    case Font:
        static_cast<QFontComboBox *>(w)->setCurrentFont(QFont(v.toString()));
        break;
    case Colour: {
        // A name outside the list is kept as stored.
        auto *c = static_cast<QComboBox *>(w);
        const QString n = v.toString();
        // This box is not editable, so setCurrentText() can select only an entry that exists; an
        // unknown name must be added first or it would be ignored. An empty name matches nothing
        // and leaves the current selection.
        if (!n.isEmpty() && c->findText(n) < 0)
            c->addItem(n);
        c->setCurrentText(n);
        break;
    }
    default:
        static_cast<QLineEdit *>(w)->setText(v.toString());
    }
}

// The counterpart of setValue(): returns what is on screen in the form its store takes. A flag is
// a bool for an ini key and "T" or "F" for a column, so the same tick box gives different types
// depending on its name.
QVariant TFormZT_Option::value(const QString &name) const
{
    QWidget *w = editor(name);
    switch (m_kinds.value(name.toUpper())) {
    case Flag: {
        const bool on = static_cast<QCheckBox *>(w)->isChecked();
        if (isIniKey(name))
            return on;
        return on ? QStringLiteral("T") : QStringLiteral("F");
    }
    case Int:
        return static_cast<QSpinBox *>(w)->value();
    case Index:
        return static_cast<QComboBox *>(w)->currentIndex();
    case Choice:
    case Colour:
        return static_cast<QComboBox *>(w)->currentText();
    case Lookup:
        // The code held as item data, not the visible text, which also contains the method's name.
        return static_cast<QComboBox *>(w)->currentData().toString();
    case Number: {
        const QString t = static_cast<QLineEdit *>(w)->text().trimmed();
        // Blank becomes null, so that an empty amount is stored as NULL and stays distinct from 0.
        // Parsing uses the C locale, with a point for decimals whatever the user's regional
        // settings.
        return t.isEmpty() ? QVariant() : QVariant(QLocale::c().toDouble(t));
    }
    case Font:
        return static_cast<QFontComboBox *>(w)->currentFont().family();
    default:
        return static_cast<QLineEdit *>(w)->text();
    }
}

TFormZT_Option::TFormZT_Option(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormZT_Option"));
    setWindowTitle(QStringLiteral("账套选项"));
    auto *top = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    top->addWidget(m_tabs);
    // Every page made here gets the form layout addEditor() casts to; the tab widget takes
    // ownership of the page.
    auto page = [this](const QString &title) {
        auto *w = new QWidget;
        new QFormLayout(w);
        m_tabs->addTab(w, title);
        return w;
    };
    QWidget *general = page(QStringLiteral("常规"));
    addEditor(general, QStringLiteral("DEFAULT_GHS"), QStringLiteral("供货商："), Partner);
    addEditor(general, QStringLiteral("DEFAULT_KH"), QStringLiteral("客  户："), Partner);
    for (const auto &[col, caption] : std::initializer_list<std::pair<const char *, const char *>>{
             {"DWMC", "全称："}, {"DWJC", "简称："}, {"DZ", "地址："}, {"DH", "电话："}})
        addEditor(general, QString::fromLatin1(col), QString::fromUtf8(caption), Text);
    addEditor(general, QStringLiteral("JF"), QStringLiteral("会员每累计消费："), Number, {QStringLiteral("元,积1分")});
    addEditor(general, QStringLiteral("DX"), QStringLiteral("会员每消耗积分："), Number, {QStringLiteral("分,兑现金1元")});
    for (const auto &[col, caption] : std::initializer_list<std::pair<const char *, const char *>>{
             {"ALLOW_FKC", "允许负库存"}, {"LIMIT_GHS", "通过供货商限制订货时商品的选择"}, {"TS_AUTO", "低于成本均价销售时提示"},
             {"JG_AUTO", "入库时根据销售折扣自动生成售价"}, {"QR_DBD", "调拨单需经调入仓库确认才能增加库存"},
             {"LIMIT_YG", "根据员工部门限制其在业务单据中是否显示"}})
        addEditor(general, QString::fromLatin1(col), QString::fromUtf8(caption), Flag);

    QWidget *counter = page(QStringLiteral("前台"));
    // The names with a slash from here on are written to the ini file as section and key, so
    // changing one orphans the value already saved under it.
    addEditor(counter, QStringLiteral("Public/TC"), QStringLiteral("员工提成计算方法："), Index,
              {QStringLiteral("根据员工资料中设置的提成比率计算"), QStringLiteral("根据商品资料中设置的提成比率计算")});
    addEditor(counter, QStringLiteral("Public/JD"), QStringLiteral("销售额精度："), Index,
              {QStringLiteral("元"), QStringLiteral("角"), QStringLiteral("分")});
    addEditor(counter, QStringLiteral("Public/FS"), QStringLiteral("商品图例(片)存放方式："), Index,
              {QStringLiteral("数据库(二进制形式)"), QStringLiteral("硬  盘(文件形式)")});
    addEditor(counter, QStringLiteral("Public/SRF"), QStringLiteral("汉字输入法："), Choice, installedInputMethods());
    addEditor(counter, QStringLiteral("Public/JSFS"), QStringLiteral("结算方式："), Lookup);
    addEditor(counter, QStringLiteral("Public/QXFS"), QStringLiteral("弹出方式(端口)："), Choice,
              {QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"), QStringLiteral("COM1"), QStringLiteral("COM2"),
               QStringLiteral("COM3"), QStringLiteral("COM4"), QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("USB1"),
               QStringLiteral("USB2"), QStringLiteral("USB3"), QStringLiteral("指令"), QStringLiteral("驱动")});
    addEditor(counter, QStringLiteral("Public/QXBTL"), QStringLiteral("波特率："), Choice,
              {QStringLiteral("1800"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200")});
    addEditor(counter, QStringLiteral("Public/QXSTR"), QStringLiteral("控 制 符(指令)："), Choice,
              {QStringLiteral("01:chr(27)+'p'+chr(7)"), QStringLiteral("02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)"),
               QStringLiteral("03:Chr(27)+'p'+Chr(0)+Chr(5)+Chr(255)"), QStringLiteral("04:Chr(27)+'p'+Chr(0)+Chr(50)+Chr(200)"),
               QStringLiteral("05:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(255)"), QStringLiteral("06:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(240)"),
               QStringLiteral("07:Chr(27)+'p'+Chr(0)+Chr(100)+Chr(150)")});
    auto *testDrawer = new QPushButton(QStringLiteral("测试钱箱"), counter);
    testDrawer->setObjectName(QStringLiteral("btTestQX"));
    // Push buttons in a dialog are auto-default unless told otherwise. With it off here, and below
    // for save and exit, none of them becomes the default button.
    testDrawer->setAutoDefault(false);
    // Added to the layout directly and not through addEditor(): the button is no setting, so
    // loading and saving pass it by.
    static_cast<QFormLayout *>(counter->layout())->addRow(QString(), testDrawer);
    connect(testDrawer, &QPushButton::clicked, this, [this] { btTestDrawerClick(); });
    addEditor(counter, QStringLiteral("Public/GXType"), QStringLiteral("顾显型号："), Choice,
              {QStringLiteral("HK-VC110"), QStringLiteral("VT-LED8CV"), QStringLiteral("DIY PD-LED8"), QStringLiteral("LANPOS IC-851")});
    QStringList com;
    for (int i = 1; i <= 8; ++i)
        com << QStringLiteral("COM%1").arg(i);
    addEditor(counter, QStringLiteral("Public/GXPort"), QStringLiteral("顾显端口："), Choice, com);
    addEditor(counter, QStringLiteral("Public/CardType"), QStringLiteral("读写器型号："), Choice, devices::cardReaderNames());
    addEditor(counter, QStringLiteral("Public/CardPort"), QStringLiteral("读写器端口："), Choice, devices::cardReaderPorts());
    for (const auto &[key, caption] : std::initializer_list<std::pair<const char *, const char *>>{
             {"POS/DH", "自动新增单号"}, {"POS/QX", "自动弹出钱箱"}, {"POS/DY", "自动打印小票"}, {"POS/LJ", "相同商品自动累加"},
             {"POS/BX", "营业员必选"}})
        addEditor(counter, QString::fromLatin1(key), QString::fromUtf8(caption), Flag);

    QWidget *paging = page(QStringLiteral("分页"));
    addEditor(paging, QStringLiteral("ForcePage"), QStringLiteral("强制分页"), Flag);
    const char *pageCaptions[] = {"商品资料输入窗口：", "商品资料选择窗口：", "往来单位输入窗口：", "往来单位选择窗口：",
                                  "会员管理窗口：",     "会员卡清单窗口：",   "短信群发窗口："};
    // The columns count from 1 and the captions from 0: pageCaptions[0] belongs to PageSize1 and
    // pageCaptions[6] to PageSize7. The order of the captions thus decides which column a window
    // gets.
    for (int i = 0; i < 7; ++i)
        addEditor(paging, QStringLiteral("PageSize%1").arg(i + 1), QString::fromUtf8(pageCaptions[i]), Int);

    QWidget *wx = page(QStringLiteral("微信模版消息"));
    addEditor(wx, QStringLiteral("SMS/msgCodeId"), QStringLiteral("微信账号(WID)："), Text);
    addEditor(wx, QStringLiteral("SMS/msgFirst"), QStringLiteral("模版消息抬头："), Text);
    addEditor(wx, QStringLiteral("SMS/msgRemark"), QStringLiteral("模版消息备注："), Text);
    addEditor(wx, QStringLiteral("SMS/msgCz"), QStringLiteral("充值完成后发送通知消息"), Flag);
    addEditor(wx, QStringLiteral("SMS/msgXf"), QStringLiteral("消费完成后发送通知消息"), Flag);

    QWidget *other = page(QStringLiteral("其它"));
    addEditor(other, QStringLiteral("Public/CodeBarStorage"), QStringLiteral("商品条码库文件："), FileName);
    addEditor(other, QStringLiteral("BJ_AUTO"), QStringLiteral("软件打开时自动报警"), Flag);
    addEditor(other, QStringLiteral("BJ_DATE"), QStringLiteral("离退货期天数<="), Int);
    addEditor(other, QStringLiteral("Adv_Word"), QStringLiteral("内容："), Text);
    addEditor(other, QStringLiteral("Adv_FontName"), QStringLiteral("字体："), Font);
    addEditor(other, QStringLiteral("Adv_FontSize"), QStringLiteral("大小："), Int);
    addEditor(other, QStringLiteral("Adv_FontColor"), QStringLiteral("颜色："), Colour);
    // The advertising text shows itself in its font, size and colour.
    connect(static_cast<QFontComboBox *>(editor(QStringLiteral("Adv_FontName"))), &QFontComboBox::currentFontChanged, this,
            &TFormZT_Option::showAdvertising);
    connect(static_cast<QSpinBox *>(editor(QStringLiteral("Adv_FontSize"))), &QSpinBox::valueChanged, this,
            &TFormZT_Option::showAdvertising);
    connect(static_cast<QComboBox *>(editor(QStringLiteral("Adv_FontColor"))), &QComboBox::currentTextChanged, this,
            &TFormZT_Option::showAdvertising);

    m_decimals = new QTableWidget(0, 2, this);
    m_decimals->setObjectName(QStringLiteral("DBGrid_XS"));
    m_decimals->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("保留小数位位数")});
    m_decimals->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tabs->addTab(m_decimals, QStringLiteral("小数位"));
    m_roles = new QTableWidget(0, 2, this);
    m_roles->setObjectName(QStringLiteral("DBGrid_KM"));
    m_roles->setHorizontalHeaderLabels({QStringLiteral("科目名称"), QStringLiteral("科目编码")});
    m_roles->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tabs->addTab(m_roles, QStringLiteral("会计科目"));
    // The role's account cell: the code and a button opening the picker.
    auto *roleCells = new ui::CellEditors(m_roles);
    roleCells->setButton(QStringLiteral("科目编码"), [this](int r) { btRoleAccountClick(r); },
                         {.keepTyped = true, .name = QStringLiteral("btKMBM")});
    // The current code cell shows its picker button at once.
    m_roles->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                             | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // The role tab only while the account set is enabled.
    m_tabs->setTabVisible(m_tabs->indexOf(m_roles), DM().Options.AccountSetEnabled);
    // Changes made by code are skipped through m_loading, and so are those in the item column.
    // Without the first test, load() would check each value it fills in, and putting an old value
    // back would call decimalEdited() again.
    connect(m_decimals, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (!m_loading && it->column() == 1)
            decimalEdited(it->row());
    });
    m_periods = new QTableWidget(0, PeriodColumns, this);
    m_periods->setObjectName(QStringLiteral("DBGrid_CXSD"));
    m_periods->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("起始时间"), QStringLiteral("截止时间"),
                                          QStringLiteral("折扣(%)"), QStringLiteral("启用")});
    m_periods->setItemDelegate(new PeriodDelegate(m_periods));
    m_periods->horizontalHeader()->setSectionResizeMode(PeriodFrom, QHeaderView::ResizeToContents);
    m_periods->horizontalHeader()->setSectionResizeMode(PeriodTo, QHeaderView::ResizeToContents);
    // The filter sees the table's keys before the table does, which is how eventFilter() can give
    // Insert, Down and Ctrl+Delete their own meaning.
    m_periods->installEventFilter(this);
    m_tabs->addTab(m_periods, QStringLiteral("促销时段"));
    connect(m_periods, &QTableWidget::itemChanged, this, [this] {
        if (!m_loading)
            m_periodsChanged = true;
    });
    // The tabs in their order, whatever order they were built in.
    const QStringList order = {QStringLiteral("常规"), QStringLiteral("前台"), QStringLiteral("会计科目"),
                               QStringLiteral("小数位"), QStringLiteral("促销时段"), QStringLiteral("分页"),
                               QStringLiteral("微信模版消息"), QStringLiteral("其它")};
    // For each place i, the tab with that title is looked for from i on and moved there; the
    // others shift right. 会计科目 is built at index 6 and moves to 2, which pushes 小数位 from 5 to 6,
    // from where the next round moves it to 3. Tabs are found by title, so a renamed tab has to be
    // renamed in the list too; the hidden role tab is counted and moved like the rest.
    for (int i = 0; i < order.size(); ++i)
        for (int j = i; j < m_tabs->count(); ++j)
            if (m_tabs->tabText(j) == order.at(i))
                m_tabs->tabBar()->moveTab(j, i);

    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *save = new QPushButton(QStringLiteral("保存[&S]"), this);
    save->setObjectName(QStringLiteral("btSave"));
    auto *exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("btExit"));
    for (QPushButton *b : {save, exit}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    top->addLayout(row);
    connect(save, &QPushButton::clicked, this, [this] { btSaveClick(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Reading comes last, when all editors and tables exist, since load() reaches them by name. A
    // database error is shown and the dialog still opens.
    try {
        load();
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取账套选项"), e.message());
    }
    // Wide enough for every tab to show.
    resize(qMax(sizeHint().width(), m_tabs->tabBar()->sizeHint().width() + 40), sizeHint().height());
}

// Fills all tabs and the remembered values the next save compares with. The order matters in two
// places: the settlement methods must be listed before the ini fields are set, and the advertising
// text is styled after its font, size and colour are in. A db::DbError passes to the constructor.
void TFormZT_Option::load()
{
    TFormDM &dm = DM();
    m_loading = true;
    ini::IniFile &ini = *dm.DefaultIni;
    const core::MachineSettings &m = dm.Machine;
    // For these keys the values come from the program's machine settings and not straight from the
    // ini file. The keys of the map are upper case because the loop below looks them up with
    // name.toUpper().
    const QHash<QString, QVariant> shown = {
        {QStringLiteral("PUBLIC/QXFS"), m.DrawerPort},     {QStringLiteral("PUBLIC/QXBTL"), m.DrawerBaud},
        {QStringLiteral("PUBLIC/QXSTR"), m.DrawerCode},    {QStringLiteral("PUBLIC/GXTYPE"), m.DisplayModel},
        {QStringLiteral("PUBLIC/GXPORT"), m.DisplayPort},  {QStringLiteral("PUBLIC/CARDTYPE"), m.CardReaderModel},
        {QStringLiteral("PUBLIC/CARDPORT"), m.CardReaderPort}, {QStringLiteral("SMS/MSGCODEID"), m.WxTemplateId},
        {QStringLiteral("SMS/MSGFIRST"), m.WxTemplateFirst}, {QStringLiteral("SMS/MSGREMARK"), m.WxTemplateRemark},
        {QStringLiteral("SMS/MSGCZ"), m.WxNotifyRecharge}, {QStringLiteral("SMS/MSGXF"), m.WxNotifyConsume},
        {QStringLiteral("PUBLIC/SRF"), m.InputMethodName}, {QStringLiteral("PUBLIC/JSFS"), m.DefaultSettlementMethod}};
    db::Connection &c = dm.MainConnection;
    // The enabled settlement methods, code and name.
    auto *methods = static_cast<QComboBox *>(editor(QStringLiteral("Public/JSFS")));
    // Filled before any value is set: setValue() searches these entries for the stored code, and
    // on an empty list would append it as a bare code without its name. The blank first entry
    // stands for no default method.
    methods->clear();
    methods->addItem(QString(), QString());
    db::Rows js = c.query(QStringLiteral("select BM,MC from BM_JSFS where QY_FLAG='T' order by BM"));
    while (js.next())
        methods->addItem(js.text(QStringLiteral("BM")) + QLatin1Char(' ') + js.text(QStringLiteral("MC")), js.text(QStringLiteral("BM")));
    for (auto it = m_editors.begin(); it != m_editors.end(); ++it) {
        const QString name = it.value()->objectName();
        if (!isIniKey(name))
            continue;
        // "Public/TC" splits into section "Public" and key "TC"; everything after the first slash
        // belongs to the key. When the file has no entry, POS/DH starts ticked, other flags start
        // unticked and numbers start at 0.
        const QString section = name.section(QLatin1Char('/'), 0, 0), key = name.section(QLatin1Char('/'), 1);
        const int kind = m_kinds.value(it.key());
        if (shown.contains(name.toUpper()))
            setValue(name, shown.value(name.toUpper()));
        else if (kind == Flag)
            setValue(name, ini.readBool(section, key, name == QLatin1String("POS/DH")));
        else if (kind == Index || kind == Int)
            setValue(name, ini.readInteger(section, key, 0));
        else
            setValue(name, ini.readString(section, key,
                                          key == QLatin1String("CodeBarStorage") ? QStringLiteral("DB_Codebar.db") : QString()));
    }
    // One row is read and holds the options of the whole account set. If there is none, m_stored
    // stays empty, and as the save builds its update from m_stored, no column of this table is
    // then written.
    db::Rows r = c.query(QStringLiteral("select * from GG_XTBL"));
    m_stored.clear();
    if (r.next()) {
        for (auto it = m_editors.begin(); it != m_editors.end(); ++it) {
            const QString name = it.value()->objectName();
            if (isIniKey(name))
                continue;
            setValue(name, r.value(name));
            // Remembers the value as read back from the widget and not as it came from the
            // database, so that a clamped number or a substituted font does not look like a change
            // made by the user.
            m_stored.insert(name, value(name));
            // Texts typed no longer than their columns take.
            const db::ColumnSpec *spec = c.columnSpec(QStringLiteral("GG_XTBL"), name);
            if (spec && spec->type == db::ColumnSpec::Type::Text && qobject_cast<QLineEdit *>(it.value()))
                ui::limitTypedInput(it.value(), *spec);
        }
    }
    // Setting a widget to the value it already has emits no signal, so the preview is brought up
    // to date once here.
    showAdvertising();
    // The name is looked up by the exact code, without the partner kind filter that
    // partnerEntered() applies.
    for (auto it = m_partnerNames.begin(); it != m_partnerNames.end(); ++it) {
        const QString code = value(it.key()).toString().trimmed();
        it.value()->setText(code.isEmpty() ? QString()
                                           : c.scalar(QStringLiteral("select MC from BM_WLDW where BM=?"), {code}).toString());
    }
    m_decimals->setRowCount(0);
    m_decimalStored.clear();
    db::Rows xs = c.query(QStringLiteral("select XH,XM,XSW from GG_TB_XS order by XH"));
    while (xs.next()) {
        const int row = m_decimals->rowCount();
        m_decimals->insertRow(row);
        auto *item = new QTableWidgetItem(xs.text(QStringLiteral("XM")));
        item->setFlags(Qt::ItemIsEnabled);
        // The record's key travels with the row and names the record in the update. The remembered
        // values are instead kept by row number, so the rows of this table, and of the role table
        // below, must not be sorted or removed.
        item->setData(Qt::UserRole, xs.value(0).toInt());
        m_decimals->setItem(row, 0, item);
        const QVariant places = xs.value(2);
        m_decimals->setItem(row, 1, new QTableWidgetItem(places.isNull() ? QString() : places.toString()));
        // NULL and 0 places are different values: blank is remembered as an empty QVariant, which
        // does not equal an int of 0, so changing one to the other is saved.
        m_decimalStored.insert(row, places.isNull() ? QVariant() : QVariant(places.toInt()));
    }
    m_roles->setRowCount(0);
    m_roleStored.clear();
    db::Rows km = c.query(QStringLiteral("select ID,KMMC,KMBM from GG_KM order by ID"));
    while (km.next()) {
        const int row = m_roles->rowCount();
        m_roles->insertRow(row);
        auto *item = new QTableWidgetItem(km.text(QStringLiteral("KMMC")));
        // Enabled alone, without the editable flag: the name can be read but not changed, and the
        // code cell beside it stays editable.
        item->setFlags(Qt::ItemIsEnabled);
        item->setData(Qt::UserRole, km.value(0).toInt());
        m_roles->setItem(row, 0, item);
        m_roles->setItem(row, 1, new QTableWidgetItem(km.text(QStringLiteral("KMBM"))));
        m_roleStored.insert(row, km.text(QStringLiteral("KMBM")));
    }
    m_periods->setRowCount(0);
    m_periodsChanged = false;
    // Rows are shown numbered 1, 2, 3 whatever XH says. With stored numbers 1, 2, 4 the third row
    // has row + 1 = 3, which differs from 4, so the table counts as changed.
    db::Rows cx = c.query(QStringLiteral("select XH,QSSJ,JZSJ,ZK,QY_FLAG from GG_CXSD order by XH"));
    while (cx.next()) {
        const int row = m_periods->rowCount();
        setPeriodRow(row, db::toDateTime(cx.value(1)), db::toDateTime(cx.value(2)), cx.value(3).toDouble(),
                     isTrueFlag(cx.value(4)));
        // Numbers out of their order are rewritten on the next save.
        if (cx.value(0).toInt() != row + 1)
            m_periodsChanged = true;
    }
    m_loading = false;
}

// Inserts a complete row: other methods use the items of a row without testing for null, so every
// column must get one. The row must lie between 0 and the row count.
void TFormZT_Option::setPeriodRow(int row, const QDateTime &from, const QDateTime &to, double zk, bool on)
{
    // The previous state is restored instead of plain false, because load() calls this in the
    // middle of its own loading; clearing the mark would let the remaining rows count as edits.
    const bool wasLoading = m_loading;
    m_loading = true;
    m_periods->insertRow(row);
    auto *xh = new QTableWidgetItem(QString::number(row + 1));
    xh->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    m_periods->setItem(row, PeriodXH, xh);
    // The values are stored with their own types under EditRole: the type chooses the cell's
    // editor and its display in PeriodDelegate, and the save reads the same role back.
    const std::pair<int, QVariant> cells[] = {{PeriodFrom, from}, {PeriodTo, to}, {PeriodZK, zk}};
    for (const auto &[column, v] : cells) {
        auto *it = new QTableWidgetItem;
        it->setData(Qt::EditRole, v);
        m_periods->setItem(row, column, it);
    }
    auto *flag = new QTableWidgetItem;
    flag->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    flag->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    m_periods->setItem(row, PeriodOn, flag);
    m_loading = wasLoading;
}

// Brings the first column back to 1, 2, 3 after a row has gone. m_loading keeps these texts from
// marking the periods as changed; a caller that wants that sets the mark itself.
void TFormZT_Option::renumberPeriods()
{
    const bool wasLoading = m_loading;
    m_loading = true;
    for (int r = 0; r < m_periods->rowCount(); ++r)
        m_periods->item(r, PeriodXH)->setText(QString::number(r + 1));
    m_loading = wasLoading;
}

// The new row goes to the end, with both times set to now, 100 % and switched on, and its start
// time becomes the current cell. The change mark is set by hand, since setPeriodRow() silences the
// signal that would do it.
void TFormZT_Option::addPeriod()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int row = m_periods->rowCount();
    setPeriodRow(row, now, now, 100.0, true);
    m_periods->setCurrentCell(row, PeriodFrom);
    m_periodsChanged = true;
}

// A row out of range is ignored, which covers currentRow() being -1 in an empty table. Removing a
// row emits no itemChanged, so the change is marked here.
void TFormZT_Option::deletePeriod(int row)
{
    if (row < 0 || row >= m_periods->rowCount())
        return;
    m_periods->removeRow(row);
    renumberPeriods();
    m_periodsChanged = true;
}

// Returns the name shown beside the code, or an empty string for a column that is no partner
// field.
QString TFormZT_Option::partnerName(const QString &column) const
{
    QLabel *l = m_partnerNames.value(column.toUpper());
    return l ? l->text() : QString();
}

// Turns what is in the field into a partner's code and name. With typed true, it may be the code
// or part of the JP text; with false, it has to be the exact code. Empty input clears both, and so
// does finding nothing, with a warning. After a database error the field keeps what was typed.
void TFormZT_Option::partnerEntered(const QString &column, bool typed)
{
    auto *edit = static_cast<QLineEdit *>(editor(column));
    QLabel *label = m_partnerNames.value(column);
    const QString text = edit->text().trimmed();
    // Code and name are set together so that the label does not describe another code. setText()
    // also clears the modified mark, so leaving the field afterwards starts no new search.
    auto take = [&](const QString &code, const QString &name) {
        edit->setText(code);
        label->setText(name);
    };
    if (text.isEmpty()) {
        take({}, {});
        return;
    }
    db::Connection &c = DM().MainConnection;
    db::Dataset partners(c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    try {
        // The filter is appended straight after the condition. The brackets around the two
        // alternatives are needed because "and" binds tighter than "or": without them the filter
        // would limit just the JP match and let any exact code through.
        const QString visible = DM().PartnerKindFilter(QStringLiteral("DWLX"));
        if (typed)
            partners.load(QStringLiteral("select * from BM_WLDW where (BM=?\nor %1)%2")
                              .arg(c.dialect().likeClause(QStringLiteral("JP")), visible),
                          {text, db::Dialect::containsPattern(text)});
        else
            partners.load(QStringLiteral("select * from BM_WLDW where BM=?") + visible, {text});
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("查找往来单位"), e.message());
        return;
    }
    if (partners.rowCount() == 0) {
        take({}, {});
        ui::showWarning(this, column == QLatin1String("DEFAULT_GHS") ? QStringLiteral("无符合条件的供货商！")
                                                                    : QStringLiteral("无符合条件的客户！"));
        return;
    }
    // The match list narrows the rows to the one chosen; otherwise the first.
    if (partners.rowCount() > 1)
        core::entryPoints().showPartnerMatches(partners);
    // Whatever was typed is replaced by the full code of the first row left, so a part of the JP
    // text ends up as a proper BM value in the field.
    take(partners.value(0, "BM").toString(), partners.value(0, "MC").toString());
}

// A cancelled choice leaves code and name as they are. The picked pair is taken without another
// search, since setText() does not mark the field as modified.
void TFormZT_Option::btPartnerClick(const QString &column)
{
    const core::Picked p =
        core::entryPoints().choosePartner(column == QLatin1String("DEFAULT_GHS") ? QStringLiteral("GHS") : QStringLiteral("KH"));
    if (!p.ok())
        return;
    static_cast<QLineEdit *>(editor(column))->setText(p.code);
    m_partnerNames.value(column)->setText(p.name);
}

// Returns true when an account was picked. The last entry of the path goes into the cell; the save
// finds the change by comparing the cell with m_roleStored, so nothing needs marking here. A
// cancelled or empty choice leaves the cell alone.
bool TFormZT_Option::btRoleAccountClick(int row)
{
    if (row < 0 || row >= m_roles->rowCount())
        return false;
    QStringList path;
    const core::Picked p = core::entryPoints().chooseAccountPath(QStringLiteral("1"), path);
    if (!p.ok() || path.isEmpty())
        return false;
    m_roles->item(row, 1)->setText(path.last());
    return true;
}

// The drawer is opened with what is on screen, so a port, code or baud rate can be tried before it
// is saved. The three values go into the shared machine settings in memory; writing them to the
// ini file is left to btSaveClick().
bool TFormZT_Option::btTestDrawerClick()
{
    TFormDM &dm = DM();
    dm.Machine.DrawerPort = value(QStringLiteral("Public/QXFS")).toString();
    dm.Machine.DrawerCode = value(QStringLiteral("Public/QXSTR")).toString();
    dm.Machine.DrawerBaud = value(QStringLiteral("Public/QXBTL")).toString();
    return dm.OpenCashDrawer(this);
}

// The field holds a bare name for a file in the DATA directory and an absolute path for one
// elsewhere. The dialog works with full paths, so the name is expanded before it opens and
// shortened again afterwards.
void TFormZT_Option::btCodeBarClick()
{
    auto *edit = static_cast<QLineEdit *>(editor(QStringLiteral("Public/CodeBarStorage")));
    const QString data = DM().programPath(QStringLiteral("DATA"));
    QString shown = edit->text().trimmed();
    // "DB_Codebar.db" has no slash and is completed with the DATA directory; a text with a slash
    // is taken as a path already.
    if (!shown.isEmpty() && !shown.contains(QLatin1Char('/')))
        shown = QDir(data).filePath(shown);
    const QString file = ui::dialogs().chooseFile(this, false, QStringLiteral("选择条码库文件"), data,
                                                  QStringLiteral("条码库文件 (*.db)|*.db"), shown);
    if (file.isEmpty())
        return;
    const QFileInfo fi(file);
    // A file directly in DATA is reduced to its name, so the setting still holds when the program
    // directory moves. A file in a subdirectory of DATA keeps its absolute path.
    edit->setText(QDir(fi.absolutePath()) == QDir(data) ? fi.fileName() : fi.absoluteFilePath());
}

// Returns the message for a bad amount, or an empty string when it can be saved; numberEdited()
// and btSaveClick() both rely on that. Blank is accepted, as it is stored as NULL.
QString TFormZT_Option::badNumber(const QString &name) const
{
    const QString text = static_cast<QLineEdit *>(editor(name))->text().trimmed();
    if (text.isEmpty())
        return {};
    const core::NumberCheck check = core::checkNumberText(text, kAmountPlaces);
    // A very long row of digits can pass the check of its characters and still overflow to
    // infinity. That is reported as an integer part that does not fit.
    double v = 0;
    if (check == core::NumberCheck::Good && !std::isfinite(v = QLocale::c().toDouble(text)))
        return core::numberCheckText(core::NumberCheck::IntegerPart, m_captions.value(name.toUpper()), text);
    return core::numberCheckText(check, m_captions.value(name.toUpper()), text);
}

// Checks an amount when its field is left. A good text becomes the new fallback in m_goodNumbers;
// a bad one is reported and replaced by the last good one.
void TFormZT_Option::numberEdited(const QString &name)
{
    auto *edit = static_cast<QLineEdit *>(editor(name));
    if (!edit->isModified())
        return;
    // Cleared before the message appears, because the message takes the focus and the field may
    // report editingFinished once more; the test above then ends that call.
    edit->setModified(false);
    const QString problem = badNumber(name);
    if (problem.isEmpty()) {
        m_goodNumbers.insert(name.toUpper(), edit->text().trimmed());
        return;
    }
    ui::showWarning(this, problem);
    // The field goes back to what it held.
    edit->setText(m_goodNumbers.value(name.toUpper()));
}

// Runs on each change of font, size or colour and at the end of load(). The look is set twice, as
// font and palette and as a style sheet, and both must be built from the same values.
void TFormZT_Option::showAdvertising()
{
    auto *word = static_cast<QLineEdit *>(editor(QStringLiteral("Adv_Word")));
    QFont f(static_cast<QFontComboBox *>(editor(QStringLiteral("Adv_FontName")))->currentFont());
    const int size = static_cast<QSpinBox *>(editor(QStringLiteral("Adv_FontSize")))->value();
    // A size of 0, as when none is stored, is not a usable point size; the font then keeps the
    // size it has in the font box.
    if (size > 0)
        f.setPointSize(size);
    word->setFont(f);
    QPalette pal = word->palette();
    // An unreadable colour name gives an invalid colour: the text then takes the dialog's own text
    // colour and the style sheet gets no colour part. For "clRed" that part is "color:#ff0000;".
    const QColor colour = zt::colourFromName(static_cast<QComboBox *>(editor(QStringLiteral("Adv_FontColor")))->currentText());
    pal.setColor(QPalette::Text, colour.isValid() ? colour : palette().color(QPalette::Text));
    word->setPalette(pal);
    // The skin's style sheet would win over the font and colour set above.
    word->setStyleSheet(QStringLiteral("QLineEdit{font-family:'%1';font-size:%2pt;%3}")
                            .arg(f.family())
                            .arg(f.pointSize())
                            .arg(colour.isValid() ? QStringLiteral("color:%1;").arg(colour.name()) : QString()));
}

// Adds and deletes period rows from the keyboard. A key handled here returns true and does not
// reach the table; the others go on as usual, so Down still moves between rows above the last.
bool TFormZT_Option::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_periods && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Holds for an empty table too: the current row is -1 and the row count minus 1 is -1, so
        // Down creates the first row. Insert works from any row, but also appends at the end.
        const bool lastRow = m_periods->currentRow() == m_periods->rowCount() - 1;
        if (k->key() == Qt::Key_Insert || (k->key() == Qt::Key_Down && lastRow && k->modifiers() == Qt::NoModifier)) {
            addPeriod();
            return true;
        }
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
            deletePeriod(m_periods->currentRow());
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Checks the decimal places just typed: blank is allowed and is saved as NULL, otherwise a whole
// number from 0 to 4 is required. A good value stays in its cell until the save finds it by
// comparison.
void TFormZT_Option::decimalEdited(int row)
{
    QTableWidgetItem *it = m_decimals->item(row, 1);
    const QString typed = it->text().trimmed();
    if (typed.isEmpty())
        return;
    bool ok = false;
    const int n = typed.toInt(&ok);
    QString problem;
    if (!ok)
        problem = QStringLiteral("[%1]的值[%2]不是合法的整数！").arg(QStringLiteral("保留小数位位数"), typed);
    else if (n < 0 || n > 4)
        problem = QStringLiteral("[%1]的值[%2]超出允许范围[0 - 4]！").arg(QStringLiteral("保留小数位位数"), typed);
    if (problem.isEmpty())
        return;
    ui::showWarning(this, problem);
    // The value stays as it was.
    m_loading = true;
    const QVariant old = m_decimalStored.value(row);
    // Goes back to the value last loaded or saved: with 2 stored, typing 5 brings the 2 back.
    // setText() raises itemChanged, so m_loading has to be set around it.
    it->setText(old.isNull() ? QString() : old.toString());
    m_loading = false;
}

// Runs in a fixed order: all checks first, then the ini file, then the database in one
// transaction, and last the remembered values. Returns false after a message when a value does not
// fit or the database fails; the dialog stays open in either case.
bool TFormZT_Option::btSaveClick()
{
    TFormDM &dm = DM();
    // Numbers that do not fit stop the save before anything is written.
    for (auto it = m_kinds.begin(); it != m_kinds.end(); ++it) {
        if (it.value() != Number)
            continue;
        const QString problem = badNumber(it.key());
        if (!problem.isEmpty()) {
            ui::showWarning(this, problem);
            editor(it.key())->setFocus();
            return false;
        }
    }
    // Only the columns changed here, so that two back offices saving
    // different options keep both; each held to what its column takes.
    QStringList sets;
    QVariantList params;
    // Collects the value of every column, changed or not, to replace m_stored once the database
    // has accepted the save.
    QHash<QString, QVariant> now;
    for (auto it = m_stored.begin(); it != m_stored.end(); ++it) {
        QVariant v = value(it.key());
        now.insert(it.key(), v);
        // Compared as text, because a value may come back with another type. An amount of 12.5
        // retyped as "12.50" is parsed to the same number and so is not written.
        if (v.toString() == it.value().toString())
            continue;
        if (const db::ColumnSpec *spec = dm.MainConnection.columnSpec(QStringLiteral("GG_XTBL"), it.key())) {
            QVariant stored;
            const db::Misfit m = db::fitValue(*spec, v, stored);
            // Returning here still leaves both stores untouched, since the ini file is written
            // further down.
            if (m != db::Misfit::None) {
                ui::showWarning(this, db::misfitText(m, *spec, 0, it.key(), v));
                return false;
            }
            v = stored;
        }
        // Names and values are appended in step: the n-th "=?" takes the n-th entry of params.
        sets << dm.MainConnection.dialect().quoteIdent(it.key()) + QStringLiteral("=?");
        params << v;
    }
    ini::IniFile &ini = *dm.DefaultIni;
    // This computer's keys are written even when the database part fails.
    for (auto it = m_editors.begin(); it != m_editors.end(); ++it) {
        const QString name = it.value()->objectName();
        if (!isIniKey(name))
            continue;
        const QString section = name.section(QLatin1Char('/'), 0, 0), key = name.section(QLatin1Char('/'), 1);
        const QVariant v = value(name);
        // Each kind is written in the form load() reads it back: flags as bool, Index as integer,
        // the rest as text.
        switch (m_kinds.value(it.key())) {
        case Flag:
            ini.writeBool(section, key, v.toBool());
            break;
        case Index:
            ini.writeInteger(section, key, v.toInt());
            break;
        default:
            ini.writeString(section, key, v.toString());
        }
    }
    // The shared settings are rebuilt from the file just written, so the running program works
    // with the new values without a restart.
    dm.Machine = core::MachineSettings::load(ini);

    // Holds the changed rows alone, each with its new value. A cleared cell gives an empty
    // QVariant, so clearing a stored number counts as a change.
    QList<std::pair<int, QVariant>> decimals;
    for (int r = 0; r < m_decimals->rowCount(); ++r) {
        const QString t = m_decimals->item(r, 1)->text().trimmed();
        const QVariant v = t.isEmpty() ? QVariant() : QVariant(t.toInt());
        if (v != m_decimalStored.value(r))
            decimals.append({r, v});
    }
    QList<int> roles;
    for (int r = 0; r < m_roles->rowCount(); ++r)
        if (m_roles->item(r, 1)->text().trimmed() != m_roleStored.value(r))
            roles << r;
    // A cell still being edited is taken first.
    m_periods->setCurrentIndex(QModelIndex());
    try {
        // Periods, options, decimal places and account codes are saved together or not at all. An
        // error in any statement leaves through the catch below, before the remembered values are
        // updated, so the next save finds the same changes again.
        db::runInTransaction(dm.MainConnection, [&] {
            if (m_periodsChanged) {
                // XH is the key and every row is renumbered to its place:
                // the rows are written anew.
                db::Connection &c = dm.MainConnection;
                c.exec(QStringLiteral("delete from GG_CXSD"));
                for (int r = 0; r < m_periods->rowCount(); ++r) {
                    // Read under EditRole to get the number itself and not the two-place text on
                    // display; it is then rounded to what the ZK column holds.
                    const QVariant zk = m_periods->item(r, PeriodZK)->data(Qt::EditRole);
                    c.exec(QStringLiteral("insert into GG_CXSD(XH,QSSJ,JZSJ,ZK,QY_FLAG) values(?,?,?,?,?)"),
                           {r + 1, m_periods->item(r, PeriodFrom)->data(Qt::EditRole),
                            m_periods->item(r, PeriodTo)->data(Qt::EditRole),
                            c.roundToColumn(QStringLiteral("GG_CXSD"), QStringLiteral("ZK"), zk.toDouble()),
                            m_periods->item(r, PeriodOn)->checkState() == Qt::Checked ? QStringLiteral("T")
                                                                                      : QStringLiteral("F")});
                }
            }
            // No where clause, as the table is treated as a single row throughout. Without a
            // changed column the statement is left out, since an empty set list would not be valid
            // SQL.
            if (!sets.isEmpty())
                dm.MainConnection.exec(QStringLiteral("update GG_XTBL set ") + sets.join(QLatin1Char(',')), params);
            // A cleared value is bound as a null of type int, so the parameter keeps the column's
            // type where a bare QVariant would have none.
            for (const auto &[r, v] : decimals)
                dm.MainConnection.exec(QStringLiteral("update GG_TB_XS set XSW=? where XH=?"),
                                       {v.isNull() ? QVariant(QMetaType(QMetaType::Int)) : v,
                                        m_decimals->item(r, 0)->data(Qt::UserRole)});
            for (int r : roles)
                dm.MainConnection.exec(QStringLiteral("update GG_KM set KMBM=? where ID=?"),
                                       {m_roles->item(r, 1)->text().trimmed(), m_roles->item(r, 0)->data(Qt::UserRole)});
        });
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("保存"), e.message());
        return false;
    }
    // Reached only after the transaction went through. From here on the saved values are the ones
    // to compare with, so pressing save again writes no database value that has not changed since.
    m_stored = now;
    m_periodsChanged = false;
    renumberPeriods();
    for (const auto &[r, v] : decimals)
        m_decimalStored.insert(r, v);
    for (int r : roles)
        m_roleStored.insert(r, m_roles->item(r, 1)->text().trimmed());
    ui::showInfo(this, QStringLiteral("保存成功！"));
    return true;
}

// Return and Enter move to the next field, as Tab does, and do not reach QDialog, where they would
// press a default button. Other keys, such as Escape to close, keep their usual effect.
void TFormZT_Option::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}
