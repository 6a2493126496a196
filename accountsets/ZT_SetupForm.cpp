/*
 * Maintains the registry of account sets and creates, connects, upgrades and compacts the database
 * behind the current row. The grid and the fields on the two kind tabs edit the same dataset in
 * m_registry; a row change runs showKindTab and loadFields, and field edits go back through
 * fieldEdited. DBType picks the visible tab, and that tab decides which kind of database an
 * operation works on. Database work goes through m_creator, which shares the main connection with
 * DM, so a connect must succeed before the maintenance commands run.
 */
#include "ZT_SetupForm.h"

#include "ZT_UpdateDBForm.h"

#include "core/DMForm.h"
#include "core/DynaseekHelper.h"
#include "core/LoginService.h"
#include "core/ServerName.h"
#include "core/UserManagerForm.h"
#include "platform/crypto/Secrets.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QHostInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Editors of the registry grid: the creation date as a date, the service
// line as a number from 1 to 5.
class RegistryDelegate : public QStyledItemDelegate {
public:
    RegistryDelegate(db::DatasetModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The editor is picked by field name, not by column position, so columns can be reordered
        // without touching this delegate.
        const QString field = m_model->column(index.column()).field;
        if (field == QLatin1String("RQ")) {
            auto *e = new QDateEdit(parent);
            e->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
            return e;
        }
        if (field == QLatin1String("LineNo") || field == QLatin1String("TimeOut")) {
            auto *e = new QSpinBox(parent);
            if (field == QLatin1String("LineNo"))
                e->setRange(1, 5);
            else
                e->setRange(0, 3600);
            return e;
        }
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        // Texts keep within their column's width.
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            if (field == QLatin1String("MC"))
                e->setMaxLength(30);
            else if (field == QLatin1String("Detail"))
                e->setMaxLength(100);
        }
        return w;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *d = qobject_cast<QDateEdit *>(editor)) {
            // A missing or unreadable date opens as today; the row takes that date only when the
            // editor commits.
            const QDateTime dt = db::toDateTime(index.data(Qt::EditRole));
            d->setDate(dt.isValid() ? dt.date() : QDate::currentDate());
            return;
        }
        if (auto *s = qobject_cast<QSpinBox *>(editor)) {
            // A null reads as 0, which the spin box raises to its minimum, so an empty LineNo
            // opens as 1.
            s->setValue(index.data(Qt::EditRole).toInt());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *d = qobject_cast<QDateEdit *>(editor)) {
            // The registry receives a date and time at the start of the chosen day, not a bare
            // date.
            model->setData(index, d->date().startOfDay(), Qt::EditRole);
            return;
        }
        if (auto *s = qobject_cast<QSpinBox *>(editor)) {
            model->setData(index, s->value(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    db::DatasetModel *m_model;
};

// The dynamic cast lets callers catch std::exception once and still show the database's own
// message; other exceptions give their what() text.
QString errorText(const std::exception &e)
{
    if (const auto *d = dynamic_cast<const db::DbError *>(&e))
        return d->message();
    return QString::fromStdString(e.what());
}

// Picks an IPv4 address of this computer by position, in the order the lookup returns them. With a
// single one, index 0 gives it and index 1 gives an empty text. The lookup blocks until it is
// answered.
QString hostAddress(int which)
{
    const QList<QHostAddress> all = QHostInfo::fromName(QHostInfo::localHostName()).addresses();
    QList<QHostAddress> v4;
    for (const QHostAddress &a : all)
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            v4 << a;
    return which < v4.size() ? v4.at(which).toString() : QString();
}

} // namespace

// The creator is built on the main and the registry connection. The registry is read before
// buildUi, which lays the grid model over its rows; a failed read is reported and the dialog is
// still built.
TFormZT_Setup::TFormZT_Setup(QWidget *parent)
    : QDialog(parent), m_registry(DM().ZTConnection), m_creator(DM().MainConnection, DM().ZTConnection, DM().programFolder())
{
    setObjectName(QStringLiteral("FormZT_Setup"));
    setWindowTitle(QStringLiteral("账套管理"));
    m_creator.setCmMax(DM().DefaultIni->readInteger(QStringLiteral("Public"), QStringLiteral("CM_MAX"), 0));
    // As the login does: the row's service line, then a dynamic name looked up.
    m_creator.setServerResolver([](QString &server, int lineNo) {
        DM().SetServiceLine(lineNo);
        return !DynaseekHelper::ResolveServerName(server);
    });
    try {
        m_registry.reload();
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("读取账套配置信息"), errorText(e));
    }
    buildUi();

    m_memo->setPlainText(QStringLiteral("计算机名：") + DM().Host.MachineName.left(15) + QLatin1Char('\n') + QStringLiteral("本  地IP：")
                         + hostAddress(0) + QLatin1Char('\n') + QStringLiteral("互联网IP：") + hostAddress(1));
    // setCurrentRow ignores an empty registry, so the two calls below are what set the tab and
    // disable the fields in that case.
    if (m_registry.rows().rowCount() > 0)
        setCurrentRow(0);
    showKindTab();
    loadFields();
}

