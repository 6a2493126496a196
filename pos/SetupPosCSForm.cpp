/*
 * Builds the counter's settings dialog, fills it from the shared Machine record, the BM_JSFS table
 * and the [POS] section, and writes it back on request. The constructor creates the controls,
 * connects the signals and only then calls FormCreate, which puts the stored values in. Saving
 * works on a copy of Machine that goes to DefaultIni; the drawer test puts the shown values into
 * the live Machine instead. Either way, leaving through done() runs FormClose, whose LoadOptions
 * call brings Machine back in line with the file.
 */
#include "SetupPosCSForm.h"

#include "core/DMForm.h"
#include "platform/devices/CardReaders.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace pos {

// The position decides the checkbox: entry 0 belongs to CheckBox1 and entry 3, LJ, to CheckBox4.
// The constructor, FormCreate and BitBtn1Click loop over a fixed 5 entries, so a new option needs
// those loops and optionBox changed with it.
const std::vector<CounterOption> &counterOptions()
{
    static const std::vector<CounterOption> o = {
        {"DH", "自动新增单号", true},   {"QX", "自动弹出钱箱", false}, {"DY", "自动打印小票", false},
        {"LJ", "相同商品自动累加", false}, {"BX", "营业员必选", false},
    };
    return o;
}

// The whole text, number and colon included, is what the box shows and what is saved as
// DrawerCode, so changing an entry here leaves codes already stored in a settings file as they
// were.
const QStringList &drawerKickCodes()
{
    static const QStringList k = {
        QStringLiteral("01:chr(27)+'p'+chr(7)"),
        QStringLiteral("02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)"),
        QStringLiteral("03:Chr(27)+'p'+Chr(0)+Chr(5)+Chr(255)"),
        QStringLiteral("04:Chr(27)+'p'+Chr(0)+Chr(50)+Chr(200)"),
        QStringLiteral("05:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(255)"),
        QStringLiteral("06:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(240)"),
        QStringLiteral("07:Chr(27)+'p'+Chr(0)+Chr(100)+Chr(150)"),
    };
    return k;
}

const QStringList &drawerPorts()
{
    static const QStringList p = [] {
        QStringList out{QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3")};
        for (int i = 1; i <= 6; ++i)
            out << QStringLiteral("COM%1").arg(i);
        out << QStringLiteral("USB1") << QStringLiteral("USB2") << QStringLiteral("USB3") << QStringLiteral("指令")
            << QStringLiteral("驱动");
        return out;
    }();
    return p;
}

QStringList installedInputMethods()
{
    QStringList out{QString()};
    const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforminputcontexts"));
    // The captured part is the name: libibusplatforminputcontextplugin.so gives ibus. The anchors
    // at both ends keep out files that merely contain the pattern.
    static const QRegularExpression name(QStringLiteral("^lib(\\w+?)platforminputcontextplugin\\.so$"));
    for (const QString &file : plugins.entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = name.match(file);
        if (m.hasMatch())
            out << m.captured(1);
    }
    return out;
}

} // namespace pos

namespace {

// An editable box can show a stored value that is not among its items, because setCurrentText then
// puts it into the edit field; a fixed box would ignore it. NoInsert keeps typed text out of the
// list, while currentText still returns it for saving.
QComboBox *choice(QWidget *parent, const char *name, const QStringList &items, bool editable = true)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setMinimumWidth(220);
    return c;
}

const QString kPublic = QStringLiteral("Public");
const QString kPos = QStringLiteral("POS");

} // namespace

