/*
 * Shows the GG_KEY_HOT rows of a chosen scope in a grid and lets the user change their key
 * combinations. The constructor fills the scope list and the key names, then LoadScope reads the
 * rows. A grid edit reaches recompute through the model's onEdited, which brings the derived
 * MOD_VALUE and KEY_LIST up to date. Edits stay in m_rows until btSaveClick applies them, and
 * reject asks before they are lost. Printing and export take their data from the same model as the
 * grid.
 */
#include "HotKeyDefForm.h"

#include "DMForm.h"
#include "HotKeys.h"
#include "platform/db/Dataset.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Transaction.h"
#include "platform/report/ModelSource.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The main key column: a drop-down of the key names, storing the code.
class KeyDelegate : public QStyledItemDelegate {
public:
    KeyDelegate(const QList<QPair<int, QString>> &keys, QObject *parent) : QStyledItemDelegate(parent), m_keys(keys) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *c = new QComboBox(parent);
        // The blank first entry carries no code, so choosing it clears the key.
        c->addItem(QString(), QVariant());
        for (const auto &k : m_keys)
            c->addItem(k.second, k.first);
        return c;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *c = static_cast<QComboBox *>(editor);
        // A code that is not in the list selects the blank entry at index 0, as a missing one
        // does.
        const int at = c->findData(index.data(Qt::EditRole));
        c->setCurrentIndex(at < 0 ? 0 : at);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentData(), Qt::EditRole);
    }

private:
    QList<QPair<int, QString>> m_keys;
};


} // namespace

TFormHotKeyDef::TFormHotKeyDef(const QString &windowKey, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormHotKeyDef"));
    setWindowTitle(QStringLiteral("热键(快捷键)定义"));
    resize(760, 520);
    db::Connection &c = DM().MainConnection;
    m_rows = std::make_unique<db::Dataset>(c, QStringLiteral("GG_KEY_HOT"), QStringList{QStringLiteral("XH")});

    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("适用范围："), this));
    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("ComboBox_Range"));
    top->addWidget(m_scope, 1);
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        top->addWidget(b);
        return b;
    };
    connect(button("btSave", QStringLiteral("保存[&S]")), &QPushButton::clicked, this, &TFormHotKeyDef::btSaveClick);
    connect(button("btPrint", QStringLiteral("打印[&P]")), &QPushButton::clicked, this, &TFormHotKeyDef::btPrintClick);
    connect(button("btExport", QStringLiteral("导出[&O]")), &QPushButton::clicked, this, &TFormHotKeyDef::btExportClick);
    connect(button("btExit", QStringLiteral("退出[&E]")), &QPushButton::clicked, this, &TFormHotKeyDef::reject);
    lay->addLayout(top);

    struct Scope {
        int id;
        QString code, caption;
    };
    // These entries are not read from GG_PZ; their ids only place them among its rows in the sort
    // below.
    std::vector<Scope> scopes = {{0, QStringLiteral("%"), QStringLiteral("全部")},
                                 {2, QStringLiteral("QCKCD"), QStringLiteral("期初库存单")},
                                 {3, QStringLiteral("QCWLD"), QStringLiteral("期初往来单")},
                                 {4, QStringLiteral("QCKMD"), QStringLiteral("期初科目单")}};
    // A failed read is reported and the window still opens, with whatever scopes and keys were
    // read up to then.
    try {
        db::Rows r = c.query(QStringLiteral("select ID,ShortName,FullName,Attribute from GG_PZ where ID<80"));
        while (r.next())
            scopes.push_back({r.value(0).toInt(), r.value(1).toString(), r.value(2).toString() + r.value(3).toString()});
        db::Rows k = c.query(QStringLiteral("select KEY_VALUE,KEY_NAME from GG_KEY_LIST order by XH"));
        while (k.next())
            m_keys.append({k.value(0).toInt(), k.value(1).toString()});
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取"), e.message());
    }
    // The sort is stable, so where ids are equal a built-in entry stays ahead of one from GG_PZ.
    std::stable_sort(scopes.begin(), scopes.end(), [](const Scope &a, const Scope &b) { return a.id < b.id; });
    for (Scope &s : scopes) {
        // Opened for CLD_POS, the window turns the CLD entry into CLD_POS in code and caption.
        // That lets the search for windowKey below find it and makes LoadScope filter by the new
        // code.
        if (windowKey == QLatin1String("CLD_POS") && s.code == QLatin1String("CLD"))
            s.code = s.caption = QStringLiteral("CLD_POS");
        m_scope->addItem(s.caption, s.code);
    }

    m_model = new db::DatasetModel(*m_rows, this);
    // Affects the display only: the cell shows the key's name while the dataset keeps its code.
    auto keyText = [this](const QVariant &v) { return v.isNull() ? QString() : keyName(v.toInt()); };
    m_model->setColumns({{QStringLiteral("XH"), QStringLiteral("序号"), true},
                         {QStringLiteral("ITEM"), QStringLiteral("命令"), true},
                         {QStringLiteral("CTRL"), QStringLiteral("Ctrl"), false, true},
                         {QStringLiteral("ALT"), QStringLiteral("Alt"), false, true},
                         {QStringLiteral("SHIFT"), QStringLiteral("Shift"), false, true},
                         {QStringLiteral("KEY_VALUE"), QStringLiteral("其它"), false, false, {}, {}, keyText},
                         {QStringLiteral("KEY_LIST"), QStringLiteral("热键"), true}});
    m_model->onEdited = [this](int row, const QString &) { recompute(row); };
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_model);
    // Column 5 is KEY_VALUE in the setColumns list, counted from 0, and column 1 below is ITEM;
    // both numbers must follow any change in that list. The delegate copies m_keys, so the keys
    // have to be read before this point.
    m_grid->setItemDelegateForColumn(5, new KeyDelegate(m_keys, m_grid));
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    lay->addWidget(m_grid, 1);

    // A window key without an entry of its own falls back to index 0.
    const int start = m_scope->findData(windowKey);
    m_scope->setCurrentIndex(start < 0 ? 0 : start);
    // Connected only after the start entry is set, so that choosing it does not load the rows a
    // second time beside the direct call below.
    connect(m_scope, &QComboBox::currentIndexChanged, this, &TFormHotKeyDef::LoadScope);
    LoadScope();
}