TFormZT_Setup::~TFormZT_Setup() = default;

// Builds the widgets once; what depends on the current row is left to showKindTab and loadFields.
// The constructor must call it before it fills m_memo or selects a row.
void TFormZT_Setup::buildUi()
{
    resize(900, 560);
    auto *top = new QVBoxLayout(this);

    // Navigator.
    auto *nav = new QHBoxLayout;
    struct NavButton { const char *name; const char *text; const char *hint; };
    const NavButton navButtons[] = {
        {"btFirst", "|<", "首行"}, {"btPrior", "<", "上行"}, {"btNext", ">", "下行"},
        {"btLast", ">|", "尾行"}, {"btInsert", "+", "增加"}, {"btDelete", "-", "删除"},
    };
    // The object names given here are the keys by which the connects below find the buttons again,
    // so both places must change together.
    for (const NavButton &b : navButtons) {
        auto *pb = new QPushButton(QString::fromUtf8(b.text), this);
        pb->setObjectName(QString::fromLatin1(b.name));
        pb->setToolTip(QString::fromUtf8(b.hint));
        pb->setAutoDefault(false);
        pb->setMaximumWidth(48);
        nav->addWidget(pb);
    }
    nav->addStretch();
    top->addLayout(nav);
    connect(findChild<QPushButton *>(QStringLiteral("btFirst")), &QPushButton::clicked, this, [this] { setCurrentRow(0); });
    // Previous and next stop at the ends. With no rows, next and last work out to -1, which
    // setCurrentRow ignores.
    connect(findChild<QPushButton *>(QStringLiteral("btPrior")), &QPushButton::clicked, this,
            [this] { setCurrentRow(std::max(0, currentRow() - 1)); });
    connect(findChild<QPushButton *>(QStringLiteral("btNext")), &QPushButton::clicked, this,
            [this] { setCurrentRow(std::min(m_registry.rows().rowCount() - 1, currentRow() + 1)); });
    connect(findChild<QPushButton *>(QStringLiteral("btLast")), &QPushButton::clicked, this,
            [this] { setCurrentRow(m_registry.rows().rowCount() - 1); });
    connect(findChild<QPushButton *>(QStringLiteral("btInsert")), &QPushButton::clicked, this, &TFormZT_Setup::btInsertClick);
    connect(findChild<QPushButton *>(QStringLiteral("btDelete")), &QPushButton::clicked, this, &TFormZT_Setup::btDeleteClick);

    // Registry grid.
    m_model = new db::DatasetModel(m_registry.rows(), this);
    // A tick column maps two stored values to ticked and cleared. The two DBType columns use the
    // same field with the values swapped, so DBType 1 shows the PostgreSQL column ticked and the
    // SQLite column cleared, and one edit changes both. ZTType is ticked at 0, unlike Default,
    // which is ticked at 1.
    auto tick = [](const char *field, const char *title, QVariant on, QVariant off) {
        db::GridColumn c{QString::fromLatin1(field), QString::fromUtf8(title)};
        c.tick = true;
        c.tickedValue = on;
        c.clearedValue = off;
        return c;
    };
    db::GridColumn xh{QStringLiteral("XH"), QStringLiteral("序号"), true};
    db::GridColumn rq{QStringLiteral("RQ"), QStringLiteral("建账日期")};
    rq.format = [](const QVariant &v) {
        const QDateTime dt = db::toDateTime(v);
        return dt.isValid() ? dt.toString(QStringLiteral("yyyy/MM/dd")) : QString();
    };
    m_model->setColumns({
        xh,
        db::GridColumn{QStringLiteral("MC"), QStringLiteral("账套名称")},
        rq,
        tick("DBType", "数据库类型|单机(SQLite)", 0, 1),
        tick("DBType", "数据库类型|网络(PostgreSQL)", 1, 0),
        db::GridColumn{QStringLiteral("TimeOut"), QStringLiteral("链接超时(秒)")},
        db::GridColumn{QStringLiteral("LineNo"), QStringLiteral("解析线路")},
        tick("Default", "黙认账套", 1, 0),
        tick("ZTType", "总店账套", 0, 1),
        db::GridColumn{QStringLiteral("Detail"), QStringLiteral("说明")},
    });
    // The model reports an edited cell here and the registry handles it; a failure is shown
    // instead of leaving the handler. The tab is refreshed for DBType and MC because the first
    // selects it and the second is part of its title.
    m_model->onEdited = [this](int row, const QString &field) {
        runGuarded([&] { m_registry.edited(row, field); });
        if (field == QLatin1String("DBType") || field == QLatin1String("MC"))
            showKindTab();
    };
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_model);
    // The view does not take ownership of a delegate, so the grid is passed as its parent to have
    // it freed.
    m_grid->setItemDelegate(new RegistryDelegate(m_model, m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    top->addWidget(m_grid, 1);
    // Connected after setModel, since setting a model gives the view a new selection model and an
    // earlier connection would stay with the old one.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        showKindTab();
        loadFields();
    });

    // Kind tabs.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_tabFile = new QWidget;
    m_tabFile->setObjectName(QStringLiteral("TabSheet1"));
    {
        auto *g = new QGridLayout(m_tabFile);
        g->addWidget(new QLabel(QStringLiteral("数据库文件："), m_tabFile), 0, 0);
        m_dbName1 = new QLineEdit(m_tabFile);
        m_dbName1->setObjectName(QStringLiteral("DBEdit_DBName1"));
        g->addWidget(m_dbName1, 0, 1);
        auto *browse = new QPushButton(QStringLiteral("浏览..."), m_tabFile);
        browse->setObjectName(QStringLiteral("btBrowse"));
        browse->setAutoDefault(false);
        g->addWidget(browse, 0, 2);
        m_defaultPath = new QLabel(QStringLiteral("系统默认的数据库存放位置是 ") + QDir::toNativeSeparators(DM().programPath(QStringLiteral("DATA"))),
                                   m_tabFile);
        m_defaultPath->setObjectName(QStringLiteral("Label_DefaultPath"));
        g->addWidget(m_defaultPath, 1, 0, 1, 3);
        g->setRowStretch(2, 1);
        // editingFinished also comes when focus leaves an unchanged field; fieldEdited drops those
        // calls by comparing with the stored text.
        connect(m_dbName1, &QLineEdit::editingFinished, this, [this] { fieldEdited(QStringLiteral("DBName1"), m_dbName1->text()); });
        connect(browse, &QPushButton::clicked, this, [this] {
            const QString f = ui::dialogs().chooseFile(this, false, QStringLiteral("选择数据库"), DM().programPath(QStringLiteral("DATA")),
                                                       QStringLiteral("SQLite files (*.db)|*.db"), QString());
            // An empty name means the choice was cancelled. setText does not raise
            // editingFinished, so the chosen file has to be stored by an explicit call.
            if (!f.isEmpty()) {
                m_dbName1->setText(f);
                fieldEdited(QStringLiteral("DBName1"), f);
            }
        });
    }
    m_tabServer = new QWidget;
    m_tabServer->setObjectName(QStringLiteral("TabSheet2"));
    {
        auto *g = new QGridLayout(m_tabServer);
        // The edit is taken as a reference to the member pointer, so one call both creates the box
        // and sets the member that loadFields and done use later.
        auto field = [&](int row, const QString &caption, const char *name, QLineEdit *&edit) {
            g->addWidget(new QLabel(caption, m_tabServer), row, 0);
            edit = new QLineEdit(m_tabServer);
            edit->setObjectName(QString::fromLatin1(name));
            g->addWidget(edit, row, 1);
        };
        field(0, QStringLiteral("服务器："), "DBEdit_ServerName", m_serverName);
        g->addWidget(new QLabel(QStringLiteral("-> 请填服务器名称、IP或IP伺服器帐号"), m_tabServer), 0, 2);
        field(1, QStringLiteral("用户名："), "DBEdit_UserID", m_userId);
        field(2, QStringLiteral("密  码："), "DBEdit_UserPass", m_userPass);
        ui::maskPassword(m_userPass);
        // An empty box leaves the stored password; this clears it.
        m_clearPass = m_userPass->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
        m_clearPass->setObjectName(QStringLiteral("acClearUserPass"));
        m_clearPass->setToolTip(QStringLiteral("清除已保存的密码"));
        // loadFields afterwards removes the saved-password hint and hides this action, because
        // nothing is stored any more.
        connect(m_clearPass, &QAction::triggered, this, [this] {
            m_userPass->clear();
            fieldEdited(QStringLiteral("UserPass"), QString(QLatin1String("")));
            loadFields();
        });
        field(3, QStringLiteral("数据库："), "DBEdit_DBName2", m_dbName2);
        // Away from this machine the link is always encrypted; a LAN without
        // certificates may skip verifying the server's.
        g->addWidget(new QLabel(QStringLiteral("加密连接："), m_tabServer), 4, 0);
        m_sslMode = new QComboBox(m_tabServer);
        m_sslMode->setObjectName(QStringLiteral("ComboBox_SSLMode"));
        m_sslMode->addItem(core::serverTlsCaption(QString()) + QStringLiteral("(verify-full)"), QString());
        m_sslMode->addItem(core::serverTlsCaption(QLatin1String(core::RelaxedServerTls)) + QStringLiteral("(require)"),
                           QString::fromLatin1(core::RelaxedServerTls));
        g->addWidget(m_sslMode, 4, 1);
        g->addWidget(new QLabel(QStringLiteral("-> 本机以外的服务器只用加密连接"), m_tabServer), 4, 2);
        // activated is raised only by the user's choice, so the setCurrentIndex in loadFields does
        // not write the mode back. The item's data is stored, not its caption.
        connect(m_sslMode, &QComboBox::activated, this,
                [this](int i) { fieldEdited(QStringLiteral("SSLMode"), m_sslMode->itemData(i).toString()); });
        m_memo = new QPlainTextEdit(m_tabServer);
        m_memo->setObjectName(QStringLiteral("Memo1"));
        m_memo->setReadOnly(true);
        m_memo->setMaximumHeight(70);
        g->addWidget(m_memo, 5, 0, 1, 3);
        auto *users = new QPushButton(QStringLiteral("数据库登录用户维护"), m_tabServer);
        users->setObjectName(QStringLiteral("btUserManager"));
        g->addWidget(users, 6, 0, 1, 2);
        connect(users, &QPushButton::clicked, this, [this] { openUserManager(); });
        g->setRowStretch(7, 1);
        connect(m_serverName, &QLineEdit::editingFinished, this, [this] { fieldEdited(QStringLiteral("ServerName"), m_serverName->text()); });
        connect(m_userId, &QLineEdit::editingFinished, this, [this] { fieldEdited(QStringLiteral("UserID"), m_userId->text()); });
        connect(m_dbName2, &QLineEdit::editingFinished, this, [this] { fieldEdited(QStringLiteral("DBName2"), m_dbName2->text()); });
        connect(m_userPass, &QLineEdit::editingFinished, this, [this] {
            // A typed password replaces the stored one; the stored one is never shown.
            if (m_userPass->text().isEmpty())
                return;
            QString sealed;
            try {
                // Only the sealed form reaches the registry. If sealing fails, the typed text
                // stays in the box and the stored password is left as it was.
                sealed = crypto::sealSecret(m_userPass->text());
            } catch (const std::exception &e) {
                ui::showFailure(this, QStringLiteral("保存密码"), QString::fromStdString(e.what()));
                return;
            }
            m_userPass->clear();
            fieldEdited(QStringLiteral("UserPass"), sealed);
            // Reloading brings up the saved-password hint and the clear action for the password
            // just stored.
            loadFields();
        });
    }
    auto *howTo = new QWidget;
    howTo->setObjectName(QStringLiteral("TabSheet3"));
    {
        auto *v = new QVBoxLayout(howTo);
        auto *notes = new QPlainTextEdit(howTo);
        notes->setReadOnly(true);
        notes->setPlainText(QStringLiteral(
            "1. 点击上方导航条的加号(+)增加账套，减号(-)删除账套。\n"
            "2. 填写账套名称，勾选数据库类型，在对应的页面中配置数据库。\n"
            "3. 正式使用的账套请选择[创建正式数据库]；试用或练习请选择[创建演示数据库]。\n"
            "4. 单机使用建议选择单机(SQLite)数据库；多台电脑联网使用建议选择网络(PostgreSQL)数据库。"));
        v->addWidget(notes);
    }
    m_pages->addTab(m_tabFile, QStringLiteral("单机(SQLite)"));
    m_pages->addTab(m_tabServer, QStringLiteral("网络(PostgreSQL)"));
    m_pages->addTab(howTo, QStringLiteral("操作方法"));
    top->addWidget(m_pages);

    // Button row, placed on whichever kind tab is visible.
    m_buttonRow = new QWidget;
    {
        auto *h = new QHBoxLayout(m_buttonRow);
        h->setContentsMargins(0, 0, 0, 0);
        auto *formal = new QPushButton(QStringLiteral("创建正式数据库"), m_buttonRow);
        formal->setObjectName(QStringLiteral("btCreate0"));
        auto *demo = new QPushButton(QStringLiteral("创建演示数据库"), m_buttonRow);
        demo->setObjectName(QStringLiteral("btCreate1"));
        m_btPublic = new QPushButton(m_buttonRow);
        m_btPublic->setObjectName(QStringLiteral("btPublic"));
        auto *update = new QPushButton(QStringLiteral("升级数据库"), m_buttonRow);
        update->setObjectName(QStringLiteral("btUpdate"));
        for (QPushButton *b : {formal, demo, m_btPublic, update}) {
            b->setAutoDefault(false);
            h->addWidget(b);
        }
        h->addStretch();
        // The tag tells the two buttons apart in btCreateClick: 0 creates the formal database, 1
        // the demonstration one.
        connect(formal, &QPushButton::clicked, this, [this] { btCreateClick(0); });
        connect(demo, &QPushButton::clicked, this, [this] { btCreateClick(1); });
        connect(update, &QPushButton::clicked, this, &TFormZT_Setup::btUpdateClick);
        connect(m_btPublic, &QPushButton::clicked, this, &TFormZT_Setup::btPublicClick);
    }

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("btExit"));
    exit->setAutoDefault(false);
    // reject ends in done, so leaving by this button also writes field edits still pending.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(exit);
    top->addLayout(bottom);
}