TFormSetupPosCS::TFormSetupPosCS(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSetupPosCS"));
    setWindowTitle(QStringLiteral("参数配置"));
    auto *layout = new QVBoxLayout(this);

    auto *general = new QGroupBox(QStringLiteral("常规"), this);
    auto *gf = new QFormLayout(general);
    ComboBox_srf = choice(general, "ComboBox_srf", pos::installedInputMethods());
    gf->addRow(QStringLiteral("汉字输入法："), ComboBox_srf);
    auto *jsfsRow = new QHBoxLayout;
    // Not editable, since the settlement code is read from the selected item's data and typed text
    // would have none.
    DBLookupComboboxEh_JSFS = choice(general, "DBLookupComboboxEh_JSFS", {}, false);
    DBLookupComboboxEh_JSFS->setMaxVisibleItems(12);
    st_jsfsmc = new QLabel(general);
    st_jsfsmc->setObjectName(QStringLiteral("st_jsfsmc"));
    jsfsRow->addWidget(DBLookupComboboxEh_JSFS);
    jsfsRow->addWidget(st_jsfsmc, 1);
    gf->addRow(QStringLiteral("结算方式："), jsfsRow);
    layout->addWidget(general);

    auto *options = new QGroupBox(QStringLiteral("前台选项"), this);
    auto *of = new QGridLayout(options);
    // Pointers to the members, so that the loop can store each new checkbox in its own field.
    // Three go in a row: i = 3 lands in row 1, column 0.
    QCheckBox **boxes[5] = {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5};
    for (int i = 0; i < 5; ++i) {
        *boxes[i] = new QCheckBox(QString::fromUtf8(pos::counterOptions()[std::size_t(i)].caption), options);
        (*boxes[i])->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        of->addWidget(*boxes[i], i / 3, i % 3);
    }
    layout->addWidget(options);

    auto *drawer = new QGroupBox(QStringLiteral("钱箱配置"), this);
    auto *df = new QFormLayout(drawer);
    ComboBox_QX_FS = choice(drawer, "ComboBox_QX_FS", pos::drawerPorts());
    ComboBox_QX_BTL = choice(drawer, "ComboBox_QX_BTL", {QStringLiteral("1800"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200")});
    ComboBox_QX_KZF = choice(drawer, "ComboBox_QX_KZF", pos::drawerKickCodes());
    df->addRow(QStringLiteral("弹出方式(端口)："), ComboBox_QX_FS);
    df->addRow(QStringLiteral("波特率："), ComboBox_QX_BTL);
    df->addRow(QStringLiteral("控 制 符(指令)："), ComboBox_QX_KZF);
    layout->addWidget(drawer);

    auto *display = new QGroupBox(QStringLiteral("顾显配置"), this);
    auto *xf = new QFormLayout(display);
    ComboBox_GX_XH = choice(display, "ComboBox_GX_XH",
                            {QStringLiteral("HK-VC110"), QStringLiteral("VT-LED8CV"), QStringLiteral("DIY PD-LED8"), QStringLiteral("LANPOS IC-851")});
    QStringList com8;
    for (int i = 1; i <= 8; ++i)
        com8 << QStringLiteral("COM%1").arg(i);
    ComboBox_GX_DK = choice(display, "ComboBox_GX_DK", com8);
    xf->addRow(QStringLiteral("型号："), ComboBox_GX_XH);
    xf->addRow(QStringLiteral("端口："), ComboBox_GX_DK);
    layout->addWidget(display);

    auto *card = new QGroupBox(QStringLiteral("磁卡.IC卡读写器配置"), this);
    auto *cf = new QFormLayout(card);
    ComboBox_Card_XH = choice(card, "ComboBox_Card_XH", devices::cardReaderNames());
    ComboBox_Card_DK = choice(card, "ComboBox_Card_DK", devices::cardReaderPorts());
    cf->addRow(QStringLiteral("型号："), ComboBox_Card_XH);
    cf->addRow(QStringLiteral("端口："), ComboBox_Card_DK);
    layout->addWidget(card);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("保存[&O]"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn_Test = new QPushButton(QStringLiteral("测试钱箱"), this);
    BitBtn_Test->setObjectName(QStringLiteral("BitBtn_Test"));
    BitBtn2 = new QPushButton(QStringLiteral("退出[&E]"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {BitBtn1, BitBtn_Test, BitBtn2}) {
        // Without autoDefault no button takes Enter for the whole dialog; keyPressEvent decides
        // what Enter does.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormSetupPosCS::BitBtn1Click);
    connect(BitBtn_Test, &QPushButton::clicked, this, &TFormSetupPosCS::BitBtn_TestClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBLookupComboboxEh_JSFS, &QComboBox::currentIndexChanged, this,
            &TFormSetupPosCS::DBLookupComboboxEh_JSFSKeyValueChanged);

    // Last, because it fills controls that must exist by now, and selecting the settlement method
    // already reaches the slot connected above.
    FormCreate();
}

TFormSetupPosCS::~TFormSetupPosCS() = default;

QCheckBox *TFormSetupPosCS::optionBox(int i) const
{
    QCheckBox *const boxes[5] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5};
    return boxes[i];
}

void TFormSetupPosCS::FormCreate()
{
    TFormDM &dm = DM();
    const core::MachineSettings &m = dm.Machine;
    // A failed query is reported and leaves the box without its items; the rest of the dialog
    // still fills in. Each item shows code and name and carries both in its data: value(0) is the
    // code to compare and save, value(1) the name for st_jsfsmc.
    try {
        db::Rows r = dm.MainConnection.query(QStringLiteral("select BM,MC from BM_JSFS where QY_FLAG='T' order by BM"));
        while (r.next())
            DBLookupComboboxEh_JSFS->addItem(r.text(QStringLiteral("BM")) + QLatin1Char(' ') + r.text(QStringLiteral("MC")),
                                             QStringList{r.text(QStringLiteral("BM")), r.text(QStringLiteral("MC"))});
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("打开结算方式"), e.message());
    }
    // Qt selects the first item added to an empty box by itself. Resetting to -1 makes an unknown
    // stored code show as no choice instead of as the first method.
    DBLookupComboboxEh_JSFS->setCurrentIndex(-1);
    for (int i = 0; i < DBLookupComboboxEh_JSFS->count(); ++i)
        if (DBLookupComboboxEh_JSFS->itemData(i).toStringList().value(0) == m.DefaultSettlementMethod)
            DBLookupComboboxEh_JSFS->setCurrentIndex(i);
    // Called directly as well, since currentIndexChanged stays silent when the index did not
    // change, as with an empty table.
    DBLookupComboboxEh_JSFSKeyValueChanged();
    const std::pair<QComboBox *, QString> shown[] = {
        {ComboBox_srf, m.InputMethodName}, {ComboBox_QX_FS, m.DrawerPort},     {ComboBox_QX_BTL, m.DrawerBaud},
        {ComboBox_QX_KZF, m.DrawerCode},   {ComboBox_GX_XH, m.DisplayModel},   {ComboBox_GX_DK, m.DisplayPort},
        {ComboBox_Card_XH, m.CardReaderModel}, {ComboBox_Card_DK, m.CardReaderPort}};
    for (const auto &[box, value] : shown)
        box->setCurrentText(value);
    for (int i = 0; i < 5; ++i) {
        const pos::CounterOption &o = pos::counterOptions()[std::size_t(i)];
        // A key not in the file takes the option's default, so without a [POS] section DH is
        // ticked and the other four are not.
        optionBox(i)->setChecked(dm.DefaultIni->readBool(kPos, QString::fromLatin1(o.key), o.def));
    }
}

void TFormSetupPosCS::DBLookupComboboxEh_JSFSKeyValueChanged()
{
    st_jsfsmc->setText(DBLookupComboboxEh_JSFS->currentData().toStringList().value(1));
}

void TFormSetupPosCS::BitBtn1Click()
{
    TFormDM &dm = DM();
    // A copy, so settings this dialog does not show keep their values in the save, and the live
    // Machine is left alone until closing reloads it.
    core::MachineSettings m = dm.Machine;
    m.InputMethodName = ComboBox_srf->currentText();
    m.DefaultSettlementMethod = DBLookupComboboxEh_JSFS->currentData().toStringList().value(0);
    m.DrawerPort = ComboBox_QX_FS->currentText();
    m.DrawerBaud = ComboBox_QX_BTL->currentText();
    m.DrawerCode = ComboBox_QX_KZF->currentText();
    m.DisplayModel = ComboBox_GX_XH->currentText();
    m.DisplayPort = ComboBox_GX_DK->currentText();
    m.CardReaderModel = ComboBox_Card_XH->currentText();
    m.CardReaderPort = ComboBox_Card_DK->currentText();
    try {
        m.save(*dm.DefaultIni);
        for (int i = 0; i < 5; ++i)
            dm.DefaultIni->writeBool(kPos, QString::fromLatin1(pos::counterOptions()[std::size_t(i)].key),
                                     optionBox(i)->isChecked());
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("保存"), QString::fromLocal8Bit(e.what()));
        return;
    }
    ui::dialogs().message(this, ui::Message{QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Icon::Information,
                                            ui::Buttons::Ok, ui::Button::Ok});
}

void TFormSetupPosCS::BitBtn_TestClick()
{
    TFormDM &dm = DM();
    // Tried, not written: closing reloads the file.
    dm.Machine.DrawerPort = ComboBox_QX_FS->currentText();
    dm.Machine.DrawerCode = ComboBox_QX_KZF->currentText();
    dm.Machine.DrawerBaud = ComboBox_QX_BTL->currentText();
    dm.OpenCashDrawer(this);
}

void TFormSetupPosCS::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter presses the focused button; anywhere else it moves on to the next control, like
        // Tab. Returning here keeps QDialog from handling the key too.
        if (auto *b = qobject_cast<QPushButton *>(focusWidget()))
            b->click();
        else
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// QDialog's accept and reject both end in done, which makes it the one place to hook the reload.
void TFormSetupPosCS::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFormSetupPosCS::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // After a save this takes the written values into Machine; without one it replaces a port or
    // code that was only tried.
    DM().LoadOptions();
}
