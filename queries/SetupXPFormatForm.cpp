/*
 * Edits a receipt format kept in an ini file: the port, blank lines and paper cut in section
 * Public, and three text areas in sections of their own. load() fills the widgets when the dialog
 * is built, and btSaveClick writes them back, so the keys of the two must match. Each text line is
 * one numbered ini entry, converted by ReceiptFormatLine on reading and ReceiptFormatValue on
 * writing. Saving leaves the dialog open.
 */
#include "SetupXPFormatForm.h"

#include "core/ReceiptPrint.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Ties a text area to its ini section and to the prefix of its line keys. The lines are numbered
// from 0, so a title of two lines is Count=2, T0 and T1 in section Title.
struct Area {
    const char *section;
    const char *prefix;
};
constexpr Area kTitle{"Title", "T"}, kData{"Data", "D"}, kFooter{"Footer", "F"};

// Help shown beside the editor. It is plain text for the user; the names listed here are not read
// by this dialog, so changing them changes no printing.
const char *kHelp =
    "小票打印格式分为三个区：表头区、表体区和表尾区。表头区和表尾区各打印一次，"
    "表体区按单据的每一行商品各打印一次。\n"
    "普通小票打印机每行打印32个字符。\n"
    "变量写在方括号中，逗号后的数字为长度（按字符计，数字和字母算一个，汉字算两个），"
    "不足的以空格补齐，例如 [DJ,10]、[SPMC,10]。\n"
    "USB口或其他计算机上的打印机需选择端口“驱动”并安装驱动程序；本机LPT口上的打印机只需选择该端口。\n\n"
    "打印项目及变量：\n"
    "单据号码 id　日期 rq　时间 now　机器号 jqh　操作员 czybm czymc　经办人 jbrbm jbrmc\n"
    "客户 dwbm dwmc　仓库 ckmc　结算方式 jsfs\n"
    "商品编码 spbm　品名 spmc　单位 jldw　属性 sx01 sx02　数量 sl　原价 price　单价 dj\n"
    "折扣 zk　金额 je　合计 hj　折扣额 zke\n"
    "总金额 zje　总合计 zhj　特价额 tje　应结算 yjs　现结算 xjs　未结算 wjs　整单折扣 zzk　折扣加特价 zk_add_tj\n"
    "收款 sk　找零 zl　本次积分 bcjf　累计积分 ljjf　剩余积分 syjf\n"
    "总欠帐 qz_all　前单欠帐 qz_prior　客户类别 dwlb　会员级别 hyjb　会员卡号 hykh\n"
    "货位编号 hwbh　当前库存数量 kcsl\n"
    "交接班：交班人 jbr　接班人 gbr　初始金额 csje　开单数量 kdsl　退单数量 tdsl　充值单数量 czsl\n"
    "本班收款 bbsk　本班退款 bbtk　本班充值 bbcz　钱箱金额 qxje　营业金额 yyje　钱箱余额 bbye\n"
    "yjs_jb ejs_jb wjs_jb tje_jb zzk_jb　结算方式 jsfs_jb　金额 jsje_jb";

QPlainTextEdit *area(QWidget *parent, const QString &name, const QString &hint)
{
    auto *e = new QPlainTextEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setToolTip(hint);
    // Without wrapping, one line on screen is one receipt line; a wrapped long line would look
    // like two.
    e->setLineWrapMode(QPlainTextEdit::NoWrap);
    return e;
}

} // namespace