// Before any cell is current, the first row stands in when there is one. -1 means the registry is
// empty, and callers must test for it before they index the rows.
int TFormZT_Setup::currentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? i.row() : (m_registry.rows().rowCount() > 0 ? 0 : -1);
}

void TFormZT_Setup::setCurrentRow(int row)
{
    if (row < 0 || row >= m_registry.rows().rowCount())
        return;
    // Changing the current row already refreshes tab and fields through the selection signal. The
    // explicit calls below cover the case where the row number stays the same but its content
    // differs, as after a deletion.
    m_grid->setCurrentIndex(m_model->index(row, 1));
    showKindTab();
    loadFields();
}

// Gives the operations a copy of the current row, or a default row when the registry is empty. The
// kind comes from the visible tab, so showKindTab must have run after the last change of DBType.
zt::RegistryRow TFormZT_Setup::currentRegistryRow()
{
    const int r = currentRow();
    if (r < 0)
        return {};
    zt::RegistryRow row = m_registry.row(r);
    // The operation follows the visible tab.
    row.dbType = m_pages->isTabVisible(1) ? 1 : 0;
    return row;
}

void TFormZT_Setup::showKindTab()
{
    const int r = currentRow();
    const int kind = r >= 0 ? m_registry.rows().value(r, QStringLiteral("DBType")).toInt() : 0;
    const QString mc = r >= 0 ? m_registry.rows().value(r, QStringLiteral("MC")).toString() : QString();
    // Kind 1 is the server page; any other value, null included, falls to the file page.
    const int page = kind == 1 ? 1 : 0;
    m_pages->setTabVisible(page, true);
    m_pages->setTabVisible(1 - page, false);
    m_pages->setTabText(page, QStringLiteral("请配置[") + mc + QStringLiteral("]数据库"));
    m_pages->setTabText(1 - page, page == 0 ? QStringLiteral("网络(PostgreSQL)") : QStringLiteral("单机(SQLite)"));
    m_pages->setCurrentIndex(page);
    m_btPublic->setText(page == 0 ? QStringLiteral("压缩修复数据库") : QStringLiteral("清除数据库日志"));
    QWidget *tab = page == 0 ? m_tabFile : m_tabServer;
    // The cast relies on both kind tabs having a grid layout, as buildUi gives them; another
    // layout type there would break this line.
    auto *g = static_cast<QGridLayout *>(tab->layout());
    // There is a single button row, so it moves to the tab in use and goes below the rows already
    // in that grid.
    g->addWidget(m_buttonRow, g->rowCount(), 0, 1, 3);
    m_buttonRow->setParent(tab);
    // Qt hides a widget when its parent changes, so without this the buttons would vanish after a
    // switch of kind.
    m_buttonRow->show();
}