TFormHotKeyDef::~TFormHotKeyDef() = default;

// Gives an empty string for a code that is not in m_keys.
QString TFormHotKeyDef::keyName(int vk) const
{
    for (const auto &k : m_keys)
        if (k.first == vk)
            return k.second;
    return QString();
}

void TFormHotKeyDef::LoadScope()
{
    const QString scope = m_scope->currentData().toString();
    db::Connection &c = DM().MainConnection;
    try {
        // "%" loads the rows of every scope. Otherwise RANGE is searched for the code followed by
        // a comma, which marks where a code ends: "CLD," is not found in "CLD_POS,". The column
        // name is quoted because RANGE is a reserved word in some SQL dialects.
        if (scope == QLatin1String("%"))
            m_rows->load(QStringLiteral("select * from GG_KEY_HOT order by XH"));
        else
            m_rows->load(QStringLiteral("select * from GG_KEY_HOT where %1 order by XH")
                             .arg(c.dialect().likeClause(c.dialect().quoteIdent(QStringLiteral("RANGE")))),
                         {db::Dialect::containsPattern(scope + QLatin1Char(','))});
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取"), e.message());
    }
}

// Derives MOD_VALUE and KEY_LIST from the three modifier flags and the main key. Each is written
// only when it differs, so a pass that finds nothing new leaves the row untouched.
void TFormHotKeyDef::recompute(int row)
{
    auto flag = [&](const char *f) { return isTrueFlag(m_rows->value(row, QString::fromLatin1(f))); };
    const bool ctrl = flag("CTRL"), alt = flag("ALT"), shift = flag("SHIFT");
    const QVariant key = m_rows->value(row, QStringLiteral("KEY_VALUE"));
    // Each modifier has its own bit, so the sum is unique for every combination: Ctrl with Shift
    // gives 2 + 4 = 6, all three give 7.
    const int mod = (alt ? 1 : 0) + (ctrl ? 2 : 0) + (shift ? 4 : 0);
    if (m_rows->value(row, QStringLiteral("MOD_VALUE")).toInt() != mod)
        m_rows->setValue(row, QStringLiteral("MOD_VALUE"), mod);
    // Without a main key the text is empty even if modifiers are ticked, while MOD_VALUE still
    // holds them.
    const QString text = key.isNull() || key.toString().isEmpty() ? QString() : core::HotKeyText(ctrl, alt, shift, keyName(key.toInt()));
    if (m_rows->value(row, QStringLiteral("KEY_LIST")).toString() != text)
        m_rows->setValue(row, QStringLiteral("KEY_LIST"), text);
}

// Writes all four source fields before a single recompute, so the derived fields are never built
// from a half-changed combination. A virtualKey of 0 is stored as null, which leaves KEY_LIST
// empty.
void TFormHotKeyDef::setCombination(int row, bool ctrl, bool alt, bool shift, int virtualKey)
{
    auto t = [](bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); };
    m_rows->setValue(row, QStringLiteral("CTRL"), t(ctrl));
    m_rows->setValue(row, QStringLiteral("ALT"), t(alt));
    m_rows->setValue(row, QStringLiteral("SHIFT"), t(shift));
    m_rows->setValue(row, QStringLiteral("KEY_VALUE"), virtualKey ? QVariant(virtualKey) : QVariant());
    recompute(row);
}

void TFormHotKeyDef::btSaveClick()
{
    // The right is asked for at the first save and remembered while the window lives. A refusal is
    // not remembered, so the next click asks again.
    if (!m_rightChecked) {
        if (DM().LacksRight(this, QStringLiteral("SetupHotKey")))
            return;
        m_rightChecked = true;
    }
    try {
        // On failure the message is shown and the method returns before the success notice; the
        // window stays open for another attempt.
        m_rows->applyChanges();
    } catch (const db::DbError &e) {
        ui::dialogs().message(this, ui::Message{ui::failureText(QStringLiteral("保存"), e.message()), QStringLiteral("提示："),
                                                ui::Icon::Warning, ui::Buttons::Ok, ui::Button::Ok});
        return;
    }
    ui::showWarning(this, QStringLiteral("保存成功！"));
}

void TFormHotKeyDef::btPrintClick()
{
    DM().PrintDataSet(this, windowTitle(), {}, {}, 0, 1, false, 9, report::ModelSource(*m_model));
}

void TFormHotKeyDef::btExportClick()
{
    DM().ExportToExcel(this, report::ModelSource(*m_model), windowTitle(), QStringLiteral("黑体"), 18);
}

// The exit button, the Esc key and the window's close box all end up here, so this one question
// covers each way of leaving. Without unsaved changes the window closes at once.
void TFormHotKeyDef::reject()
{
    if (m_rows->hasChanges() && !ui::askYesNo(this, QStringLiteral("数据还没有保存，您确信要退出吗？"), false))
        return;
    QDialog::reject();
}