TFormSetupXPFormat::TFormSetupXPFormat(QWidget *owner, const QString &fileName)
    : QDialog(owner), m_ini(std::make_unique<ini::IniFile>(fileName))
{
    setObjectName(QStringLiteral("TFormSetupXPFormat"));
    setWindowTitle(QStringLiteral("小票打印格式设计") + QStringLiteral(" - ") + fileName);
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("cbPort"));
    // Editable, so a port outside the four offered can be typed, and a stored one that is not
    // among them still shows.
    m_port->setEditable(true);
    m_port->addItems({QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"), QStringLiteral("驱动")});
    m_before = new QLineEdit(this);
    m_before->setObjectName(QStringLiteral("edKH_BT"));
    m_after = new QLineEdit(this);
    m_after->setObjectName(QStringLiteral("edKH_BW"));
    m_cut = new QCheckBox(QStringLiteral("自动切纸"), this);
    m_cut->setObjectName(QStringLiteral("cbQZ_Auto"));
    m_title = area(this, QStringLiteral("mmTitle"), QStringLiteral("表头区"));
    m_data = area(this, QStringLiteral("mmData"), QStringLiteral("表体区"));
    m_footer = area(this, QStringLiteral("mmFooter"), QStringLiteral("表尾区"));
    auto *help = new QTextBrowser(this);
    help->setObjectName(QStringLiteral("mmHelp"));
    help->setPlainText(QString::fromUtf8(kHelp));

    auto *top = new QFormLayout;
    top->addRow(QStringLiteral("打印机端口："), m_port);
    top->addRow(QStringLiteral("表头空行："), m_before);
    top->addRow(QStringLiteral("表尾空行："), m_after);
    top->addRow(QString(), m_cut);
    auto *save = new QPushButton(QStringLiteral("保存[&S]"), this);
    save->setObjectName(QStringLiteral("btSave"));
    auto *exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("btExit"));
    connect(save, &QPushButton::clicked, this, &TFormSetupXPFormat::btSaveClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    auto *left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(m_title, 1);
    left->addWidget(m_data, 1);
    left->addWidget(m_footer, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(exit);
    left->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addWidget(help, 2);
    resize(900, 640);
    // Has to come after the widgets are created, because load() writes into them.
    load();
}

TFormSetupXPFormat::~TFormSetupXPFormat() = default;

// Missing keys fall back to LPT1, no blank lines and no automatic cut, so a new or empty file
// opens as a usable blank format.
void TFormSetupXPFormat::load()
{
    const QString pub = QStringLiteral("Public");
    m_port->setCurrentText(m_ini->readString(pub, QStringLiteral("XPPort"), QStringLiteral("LPT1")));
    m_before->setText(m_ini->readString(pub, QStringLiteral("KH_BT"), QStringLiteral("0")));
    m_after->setText(m_ini->readString(pub, QStringLiteral("KH_BW"), QStringLiteral("0")));
    m_cut->setChecked(m_ini->readBool(pub, QStringLiteral("QZ_Auto"), false));
    const auto fill = [&](QPlainTextEdit *e, const Area &a) {
        const QString section = QLatin1String(a.section);
        QStringList lines;
        // Count decides how many lines are read: with Count=3 the data area takes D0 to D2 and
        // ignores a D3. Without Count the area is empty.
        const int count = m_ini->readInteger(section, QStringLiteral("Count"), 0);
        for (int i = 0; i < count; ++i)
            lines << core::ReceiptFormatLine(*m_ini, section, QLatin1String(a.prefix) + QString::number(i));
        e->setPlainText(lines.join(QLatin1Char('\n')));
    };
    fill(m_title, kTitle);
    fill(m_data, kData);
    fill(m_footer, kFooter);
}

// Splits an area's text into the lines to store. "A\nB\n" gives A and B, while "A\n\n" gives A and
// one empty line, so a wanted blank line at the end survives.
QStringList TFormSetupXPFormat::areaLines(const QString &text)
{
    // Splitting an empty text would give one empty line and a Count of 1; an empty area must store
    // 0.
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // A last line break ends the last line; it starts no empty one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TFormSetupXPFormat::btSaveClick()
{
    try {
        const QString pub = QStringLiteral("Public");
        // The whole section is rewritten, so a key of Public that is not written below is lost on
        // saving. A new setting there needs a line both here and in load().
        m_ini->eraseSection(pub);
        m_ini->writeString(pub, QStringLiteral("XPPort"), m_port->currentText());
        m_ini->writeString(pub, QStringLiteral("KH_BT"), m_before->text());
        m_ini->writeString(pub, QStringLiteral("KH_BW"), m_after->text());
        m_ini->writeBool(pub, QStringLiteral("QZ_Auto"), m_cut->isChecked());
        const auto store = [&](QPlainTextEdit *e, const Area &a) {
            const QString section = QLatin1String(a.section);
            const QStringList lines = areaLines(e->toPlainText());
            // Erasing first removes lines left from a longer text: going from five title lines to
            // three would otherwise leave T3 and T4 in the file.
            m_ini->eraseSection(section);
            m_ini->writeInteger(section, QStringLiteral("Count"), int(lines.size()));
            for (int i = 0; i < lines.size(); ++i)
                m_ini->writeString(section, QLatin1String(a.prefix) + QString::number(i), core::ReceiptFormatValue(lines.at(i)));
        };
        store(m_title, kTitle);
        store(m_data, kData);
        store(m_footer, kFooter);
    } catch (const std::exception &e) {
        // On failure the dialog stays open with the text still in it, so the user can try again.
        ui::showFailure(this, QStringLiteral("保存"), QString::fromUtf8(e.what()));
        return;
    }
    ui::showInfo(this, QStringLiteral("保存成功！"));
}