// Copies the current row into the fields, or empties and disables them when there is no row.
// m_loading is set meanwhile so that fieldEdited ignores signals raised by the filling.
void TFormZT_Setup::loadFields()
{
    m_loading = true;
    const int r = currentRow();
    const db::Dataset &ds = m_registry.rows();
    auto text = [&](const char *col) { return r >= 0 ? ds.value(r, QString::fromLatin1(col)).toString() : QString(); };
    m_dbName1->setText(text("DBName1"));
    m_serverName->setText(text("ServerName"));
    m_userId->setText(text("UserID"));
    m_dbName2->setText(text("DBName2"));
    m_userPass->clear();
    // The password box is emptied on purpose; the hint alone tells that one is stored, and the
    // clear action is offered only then.
    m_userPass->setPlaceholderText(text("UserPass").isEmpty() ? QString() : QStringLiteral("(已保存)"));
    m_clearPass->setVisible(!text("UserPass").isEmpty());
    // Only the relaxed mode selects the second item; an empty or unknown value shows as
    // verify-full.
    m_sslMode->setCurrentIndex(text("SSLMode").trimmed() == QLatin1String(core::RelaxedServerTls) ? 1 : 0);
    for (QLineEdit *e : {m_dbName1, m_serverName, m_userId, m_userPass, m_dbName2})
        e->setEnabled(r >= 0);
    m_sslMode->setEnabled(r >= 0);
    m_loading = false;
}

// The way from the fields into the registry. Nothing is written while the fields are being filled,
// without a row, or when the text equals the stored one; a stored null compares equal to an empty
// box.
void TFormZT_Setup::fieldEdited(const QString &column, const QString &text)
{
    const int r = currentRow();
    if (m_loading || r < 0)
        return;
    if (m_registry.rows().value(r, column).toString() == text)
        return;
    runGuarded([&] { m_registry.setValue(r, column, text); });
}

// Runs a registry change from a signal handler and turns an exception into a message, because Qt
// does not support exceptions passing through its signal dispatch. Callers are not told of the
// failure and carry on after it.
void TFormZT_Setup::runGuarded(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("保存"), errorText(e));
    }
}

void TFormZT_Setup::btInsertClick()
{
    // Selecting the new row stays inside the guard, so a failed append leaves the current row
    // alone.
    runGuarded([&] {
        const int r = m_registry.appendRow(QDate::currentDate());
        setCurrentRow(r);
    });
}

void TFormZT_Setup::btDeleteClick()
{
    const int r = currentRow();
    if (r < 0)
        return;
    runGuarded([&] { m_registry.deleteRow(r); });
    // The row after the deleted one moves up into its place. Deleting row 2 of three gives min(2,
    // 1), the new last row. Deleting the only row gives -1, which setCurrentRow ignores, so the
    // calls below empty the fields.
    setCurrentRow(std::min(r, m_registry.rows().rowCount() - 1));
    showKindTab();
    loadFields();
}

// These methods hand the current row to the creator. The Access calls serve DBType 0, the SQLite
// file, and the SQLServer calls DBType 1, the PostgreSQL server. CreateTable, GetSQL and InputData
// take no row.
bool TFormZT_Setup::ConnectAccessDB(bool open) { return m_creator.ConnectAccessDB(currentRegistryRow(), open); }
bool TFormZT_Setup::CreateAccessDB() { return m_creator.CreateAccessDB(currentRegistryRow()); }
bool TFormZT_Setup::ConnectSQLServerDB(int mode) { return m_creator.ConnectSQLServerDB(currentRegistryRow(), mode); }
bool TFormZT_Setup::CreateSQLServerDB() { return m_creator.CreateSQLServerDB(currentRegistryRow()); }
bool TFormZT_Setup::CreateTable() { return m_creator.CreateTable(); }
QString TFormZT_Setup::GetSQL(const QString &table) { return m_creator.GetSQL(table); }
bool TFormZT_Setup::InputData(bool demo) { return m_creator.InputData(demo); }

void TFormZT_Setup::btCreateClick(int tag)
{
    if (currentRow() < 0)
        return;
    // Edits still open in the fields count before creating.
    for (QLineEdit *e : {m_dbName1, m_serverName, m_userId, m_dbName2})
        if (e->hasFocus())
            emit e->editingFinished();
    // Copied after the open edits were flushed; taken earlier, it would miss what was just typed.
    const zt::RegistryRow row = currentRegistryRow();
    const QString caption = tag == 0 ? QStringLiteral("创建正式数据库") : QStringLiteral("创建演示数据库");

    QProgressDialog progress(caption, QString(), 0, 100, this);
    progress.setObjectName(QStringLiteral("CreateProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setCancelButton(nullptr);
    // Both progress callbacks hold references to locals of this method, so each way out below must
    // unset them before it returns.
    m_creator.setProgress([&](int done, int total, const QString &table) {
        // A maximum of 0 would turn the bar into a busy indicator, so an empty total counts as 1.
        progress.setMaximum(std::max(total, 1));
        progress.setValue(done);
        progress.setLabelText(caption + QStringLiteral("：") + table);
    });
    // While the server is awaited the bar shows the share of the time-out.
    m_creator.setConnectProgress([&](int percent) {
        progress.setMaximum(100);
        // By default a progress dialog resets and hides on reaching its maximum, so waiting stops
        // at 99 and leaves it open for the table steps.
        progress.setValue(std::min(percent, 99));
        progress.setLabelText(caption + QStringLiteral("：连接数据库"));
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    try {
        ok = m_creator.create(row, tag == 1);
    } catch (const std::exception &e) {
        // The dictionary or registry could not be read: a failure, not the end of the program.
        QApplication::restoreOverrideCursor();
        m_creator.setProgress({});
        m_creator.setConnectProgress({});
        progress.reset();
        ui::showFailure(this, caption, errorText(e));
        return;
    }
    // Each override cursor needs its own restore. It comes before the message so that the box does
    // not appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    m_creator.setProgress({});
    m_creator.setConnectProgress({});
    progress.reset();
    // A false result without an exception adds no message here; a backup file name means the old
    // database file was moved aside, and the operator is told where.
    if (ok) {
        QString text = caption + QStringLiteral("成功！");
        if (!m_creator.lastBackupFile().isEmpty())
            text += QStringLiteral("\r\n\r\n原数据库文件已移到") + QDir::toNativeSeparators(m_creator.lastBackupFile());
        ui::showInfo(this, text);
    }
}

void TFormZT_Setup::keyPressEvent(QKeyEvent *e)
{
    // Enter moves to the next control, except in the grid.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() != m_grid) {
        // The key is used up here, so Enter in a field does not reach QDialog, which would press a
        // default button.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Accepting, rejecting and closing the window all pass through here, which makes it the last
// chance to store a field whose editingFinished has not come yet.
void TFormZT_Setup::done(int r)
{
    // A pending edit of a field is written; an error there is ignored.
    m_loading = false;
    for (QLineEdit *e : {m_dbName1, m_serverName, m_userId, m_dbName2}) {
        const int row = currentRow();
        if (row < 0)
            break;
        static const char *cols[] = {"DBName1", "ServerName", "UserID", "DBName2"};
        const int i = e == m_dbName1 ? 0 : e == m_serverName ? 1 : e == m_userId ? 2 : 3;
        if (m_registry.rows().value(row, QString::fromLatin1(cols[i])).toString() != e->text()) {
            try {
                // Written straight to the registry rather than through fieldEdited, whose guard
                // would open a message box while the dialog closes.
                m_registry.setValue(row, QString::fromLatin1(cols[i]), e->text());
            } catch (...) {
            }
        }
    }
    QDialog::done(r);
}

// Opens a connection of its own from the stored row, apart from the main one, and gives it to the
// user manager. It reads the registry, not the boxes, so only stored values count.
void TFormZT_Setup::openUserManager()
{
    const int row = currentRow();
    if (row < 0)
        return;
    db::Dataset &rows = m_registry.rows();
    auto text = [&](const char *field) { return rows.value(row, QString::fromLatin1(field)).toString(); };
    db::ConnectionParams p;
    p.kind = db::Kind::PostgreSQL;
    const core::ServerAddress a = core::splitServerName(text("ServerName"));
    p.host = a.host;
    p.port = a.port;
    p.database = text("DBName2");
    p.user = text("UserID");
    // The mode depends on the host as well as on the stored setting, so the server name must be
    // split first.
    p.sslMode = core::serverSslMode(p.host, text("SSLMode"));
    db::Connection c;
    try {
        const QString stored = text("UserPass");
        // An empty stored password is passed on as empty, since there is nothing to unseal.
        const QString plain = stored.isEmpty() ? QString() : crypto::openSecret(stored);
        p.password = core::serverPassword(p.user, plain, DM().installation().hostedLoginPrefix);
        c.open(p);
    } catch (const db::DbError &e) {
        // Database errors are caught ahead of the general ones so that the text can take the
        // encryption mode into account.
        ui::showFailure(this, QStringLiteral("数据库连接"), core::serverLinkFailure(e.message(), p.sslMode));
        return;
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("数据库连接"), QString::fromStdString(e.what()));
        return;
    }
    // Declared after the connection, so the window is destroyed before the connection it uses.
    TFormUserManager w(this, c);
    ui::dialogs().runModal(w);
}

void TFormZT_Setup::btUpdateClick()
{
    const zt::RegistryRow row = currentRegistryRow();
    // The update window opens only after the chosen database is connected; a failed connect ends
    // the method without a message from here.
    const bool connected = row.dbType == 1 ? m_creator.ConnectSQLServerDB(row, 2) : m_creator.ConnectAccessDB(row, true);
    if (!connected)
        return;
    TFormZT_UpdateDB update(this, true);
    ui::dialogs().runModal(update);
}

void TFormZT_Setup::btPublicClick()
{
    const zt::RegistryRow row = currentRegistryRow();
    // The creator was built on this same connection, so the VACUUM below reaches the chosen
    // database only after its connect call has succeeded.
    db::Connection &c = DM().MainConnection;
    if (row.dbType == 1) {
        if (!m_creator.ConnectSQLServerDB(row, 1) || !ui::askYesNo(this, QStringLiteral("您确信客户端已经全部退出了吗?")))
            return;
        try {
            // PostgreSQL refuses VACUUM inside a transaction block, so it is sent directly and
            // must not be wrapped in runInTransaction.
            c.exec(QStringLiteral("VACUUM (ANALYZE)"));
        } catch (const db::DbError &e) {
            ui::showFailure(this, QStringLiteral("清除数据库日志"), e.message());
            return;
        }
        ui::showInfo(this, QStringLiteral("清除数据库日志成功！"));
        return;
    }
    // The question comes first here: answering no skips the connect and leaves the main connection
    // as it was.
    if (!ui::askYesNo(this, QStringLiteral("您确信要压缩修复数据库吗？")) || !m_creator.ConnectAccessDB(row, true))
        return;
    // In place: the file is never replaced under other connections.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The message is kept until the cursor is restored, so the warning does not open under the
    // wait cursor.
    QString error;
    try {
        c.exec(QStringLiteral("VACUUM"));
    } catch (const db::DbError &e) {
        error = e.message();
    }
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        ui::showWarning(this, QStringLiteral("压缩修复数据库失败，原因：") + error);
        return;
    }
    ui::showInfo(this, QStringLiteral("压缩修复数据库成功！"));
}
