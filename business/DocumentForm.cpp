/*
 * Runs the common window of a business bill and carries values between its controls and the
 * datasets of a DocumentService. The base constructor builds the controls; finishSetup then gives
 * the grid its columns. A number that was typed, newly made or stepped to goes through openNumber,
 * which loads or starts the bill and fills the bound controls, and edits return through
 * writeBinding. Saving, auditing, printing and exporting pass through SaveBill, which first brings
 * the header up to date from the controls. After a change of state setButtonsAndEditors adapts
 * buttons, editors and grid. Hot keys are caught by an application-wide event filter and handed to
 * handleHotKey.
 */
#include "DocumentForm.h"
#include "DocumentFormParts.h"
#include "LineCellEditors.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/PrintFormats.h"
#include "core/PrintVariables.h"
#include "core/NumberEntry.h"
#include "core/GridLayouts.h"
#include "core/RightsCheck.h"
#include "core/SetDisplayStyleForm.h"
#include "core/StockServices.h"
#include "platform/db/DbError.h"
#include "platform/ini/IniFile.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "platform/report/Template.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QPointer>
#include <optional>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace business {

namespace {

const QString kTip = QStringLiteral("提示：");

// The parent widget owns the button; the layout only places it.
QToolButton *toolButton(QWidget *parent, QHBoxLayout *bar, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    bar->addWidget(b);
    return b;
}

QPushButton *pushButton(QWidget *parent, QHBoxLayout *bar, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    bar->addWidget(b);
    return b;
}

// The reason of a failed unit as the operator reads it; a kind may word
// the stale window's conflict itself.
QString reasonOf(const std::exception &e, const DocumentKindInfo &def)
{
    // The kind's wording replaces only the standard conflict text. A conflict that carries any
    // other message goes on to the tests below.
    if (const auto *c = dynamic_cast<const db::ConflictError *>(&e);
        c && !def.conflictText.isEmpty() && c->message() == db::conflictText())
        return def.conflictText;
    if (const auto *p = dynamic_cast<const core::PostingRefused *>(&e))
        return p->message();
    if (const auto *d = dynamic_cast<const db::DbError *>(&e))
        return d->message();
    // Other exceptions carry plain bytes, which are read as UTF-8.
    return QString::fromUtf8(e.what());
}

} // namespace

// The service comes with a session already in it, so m_ownedSession stays empty here.
TFormDocument::TFormDocument(std::unique_ptr<DocumentService> service, QWidget *parent)
    : QWidget(parent), m_service(std::move(service))
{
    init();
}

// Either owned or shared must be given, since a null shared makes the code dereference
// m_ownedSession. This relies on m_ownedSession being declared before m_service: members are built
// in declaration order and destroyed in reverse, so the session exists before the service and
// outlasts it.
TFormDocument::TFormDocument(std::unique_ptr<DocumentSession> owned, DocumentSession *shared, const ServiceMaker &make,
                             QWidget *parent)
    : QWidget(parent), m_ownedSession(std::move(owned)), m_service(make(shared ? *shared : *m_ownedSession))
{
    init();
}

// The window gets its own session, taken from the data module at this moment.
TFormDocument::TFormDocument(const ServiceMaker &make, QWidget *parent)
    : TFormDocument(std::make_unique<DocumentSession>(DocumentSession::fromDataModule(DM())), nullptr, make, parent)
{
}

// The window works on its own copy of the session object, so the caller's object may go away
// afterwards.
TFormDocument::TFormDocument(const DocumentSession &copy, const ServiceMaker &make, QWidget *parent)
    : TFormDocument(std::make_unique<DocumentSession>(copy), nullptr, make, parent)
{
}

// With a shared session nothing is owned, and that session must outlive the window, because even
// the destructor may read it. A null pointer falls back to a session taken from the data module.
TFormDocument::TFormDocument(DocumentSession *shared, const ServiceMaker &make, QWidget *parent)
    : TFormDocument(shared ? nullptr : std::make_unique<DocumentSession>(DocumentSession::fromDataModule(DM())),
                    shared, make, parent)
{
}

// Runs inside the base constructor, where virtual calls still end in this class. What a derived
// window adds has to be set up after this, with finishSetup as the closing step.
void TFormDocument::init()
{
    setObjectName(def().windowClass);
    setWindowTitle(def().caption);
    build();
    try {
        core::OpenHotKeys(m_service->connection(), def().hotKeyWindowKey(), m_hotKeys);
    } catch (const db::DbError &) {
        // Without its hot-key rows the window still works by mouse and menu.
    }
    // The list is looked up at each key press, and it is the same m_hotKeys that the editor behind
    // tbHotKey is given.
    findHotKey = [this](const QKeyEvent &e) { return core::FindHotKey(e, m_hotKeys); };
    // Keys reach the application before any widget of the window.
    qApp->installEventFilter(this);
    // Only keys present in the ini file are taken over; for a missing one remembered() answers
    // with the caller's default.
    if (const ini::IniFile *f = m_service->session().defaultIni; f && !def().iniSection.isEmpty())
        for (const QString &key : def().iniKeys)
            if (f->valueExists(def().iniSection, key))
                m_remembered[key] = f->readString(def().iniSection, key);
}

// The parameter def is the fallback value and hides the method def() inside this body.
QString TFormDocument::remembered(const QString &key, const QString &def) const
{
    const auto it = m_remembered.find(key);
    return it == m_remembered.end() ? def : it->second;
}

// Changes memory only. The value reaches the ini file in writeRemembered, and only when the key is
// listed in the kind's iniKeys.
void TFormDocument::setRemembered(const QString &key, const QString &value)
{
    m_remembered[key] = value;
}

// Called on close and, if that did not happen, from the destructor. The flag is set before
// anything can fail or return early, so a failed attempt is not repeated by the destructor.
void TFormDocument::writeRemembered()
{
    m_rememberedWritten = true;
    ini::IniFile *f = m_service->session().defaultIni;
    if (!f || def().iniSection.isEmpty())
        return;
    try {
        for (const QString &key : def().iniKeys)
            if (const auto it = m_remembered.find(key); it != m_remembered.end())
                f->writeString(def().iniSection, key, it->second);
    } catch (const std::runtime_error &) {
        // A read-only program folder loses the choices, not the window's close.
    }
}

// The operator's layout under the kind's key (formats and cost hiding only
// without a key), once the grid has its columns.
core::GridLayoutContext TFormDocument::layoutContext() const
{
    const DocumentSession &s = m_service->session();
    core::GridLayoutContext ctx;
    ctx.connection = s.connection;
    ctx.operatorCode = s.login.OperatorCode;
    ctx.hideCost = s.rights.HideCost;
    for (const QString &caption : s.options.GoodsAttrCaption)
        ctx.goodsAttrCaptions << caption;
    return ctx;
}

void TFormDocument::tbSZBLClick()
{
    if (!DBGridEh1 || !m_service->session().connection)
        return;
    const DocumentSession &s = m_service->session();
    // The form and the callback's reference to s belong to this call, so the form has to be
    // finished when the method returns; it is a local object run modally.
    TFormSetDisplayStyle form(*DBGridEh1, def().layoutKey, def().costColumns, layoutContext(),
                              [&s](QWidget *w, const QString &code) {
                                  return core::lacksRight(w, code, s.login.LoginName, s.rights.OtherRights, s.connection);
                              },
                              this);
    ui::dialogs().runModal(form);
}

// Called from finishSetup and at each button refresh, but it acts once: it waits until the grid
// has columns and then sets m_layoutApplied. Without the flag each change of state would lay the
// grid out again over what the operator did to it.
void TFormDocument::applyLayout()
{
    if (!DBGridEh1 || m_layoutApplied || DBGridEh1->columnCountShown() == 0)
        return;
    // Set before the database is asked, so a failed read is not tried again at the next refresh.
    m_layoutApplied = true;
    try {
        core::ApplyGridLayout(*DBGridEh1, def().layoutKey, def().costColumns, layoutContext());
    } catch (const db::DbError &) {
        // Without its layout rows the grid keeps the window's own columns.
    }
}

// The service and its session are members and still exist while this body runs, which
// writeRemembered needs. Qt itself removes the application's event filter when the object is
// destroyed.
TFormDocument::~TFormDocument()
{
    // A modal kind closes through its dialog, not through this window.
    if (!m_rememberedWritten)
        writeRemembered();
}

// Builds from top to bottom: tool bar, number and date, the kind's header area, line bar with
// grid, and the bottom buttons. What the kind does not use is either hidden or not created at all.
void TFormDocument::build()
{
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    root->addLayout(bar);
    tbSave = toolButton(this, bar, "tbSave", QStringLiteral("保存[&S]"));
    tbADD = toolButton(this, bar, "tbADD", QStringLiteral("新增[&A]"));
    tbDelete = toolButton(this, bar, "tbDelete", QStringLiteral("删除[&D]"));
    tbDC = toolButton(this, bar, "tbDC", QStringLiteral("导出[&O]"));
    tbPrint = toolButton(this, bar, "tbPrint", QStringLiteral("打印[&P]"));
    tbExit = toolButton(this, bar, "tbExit", QStringLiteral("退出[&E]"));
    bar->addStretch();
    tbDC->setVisible(def().exportButton);
    tbPrint->setVisible(def().printButton);

    auto *numberRow = new QHBoxLayout;
    root->addLayout(numberRow);
    numberRow->addWidget(new QLabel(QStringLiteral("单据编号"), this));
    Edit_ID = new QLineEdit(this);
    Edit_ID->setObjectName(QStringLiteral("Edit_ID"));
    Edit_ID->setMaxLength(core::kBillNoLength);
    numberRow->addWidget(Edit_ID);
    numberRow->addWidget(new QLabel(QStringLiteral("开单日期"), this));
    DateTimePicker1 = new QDateTimeEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    // A bill is dated by the day (the business date), not the time of day.
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setProperty("tag", 9);
    // At its least value it shows nothing: no bill, no date.
    DateTimePicker1->setSpecialValueText(QStringLiteral(" "));
    // setButtonsAndEditors puts the picker back to this same least value whenever no bill is open.
    DateTimePicker1->setDateTime(DateTimePicker1->minimumDateTime());
    numberRow->addWidget(DateTimePicker1);
    numberRow->addStretch();

    // Left empty here; it only keeps the place between the number row and the lines.
    m_headerArea = new QVBoxLayout;
    root->addLayout(m_headerArea);

    // A kind without lines gets neither grid nor line buttons, which is why the other methods test
    // DBGridEh1 before they use it.
    if (def().hasLines) {
        auto *lineBar = new QHBoxLayout;
        root->addLayout(lineBar);
        navFirst = toolButton(this, lineBar, "navFirst", QStringLiteral("首行"));
        navPrior = toolButton(this, lineBar, "navPrior", QStringLiteral("上行"));
        navNext = toolButton(this, lineBar, "navNext", QStringLiteral("下行"));
        navLast = toolButton(this, lineBar, "navLast", QStringLiteral("尾行"));
        navInsert = toolButton(this, lineBar, "navInsert", QStringLiteral("增加"));
        navDelete = toolButton(this, lineBar, "navDelete", QStringLiteral("删除"));
        for (QToolButton *b : {navFirst, navPrior, navNext, navLast, navInsert, navDelete})
            b->setToolTip(b->text());
        // Hiding the button only removes the click. insertLine and deleteLine test the kind's rule
        // for line inserts themselves, since a hot key can reach deleteLine too.
        navInsert->setVisible(def().navigatorInsert);
        navDelete->setVisible(def().navigatorDelete);
        tbSZBL = toolButton(this, lineBar, "tbSZBL", QStringLiteral("表栏[&B]"));
        tbSZBL->setVisible(def().layoutButton);
        tbHotKey = toolButton(this, lineBar, "tbHotKey", QStringLiteral("热键[&H]"));
        lineBar->addStretch();
        DBGridEh1 = new ui::DataGrid(this);
        DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
        root->addWidget(DBGridEh1, 1);
        // The numbers are those of moveLine's switch: 0 first, 1 prior, 2 next, 3 last.
        connect(navFirst, &QToolButton::clicked, this, [this] { moveLine(0); });
        connect(navPrior, &QToolButton::clicked, this, [this] { moveLine(1); });
        connect(navNext, &QToolButton::clicked, this, [this] { moveLine(2); });
        connect(navLast, &QToolButton::clicked, this, [this] { moveLine(3); });
        connect(navInsert, &QToolButton::clicked, this, [this] { insertLine(); });
        connect(navDelete, &QToolButton::clicked, this, [this] { deleteLine(); });
        connect(tbSZBL, &QToolButton::clicked, this, &TFormDocument::tbSZBLClick);
        connect(tbHotKey, &QToolButton::clicked, this,
                [this] { core::EditHotKeys(this, def().hotKeyWindowKey(), &m_hotKeys); });
    }

    // The field is created and connected here but put into no layout, so whoever uses it has to
    // place it.
    if (def().barcodeField) {
        Edit_TM = new QLineEdit(this);
        Edit_TM->setObjectName(QStringLiteral("Edit_TM"));
        Edit_TM->setAccessibleName(QStringLiteral("商品条码"));
        Edit_TM->setProperty("tag", 8);
        connect(Edit_TM, &QLineEdit::returnPressed, this, &TFormDocument::barcodeEntered);
    }

    auto *bottom = new QHBoxLayout;
    m_bottomArea = bottom;
    root->addLayout(bottom);
    // The stretch comes before the buttons and pushes them to the right edge.
    bottom->addStretch();
    btOK = pushButton(this, bottom, "btOK", QStringLiteral("审核通过(&T)"));
    btNotOK = pushButton(this, bottom, "btNotOK", QStringLiteral("取消审核(&Q)"));
    btJSLC = pushButton(this, bottom, "btJSLC",
                        def().history == HistoryButton::Amortisation ? QStringLiteral("摊销历程") : QStringLiteral("结算历程(&H)"));
    btDYPZ = pushButton(this, bottom, "btDYPZ", QStringLiteral("调阅凭证(&L)"));
    btJSLC->setVisible(def().history != HistoryButton::None);
    btDYPZ->setVisible(def().voucherButton);

    // textChanged also fires when code sets the text, not only when the operator types. Places
    // that set the number themselves therefore have to deal with m_opening or m_numberChanged.
    connect(Edit_ID, &QLineEdit::textChanged, this, &TFormDocument::Edit_IDChange);
    // editingFinished can fire for Enter and again when the field is left; m_numberChanged lets
    // only the first one open the bill.
    connect(Edit_ID, &QLineEdit::editingFinished, this, &TFormDocument::Edit_IDExit);
    connect(tbADD, &QToolButton::clicked, this, &TFormDocument::tbADDClick);
    connect(tbSave, &QToolButton::clicked, this, &TFormDocument::tbSaveClick);
    connect(tbDelete, &QToolButton::clicked, this, &TFormDocument::tbDeleteClick);
    connect(tbDC, &QToolButton::clicked, this, &TFormDocument::tbDCClick);
    connect(tbPrint, &QToolButton::clicked, this, &TFormDocument::tbPrintClick);
    connect(tbExit, &QToolButton::clicked, this, &TFormDocument::tbExitClick);
    connect(btOK, &QPushButton::clicked, this, &TFormDocument::btOKClick);
    connect(btNotOK, &QPushButton::clicked, this, &TFormDocument::btNotOKClick);
    connect(btJSLC, &QPushButton::clicked, this, &TFormDocument::btJSLCClick);
    connect(btDYPZ, &QPushButton::clicked, this, &TFormDocument::btDYPZClick);
    // No bill is open yet, so this puts the window into its empty state.
    setButtonsAndEditors();
}

// Second step of the setup, after the constructor. With an empty lineColumns the grid keeps no
// columns here, and setButtonsAndEditors supplies plain ones once the lines dataset has fields.
void TFormDocument::finishSetup(const std::vector<ui::DataGridColumn> &lineColumns, bool numberCellEditors)
{
    if (DBGridEh1 && !lineColumns.empty()) {
        // The next line dereferences lines() and binds its columns, so the datasets get their
        // layout first.
        m_service->layOutDatasets();
        DBGridEh1->setDataset(*m_service->lines(), lineColumns);
        DBGridEh1->datasetModel()->onEdited = [this](int row, const QString &field) { lineEdited(row, field); };
        if (numberCellEditors)
            DBGridEh1->setItemDelegate(new LineCellEditors(DBGridEh1, m_service->connection()));
    }
    applyLayout();
    setButtonsAndEditors();
}

// Returns a row of the dataset, not of the view, as the two can differ. Without a current cell it
// is the first line if there is one, so 0 with three lines and -1 with none.
int TFormDocument::currentLineRow() const
{
    if (!DBGridEh1 || !m_service->lines())
        return -1;
    const QModelIndex i = DBGridEh1->currentIndex();
    if (i.isValid())
        return DBGridEh1->datasetRow(i.row());
    return m_service->lines()->rowCount() > 0 ? 0 : -1;
}

// One field takes several kinds of input, tested in order. A number with a leading plus sets the
// quantity of the current line: "+5" gives 5. A plain decimal sets DJ where barcodePrices() allows
// it: "12.5" gives 12.5. What barcodeTaken then does not claim is added as scanned goods. Without
// a current line the first two tests fail, and the same text is treated as a code.
void TFormDocument::barcodeEntered()
{
    if (!Edit_TM)
        return;
    const QString text = Edit_TM->text().trimmed();
    if (text.isEmpty()) {
        // Enter in the empty field acts as a step to the next control.
        focusNextChild();
        return;
    }
    DocumentService &s = *m_service;
    if (s.isOpen() && !s.isAudited() && s.lines()) {
        db::Dataset &l = *s.lines();
        const int row = currentLineRow();
        const bool onLine = row >= 0 && row < l.rowCount();
        if (core::IsPlusNumber(text) && onLine && l.columnIndex(def().quantityColumn) >= 0) {
            l.setValue(row, def().quantityColumn, text.mid(1).toDouble());
            // Setting the dataset directly does not pass through the grid's edit callback, so the
            // follow-up of an edit is called by hand, here and for the price.
            lineEdited(row, def().quantityColumn);
        } else if (core::IsDecimalText(text) && onLine && barcodePrices()) {
            l.setValue(row, QStringLiteral("DJ"), text.toDouble());
            lineEdited(row, QStringLiteral("DJ"));
        } else if (!barcodeTaken(text)) {
            addScannedGoods(text);
        }
    }
    // Cleared whatever came of the input, even with no bill open, so the next scan starts in an
    // empty field.
    Edit_TM->clear();
}

// Answers in the negative: true means that the operator may not do the action and the caller has
// to stop.
bool TFormDocument::lacks(const QString &action)
{
    const DocumentSession &s = m_service->session();
    return core::lacksBillRight(def().kind, action, s.login.LoginName, s.rights.BillRights);
}

// The first changed character closes the open bill, so its data does not stay on screen under
// another number. Nothing is loaded yet; m_numberChanged tells Edit_IDExit to do that when the
// entry is finished.
void TFormDocument::Edit_IDChange()
{
    // Set while showSaveResult puts in a number given by the save; that bill has to stay open.
    if (m_opening)
        return;
    if (m_service->isOpen())
        m_service->close();
    if (DBGridEh1)
        DBGridEh1->refreshFooters();
    m_numberChanged = true;
    setButtonsAndEditors();
}

void TFormDocument::Edit_IDExit()
{
    if (!m_numberChanged)
        return;
    // Cleared before opening, so a second editingFinished for the same text does nothing.
    m_numberChanged = false;
    const QString number = Edit_ID->text().trimmed();
    if (number.isEmpty())
        return;
    openNumber(number);
}

// Opens in two stages: the header first, then the rest once the rights are settled. A number that
// is not found starts a new bill under that number, provided the operator may add one.
void TFormDocument::openNumber(const QString &number)
{
    if (lacks(QStringLiteral("See")))
        return;
    DocumentService &s = *m_service;
    DocumentSession &session = s.session();
    try {
        const bool found = s.openHeader(number);
        bool keep = true;
        if (found) {
            // The operator's own bill, with ZDR equal to the operator's name, needs no further
            // right. Only for another maker's bill is SEE_ALL_DJ asked.
            if (s.headerValue(QStringLiteral("ZDR")).toString() != session.login.OperatorName
                && core::lacksRight(this, QStringLiteral("SEE_ALL_DJ"), session.login.LoginName,
                                    session.rights.OtherRights, session.connection))
                keep = false;
        } else if (lacks(QStringLiteral("Add"))) {
            keep = false;
        }
        if (!keep) {
            // The order matters. With the service closed first, clearing the field finds nothing
            // more to close, but it still sets m_numberChanged through Edit_IDChange, so the mark
            // is taken back afterwards.
            s.close();
            Edit_ID->clear();
            m_numberChanged = false;
            setButtonsAndEditors();
            return;
        }
        s.openRest();
        // Comes after openRest, so a new bill is started with all its datasets open.
        if (!found)
            s.startNew(number);
    } catch (const db::DbError &e) {
        // Closes whatever part was opened before the error. The number stays in the field, unlike
        // after a refusal for lack of rights.
        s.close();
        BLL_2::ShowMsgReason(this, QStringLiteral("打开失败！"), e.message());
        setButtonsAndEditors();
        return;
    }
    // A new bill gets the session's server date, or this computer's date when that is not valid,
    // both at midnight. A stored bill shows its own RQ.
    DateTimePicker1->setDateTime(s.isNew() ? QDateTime(session.login.ServerDate.isValid() ? session.login.ServerDate
                                                                                        : QDate::currentDate(),
                                                      QTime(0, 0))
                                          : db::toDateTime(s.headerValue(QStringLiteral("RQ"))));
    // The line position starts before the first line, so hot key 801 deletes nothing until the
    // operator has moved or inserted a line.
    m_linesAtStart = true;
    // The controls are filled before afterOpen, so that step finds the window already showing the
    // bill.
    showBindings();
    afterOpen();
    if (s.lines() && s.lines()->rowCount() > 0)
        RecalcTotals();
    setButtonsAndEditors();
}

// setText sends no signal when the text is the same, so the mark is set by hand. This way the same
// number is loaded again too.
void TFormDocument::showNumberAndOpen(const QString &number)
{
    Edit_ID->setText(number);
    m_numberChanged = true;
    Edit_IDExit();
}

// The new number takes the path of a typed one, so openNumber's checks of the See and Add rights
// apply here as well.
void TFormDocument::tbADDClick()
{
    try {
        showNumberAndOpen(m_service->newNumber());
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("新增失败！"), e.message());
    }
}

// textEdited fires only for the operator's typing, so filling the field in showBindings does not
// write back. The lambda keeps a copy of the binding, because a reference into m_bindings would
// dangle once the vector grows.
void TFormDocument::bindText(QLineEdit *e, const QString &column)
{
    m_bindings.push_back({Binding::Text, e, column});
    connect(e, &QLineEdit::textEdited, this, [this, b = m_bindings.back()] { writeBinding(b); });
}

// Written when the entry is finished, not at each key, so a half-typed number does not reach the
// header. The number of places is used when the value is shown.
void TFormDocument::bindNumber(QLineEdit *e, const QString &column, int places)
{
    Binding b{Binding::Number, e, column};
    b.places = places;
    m_bindings.push_back(b);
    connect(e, &QLineEdit::editingFinished, this, [this, b] { writeBinding(b); });
}

// dateTimeChanged also fires when code sets the date, so showBindings has to block signals while
// it fills this control.
void TFormDocument::bindDate(QDateTimeEdit *e, const QString &column)
{
    m_bindings.push_back({Binding::Date, e, column});
    connect(e, &QDateTimeEdit::dateTimeChanged, this, [this, b = m_bindings.back()] { writeBinding(b); });
}

// activated fires for a choice by the operator, not when code selects an entry. One binding
// carries both columns, so code and name are written together.
void TFormDocument::bindCode(QComboBox *box, const QString &codeColumn, const QString &nameColumn, QLabel *name)
{
    m_bindings.push_back({Binding::Code, box, codeColumn, nameColumn, name});
    connect(box, &QComboBox::activated, this, [this, b = m_bindings.back()] { writeBinding(b); });
}

// For display only: no signal is connected, and writeBinding does nothing for this kind.
void TFormDocument::bindLabel(QLabel *label, const QString &column)
{
    m_bindings.push_back({Binding::Label, label, column});
}

void TFormDocument::bindMakerAndAuditor(QLabel *maker, QLabel *auditor)
{
    bindLabel(maker, QStringLiteral("ZDR"));
    bindLabel(auditor, QStringLiteral("SHR"));
}

void TFormDocument::bindDepartmentAndStaff(QComboBox *dept, QLabel *deptName, QComboBox *staff, QLabel *staffName)
{
    m_deptBox = dept, m_staffBox = staff;
    openDepartments(session(), *dept);
    bindCode(dept, QStringLiteral("BMBM"), QStringLiteral("BMMC"), deptName);
    bindCode(staff, QStringLiteral("JBRBM"), QStringLiteral("JBRMC"), staffName);
    // Connected after bindCode's handler, and Qt calls slots in the order of connection, so the
    // header already holds the new department here. The handler belonged to the old department:
    // code, name and label are emptied before the staff list is filled anew.
    connect(dept, &QComboBox::activated, this, [this, staffName] {
        DocumentService &s = *m_service;
        if (!s.isOpen() || s.isAudited() || codeOf(*m_deptBox).isEmpty())
            return;
        s.header().setValue(0, QStringLiteral("JBRBM"), QString());
        s.header().setValue(0, QStringLiteral("JBRMC"), QString());
        if (staffName)
            staffName->clear();
        openStaffOf(codeOf(*m_deptBox));
    });
}

// Does nothing in a kind that has no staff box bound.
void TFormDocument::openStaffOf(const QString &dept)
{
    if (m_staffBox)
        openStaff(session(), *m_staffBox, CostDept(m_service->connection(), dept));
}

// Fills each bound control from the header. With no bill open this empties the texts, as
// setButtonsAndEditors uses it.
void TFormDocument::showBindings()
{
    const DocumentService &s = *m_service;
    // The staff list has to be that of the bill's department before the loop looks for the
    // handler's code in it.
    if (m_staffBox && s.isOpen())
        openStaffOf(s.headerValue(QStringLiteral("BMBM")).toString());
    for (const Binding &b : m_bindings) {
        const QVariant v = s.headerValue(b.column);
        switch (b.kind) {
        case Binding::Text:
            static_cast<QLineEdit *>(b.widget)->setText(v.toString());
            break;
        case Binding::Number:
            // A null shows as an empty field and not as zero. With two places 12.5 shows as 12.50.
            static_cast<QLineEdit *>(b.widget)->setText(v.isNull() ? QString() : QString::number(v.toDouble(), 'f', b.places));
            break;
        case Binding::Date: {
            // Otherwise dateTimeChanged would write the value just read back into the header. A
            // date that is not valid leaves the picker as it is.
            const QSignalBlocker quiet(b.widget);
            if (const QDateTime d = db::toDateTime(v); d.isValid())
                static_cast<QDateTimeEdit *>(b.widget)->setDateTime(d);
            break;
        }
        case Binding::Code:
            showCode(*static_cast<QComboBox *>(b.widget), v.toString());
            if (b.name)
                b.name->setText(s.headerValue(b.nameColumn).toString());
            break;
        case Binding::Label:
            static_cast<QLabel *>(b.widget)->setText(v.toString());
            break;
        }
    }
}

// Does nothing for a closed or audited bill or for a column the header does not have, so the
// signals may fire in any state of the window.
void TFormDocument::writeBinding(const Binding &b)
{
    DocumentService &s = *m_service;
    if (!s.isOpen() || s.isAudited() || s.header().columnIndex(b.column) < 0)
        return;
    db::Dataset &h = s.header();
    // Sets only what differs, so writing all bindings before a save leaves equal values untouched.
    // The second test for the column matters for a name column, which the header may lack although
    // it has the code.
    const auto put = [&h](const QString &column, const QVariant &v) {
        if (h.columnIndex(column) >= 0 && !db::sameValue(h.value(0, column), v))
            h.setValue(0, column, v);
    };
    switch (b.kind) {
    case Binding::Text:
        put(b.column, static_cast<QLineEdit *>(b.widget)->text());
        break;
    case Binding::Number: {
        const QString text = static_cast<QLineEdit *>(b.widget)->text().trimmed();
        // An emptied field is stored as null and not as 0, the counterpart of how showBindings
        // shows a null.
        put(b.column, text.isEmpty() ? QVariant() : QVariant(text.toDouble()));
        break;
    }
    case Binding::Date:
        put(b.column, static_cast<QDateTimeEdit *>(b.widget)->dateTime());
        break;
    case Binding::Code: {
        auto *box = static_cast<QComboBox *>(b.widget);
        // With no entry chosen the header keeps the code and name it holds, instead of having them
        // wiped.
        if (box->currentIndex() < 0)
            break;
        put(b.column, codeOf(*box));
        put(b.nameColumn, nameOf(*box));
        if (b.name)
            b.name->setText(nameOf(*box));
        break;
    }
    case Binding::Label:
        break;
    }
}

// Catches up with controls whose signal has not fired yet, such as a number field that still has
// the focus when a hot key starts the audit.
void TFormDocument::writeBindings()
{
    for (const Binding &b : m_bindings)
        writeBinding(b);
}

void TFormDocument::writeHeaderFromWindow()
{
    writeBindings();
    if (!m_service->isOpen() || m_service->header().columnIndex(QStringLiteral("RQ")) < 0)
        return;
    // The day at midnight, so day ranges find it; a stored date the picker
    // still shows keeps what it holds.
    const QDate day = DateTimePicker1->date();
    const QDateTime stored = db::toDateTime(m_service->headerValue(QStringLiteral("RQ")));
    // Example: a stored value of the 5th at 14:30 stays as it is while the picker shows the 5th.
    // With the picker on the 6th the header gets the 6th at 00:00.
    if (!stored.isValid() || stored.date() != day)
        m_service->header().setValue(0, QStringLiteral("RQ"), QDateTime(day, QTime(0, 0)));
}

// Returns true only when the save went through; a closed bill, a refusal and an exception all give
// false. The parameter action is the word put before "失败！", so an audit whose save fails reports a
// failed audit.
bool TFormDocument::SaveBill(bool silent, const QString &action, std::optional<SaveFor> purpose)
{
    DocumentService &s = *m_service;
    if (!s.isOpen())
        return false;
    writeHeaderFromWindow();
    // Read before the save, which can change it; afterSave is told whether the bill was new.
    const bool wasNew = s.isNew();
    try {
        // A given purpose wins over silent; without one a silent save counts as SaveFor::Audit and
        // the other as SaveFor::Button. A refusal comes back as a result and is shown by
        // showSaveResult, while a failure arrives as an exception.
        if (!showSaveResult(s.save(purpose ? *purpose : silent ? SaveFor::Audit : SaveFor::Button)))
            return false;
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, action + QStringLiteral("失败！"), reasonOf(e, def()));
        return false;
    }
    afterSave(wasNew);
    if (!silent)
        BLL_2::ShowMsg(this, QStringLiteral("保存成功！"), kTip, ui::Icon::Information);
    return true;
}

// Tells the operator how the save ended and returns whether it succeeded. For a refusal it also
// moves the focus to the place to correct: a row below 0 means a header field, otherwise it is a
// row of the lines dataset.
bool TFormDocument::showSaveResult(const DocumentService::SaveResult &result)
{
    if (result.refusal) {
        // A refusal without text shows no message but still stops the save.
        if (!result.refusal->text.isEmpty())
            BLL_2::ShowMsg(this, result.refusal->text + missingStaffReason(result.refusal->field));
        // The header field that stopped the save gets the focus.
        QWidget *stopped = result.refusal->field == QLatin1String("JBRBM") ? handlerBox() : nullptr;
        for (const Binding &b : m_bindings)
            if (!stopped && b.column == result.refusal->field)
                stopped = b.widget;
        if (stopped && result.refusal->row < 0 && stopped->isEnabled())
            stopped->setFocus();
        if (DBGridEh1 && result.refusal->row >= 0) {
            // A field that has no column in the grid gives a negative index; the first column is
            // taken then.
            const int col = DBGridEh1->columnOfField(result.refusal->field);
            DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(result.refusal->row), std::max(col, 0)));
            DBGridEh1->setFocus();
        }
        return false;
    }
    if (!result.renumberedFrom.isEmpty()) {
        // Without this mark the new text would run Edit_IDChange, which closes the bill that was
        // just saved.
        m_opening = true;
        Edit_ID->setText(m_service->number());
        m_opening = false;
        BLL_2::ShowMsg(this, texts::renumbered(result.renumberedFrom, m_service->number()));
    }
    return true;
}

QString TFormDocument::failureReason(const std::exception &e) const
{
    return reasonOf(e, def());
}

// The box bound by bindDepartmentAndStaff comes first. A window that made its own is found by the
// start of the box's object name, and null means there is none.
QComboBox *TFormDocument::handlerBox() const
{
    if (m_staffBox)
        return m_staffBox;
    for (QComboBox *b : findChildren<QComboBox *>())
        if (b->objectName().startsWith(QLatin1String("DBLookupComboboxEh_JBR")))
            return b;
    return nullptr;
}

// Gives an extra hint only when the handler is the missing field and the box offers nobody. A
// blank entry does not count as a person; one entry with a code is enough to return nothing.
QString TFormDocument::missingStaffReason(const QString &field) const
{
    QComboBox *box = field == QLatin1String("JBRBM") ? handlerBox() : nullptr;
    if (!box)
        return {};
    for (int i = 0; i < box->count(); ++i)
        if (!box->itemData(i).toString().isEmpty())
            return {};
    // Nobody to choose: say where the handler comes from.
    if (!m_service->session().options.LimitStaffByDept)
        return QStringLiteral("\n\n还没有任何员工：请先在[基础资料->员工资料]中添加员工。");
    // The department's name is shown, or its code when the name is empty.
    QString dept = m_service->headerValue(QStringLiteral("BMMC")).toString();
    if (dept.isEmpty())
        dept = m_service->headerValue(QStringLiteral("BMBM")).toString();
    return QStringLiteral("\n\n部门[%1]中没有员工：请先在[基础资料->员工资料]中为该部门添加员工，"
                          "或在[系统维护->帐套选项]中取消[根据员工部门限制其在业务单据中是否显示]。")
        .arg(dept);
}

void TFormDocument::tbSaveClick()
{
    SaveBill(false);
}

void TFormDocument::tbDeleteClick()
{
    DocumentService &s = *m_service;
    if (!s.isOpen() || lacks(QStringLiteral("Delete")))
        return;
    if (BLL_2::WarnIf(this, s.isAudited(), texts::auditedNoDelete()))
        return;
    // No is the default button, so a hasty Enter does not delete.
    if (BLL_2::ShowMsg(this, texts::confirmDelete(), kTip, ui::Icon::Question, ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return;
    try {
        s.remove();
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("删除失败！"), reasonOf(e, def()));
        return;
    }
    // Clearing the field runs Edit_IDChange, which sets m_numberChanged again; the mark is taken
    // back so that leaving the empty field starts nothing.
    Edit_ID->clear();
    m_numberChanged = false;
    setButtonsAndEditors();
    BLL_2::ShowMsg(this, QStringLiteral("删除成功！"), kTip, ui::Icon::Information);
}

// The right is tested here and not in AuditBill, so any other caller of AuditBill has to test it
// itself.
void TFormDocument::btOKClick()
{
    if (!m_service->isOpen() || lacks(QStringLiteral("OK")))
        return;
    AuditBill(1);
}

void TFormDocument::btNotOKClick()
{
    DocumentService &s = *m_service;
    if (!s.isOpen() || lacks(QStringLiteral("Not OK")))
        return;
    // A PZH that is not blank stops the un-audit in kinds that have the voucher guard.
    if (def().voucherGuard
        && BLL_2::WarnIf(this, !s.headerValue(QStringLiteral("PZH")).toString().trimmed().isEmpty(),
                         texts::bookedNoUnaudit()))
        return;
    if (unauditRefused())
        return;
    AuditBill(0);
}

// A flag of 1 audits and any other value takes the audit back. It returns true only after the
// service has done its part and the window has been refreshed.
bool TFormDocument::AuditBill(int flag)
{
    const bool audit = flag == 1;
    const QString word = def().actionWord(audit);
    // The bill is saved first, so the audit works on what the window shows. Taking an audit back
    // saves nothing, as the audited bill cannot be edited here.
    if (audit && !SaveBill(true, word, SaveFor::Audit))
        return false;
    if (!beforeAudit(audit))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (audit)
            m_service->audit();
        else
            m_service->unaudit();
    } catch (const std::exception &e) {
        // The wait cursor is taken off before the message box, which the operator has to click.
        // Override cursors stack in Qt, so each path must restore exactly once.
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, word + QStringLiteral("失败！"), reasonOf(e, def()));
        return false;
    }
    QApplication::restoreOverrideCursor();
    // The step changes the stored header, so the bound controls are read again before the buttons
    // are set.
    showBindings();
    afterOpen();
    setButtonsAndEditors();
    BLL_2::ShowMsg(this, word + QStringLiteral("成功！"), kTip, ui::Icon::Information);
    // Runs last, after the operator has closed the success message.
    afterAudit(audit);
    return true;
}

// Derives the window's state from two facts, open and audited. An open bill that is not audited
// can be edited and audited; an audited one can only be un-audited or looked into. It may be
// called at any time, also during construction before there are lines.
void TFormDocument::setButtonsAndEditors()
{
    DocumentService &s = *m_service;
    const bool open = s.isOpen();
    const bool audited = s.isAudited();
    core::EnableEditors(this, open && !audited, 5);
    btOK->setEnabled(open && !audited);
    btNotOK->setEnabled(open && audited);
    btJSLC->setEnabled(open && audited);
    btDYPZ->setEnabled(open && audited);
    if (!open) {
        showBindings(); // empties them
        DateTimePicker1->setDateTime(DateTimePicker1->minimumDateTime());
    }
    if (DBGridEh1) {
        // Fallback for a grid that has no columns yet: one column for each dataset field, titled
        // with the field's name. It has to come before applyLayout, which does nothing on a grid
        // without columns.
        if (s.lines() && DBGridEh1->dataset() != s.lines() && s.lines()->columnCount() > 0 && DBGridEh1->columnCountShown() == 0) {
            std::vector<ui::DataGridColumn> cols;
            for (const QString &name : s.lines()->columns()) {
                ui::DataGridColumn c;
                c.column.field = name;
                c.column.title = name;
                cols.push_back(c);
            }
            DBGridEh1->setDataset(*s.lines(), cols);
        }
        // Once, as soon as the grid has columns (a kind may set its own late).
        applyLayout();
        core::SetBlueColumnsReadOnly(*DBGridEh1, audited);
    }
}

// Adds a line only where the kind leaves inserting to the operator. Returns false when nothing was
// added.
bool TFormDocument::insertLine()
{
    DocumentService &s = *m_service;
    if (!s.isOpen() || !s.lines() || s.isAudited() || def().lineInserts != LineInserts::Operator)
        return false;
    const int r = s.appendLine();
    // appendLine gives a dataset row, which is turned into a view row. The cursor goes to SPBM, or
    // to the first column when SPBM is not shown.
    if (DBGridEh1 && DBGridEh1->model())
        DBGridEh1->setCurrentIndex(
            DBGridEh1->model()->index(DBGridEh1->viewRow(r), std::max(DBGridEh1->columnOfField(QStringLiteral("SPBM")), 0)));
    // The cursor now stands on a real line, so hot key 801 may delete it.
    m_linesAtStart = false;
    return true;
}

// Looser than insertLine: only LineInserts::Never forbids it, so lines the operator may not add
// can still be dropped.
bool TFormDocument::deleteLine()
{
    DocumentService &s = *m_service;
    if (!s.isOpen() || !s.lines() || s.isAudited() || def().lineInserts == LineInserts::Never)
        return false;
    db::Dataset &l = *s.lines();
    if (l.rowCount() == 0)
        return false;
    int r = DBGridEh1 && DBGridEh1->currentIndex().isValid() ? DBGridEh1->datasetRow(DBGridEh1->currentIndex().row()) : 0;
    // Keeps the row inside the dataset. A missing current cell has already become row 0, so the
    // first line is the one removed then.
    r = std::clamp(r, 0, l.rowCount() - 1);
    // When removeLine answers false the totals are left alone.
    if (!removeLine(r))
        return false;
    RecalcTotals();
    return true;
}

// Asks nothing and returns true; the caller sees to the range of the row and to the totals.
bool TFormDocument::removeLine(int row)
{
    m_service->lines()->removeRow(row);
    return true;
}

// Moves in view rows and keeps m_linesAtStart, the mark for a position before the first line.
// Example: going up from the second line lands on the first with the mark off; going up once more
// stays there and sets it.
void TFormDocument::moveLine(int how)
{
    if (!DBGridEh1 || !DBGridEh1->model())
        return;
    const int rows = DBGridEh1->model()->rowCount();
    if (rows == 0) {
        m_linesAtStart = true;
        return;
    }
    const int current = DBGridEh1->currentIndex().isValid() ? DBGridEh1->currentIndex().row() : 0;
    int target = current;
    switch (how) {
    case 0:
        target = 0;
        m_linesAtStart = true;
        break;
    case 1:
        // A move before the first line sets the mark; a move up onto it does not.
        m_linesAtStart = current == 0;
        target = std::max(current - 1, 0);
        break;
    case 2:
        target = std::min(current + 1, rows - 1);
        m_linesAtStart = false;
        break;
    default:
        target = rows - 1;
        m_linesAtStart = false;
        break;
    }
    // The column is kept, so the operator moves straight up or down.
    const int col = DBGridEh1->currentIndex().isValid() ? DBGridEh1->currentIndex().column() : 0;
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(target, col));
}

// Returns true when the action was used up. The kind is asked first, then come actions that work
// without a bill, then those that need an open one, and last those that depend on whether it is
// audited.
bool TFormDocument::handleHotKey(int action)
{
    if (action <= 0)
        return false;
    if (kindHotKeyFirst(action))
        return true;
    DocumentService &s = *m_service;
    switch (action) {
    case 101:
        Edit_ID->setFocus();
        return true;
    case 421:
        // The print format is read afresh at each print, so the one chosen
        // here prints next.
        if (TFormDM *dm = TFormDM::instance())
            dm->EditPrintFormats(this, QStringLiteral("DJ"), def().printKindCode());
        return true;
    case 701:
    case 702: {
        bool noPrior = false;
        QString number;
        try {
            // Stepping only finds the neighbouring number; showNumberAndOpen then opens it with
            // the usual checks of rights.
            number = s.adjacentNumber(action == 701 ? QStringLiteral("prior") : QStringLiteral("next"), &noPrior);
        } catch (const db::DbError &e) {
            BLL_2::ShowMsgReason(this, QStringLiteral("打开失败！"), e.message());
            return true;
        }
        if (noPrior) {
            BLL_2::ShowMsg(this, core::noPriorBillText(), QStringLiteral("提示"));
            return true;
        }
        // When there is no other number, the bill on screen is not loaded again and keeps its
        // edits.
        if (!number.isEmpty() && number != s.number())
            showNumberAndOpen(number);
        // A false here makes eventFilter pass the key on to the control after the step.
        return def().steppingConsumesKey;
    }
    default:
        break;
    }
    if (!s.isOpen())
        return false;
    // 406 and 407 are the price adjustment's own numbers for the picture
    // (without stock) and the search.
    if (def().goodsLines && (action == 403 || action == 404 || action == 406 || action == 407)) {
        // 403 hands over the stock department and 406 an empty one; otherwise the two are the
        // same. Without a current line nothing is shown, yet the key counts as used.
        if ((action == 403 || action == 406) && DBGridEh1 && DBGridEh1->currentIndex().isValid() && s.lines())
            core::entryPoints().showGoodsPicture(
                s.lines()->value(DBGridEh1->datasetRow(DBGridEh1->currentIndex().row()), QStringLiteral("SPBM")).toString(),
                action == 403 ? s.stockDept() : QString());
        if ((action == 404 || action == 407) && s.lines()) {
            const QModelIndex at = DBGridEh1 ? DBGridEh1->currentIndex() : QModelIndex();
            // Holds the current dataset row, or -1 without one. After a successful search the grid
            // goes to the row it then holds, in the same column.
            int row = at.isValid() ? DBGridEh1->datasetRow(at.row()) : -1;
            if (core::entryPoints().searchGoods(*s.lines(), goodsSearchMode(), row) == core::Outcome::Ok && DBGridEh1
                && row >= 0)
                DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), qMax(0, at.column())));
            // Runs whatever the outcome of the search was.
            afterGoodsSearch();
        }
        return true;
    }
    if (!s.isAudited()) {
        if (action == 501) {
            // The key follows the button: while that is disabled nothing happens, but the key is
            // still consumed.
            if (btOK->isEnabled())
                btOKClick();
            return true;
        }
        if (action == 801) {
            // With the mark still set, as right after opening, the key removes nothing although
            // the grid may show a current line.
            if (!m_linesAtStart)
                deleteLine();
            return true;
        }
        if (action == 410 && def().goodsLines) {
            // The stock of the current line's goods in every department.
            const QModelIndex at = DBGridEh1 ? DBGridEh1->currentIndex() : QModelIndex();
            const QString code = at.isValid() && s.lines()
                                     ? s.lines()->value(DBGridEh1->datasetRow(at.row()), QStringLiteral("SPBM")).toString()
                                     : QString();
            if (!code.isEmpty())
                core::stockServices().showStockDistribution(this, code);
            return true;
        }
        return kindHotKey(action);
    }
    // Reached only with an audited bill; of the remaining actions just this one means anything
    // there.
    if (action == 502) {
        if (btNotOK->isEnabled())
            btNotOKClick();
        return true;
    }
    return false;
}

// Sees the key events of the whole application, so it first narrows them to this window and its
// children. Qt sends ShortcutOverride before the key press; accepting it makes the key arrive as a
// press, which is where the action runs.
bool TFormDocument::eventFilter(QObject *watched, QEvent *e)
{
    const QEvent::Type type = e->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || m_forwarding || !watched->isWidgetType())
        return QWidget::eventFilter(watched, e);
    auto *target = static_cast<QWidget *>(watched);
    // Other windows (dialogs this one opened among them) keep their keys.
    if (target != this && !isAncestorOf(target))
        return QWidget::eventFilter(watched, e);
    auto *key = static_cast<QKeyEvent *>(e);
    const int action = findHotKey ? findHotKey(*key) : 0;
    if (type == QEvent::ShortcutOverride) {
        // A hot key comes as a key press, never as some control's shortcut.
        if (action > 0) {
            e->accept();
            return true;
        }
        return QWidget::eventFilter(watched, e);
    }
    // Stored for each key press, also as 0 when it is no hot key, because keyPressEvent hands it
    // to EnterAsTab.
    LastHotKeyAction = action;
    if (action <= 0)
        return QWidget::eventFilter(watched, e);
    const bool taken = handleHotKey(action);
    // Opening the other bill may have destroyed the control, hence the guarded pointer. The key is
    // sent as a copy, and m_forwarding lets that copy pass this filter, which would otherwise step
    // again. LastHotKeyAction is 0 meanwhile, so the copy counts as an ordinary key.
    if (!taken && (action == 701 || action == 702) && !def().steppingConsumesKey) {
        // The step was taken; the control gets the key as well, once.
        const QPointer<QWidget> alive(target);
        const std::unique_ptr<QEvent> copy(key->clone());
        LastHotKeyAction = 0;
        m_forwarding = true;
        if (alive)
            QCoreApplication::sendEvent(alive, copy.get());
        m_forwarding = false;
    }
    // A hot key ends here even when handleHotKey had no use for it; apart from the forwarded step
    // the control does not see it.
    e->accept();
    return true;
}

// Gets the keys that the focused control left unused. A forwarded copy is not turned into a Tab,
// so it does not move the focus.
void TFormDocument::keyPressEvent(QKeyEvent *e)
{
    // Hot keys were taken before the control saw the key (eventFilter).
    int key = e->key();
    if (!m_forwarding && core::EnterAsTab(this, QApplication::focusWidget(), key, LastHotKeyAction)) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// True means that the window may close. It asks only about an open, unaudited bill with pending
// changes, and No is the default.
bool TFormDocument::FormCloseQuery()
{
    DocumentService &s = *m_service;
    if (!s.isOpen() || s.isAudited() || !s.hasPendingChanges())
        return true;
    return BLL_2::ShowMsg(this, texts::unsavedClose(), QStringLiteral("提示"), ui::Icon::Question, ui::Buttons::YesNo,
                          ui::Button::No)
           == ui::Button::Yes;
}

void TFormDocument::closeEvent(QCloseEvent *e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    // Also sets the mark that keeps the destructor from writing a second time. It comes after the
    // question, so a refused close writes nothing.
    writeRemembered();
    m_service->close();
    e->accept();
}

void TFormDocument::tbExitClick()
{
    // In a modal kind the window sits inside a dialog. Closing the dialog leads to
    // DocumentDialog::reject and its question, while closing only the inner widget would leave an
    // empty dialog standing.
    if (auto *dialog = qobject_cast<QDialog *>(window()); dialog && static_cast<QWidget *>(dialog) != static_cast<QWidget *>(this))
        dialog->close();
    else
        close();
}

// Returns false when there is no data module or no format file, or when an error was shown.
// Template, sources and variables are locals to which the render input refers, so rendering has to
// finish inside this block.
bool TFormDocument::printBill()
{
    TFormDM *dm = TFormDM::instance();
    if (!dm)
        return false;
    const core::PrintFormatFile f = core::GetBillPrintFile(*dm, def().printKindCode());
    if (f.path.isEmpty())
        return false;
    const QString title = def().printTitle.isEmpty() ? def().caption : def().printTitle;
    try {
        const report::Template t = report::Template::load(f.path);
        const core::DatasetSource header(m_service->header());
        std::optional<core::DatasetSource> lines;
        if (db::Dataset *printed = printedLines()) {
            lines.emplace(*printed);
            // outputLines may name the rows to print; without an answer the source keeps its own
            // rows.
            if (auto rows = outputLines())
                lines->setRows(std::move(*rows));
        }
        const double amount = printAmount();
        // A bill without lines uses its header as the line source too, since a source is required
        // here.
        core::PrintVariables variables(*dm, header, lines ? static_cast<const report::DataSource &>(*lines) : header,
                                       amount, title);
        report::RenderInput in;
        in.header = &header;
        in.lines = lines ? &*lines : nullptr;
        // Starts with the format's value and goes through printVariables before it is tested. With
        // 0 or less the render input keeps its own setting.
        int rowsPerPage = f.allRows;
        in.variable = printVariables(variables.function(), rowsPerPage);
        if (rowsPerPage > 0)
            in.rowsPerPage = rowsPerPage;
        const report::Document doc = report::render(t, in);
        // A preview ends the job without the message that printing is done. Both ways ask for at
        // least one copy, so a stored 0 gives 1.
        if (f.preview) {
            report::showPreview(this, doc, title, std::max(f.allCopies, 1));
            return true;
        }
        report::printDirect(doc, std::max(f.allCopies, 1));
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("打印失败！"), QString::fromUtf8(e.what()));
        return false;
    }
    BLL_2::ShowMsg(this, QStringLiteral("打印完成！"), kTip, ui::Icon::Information);
    return true;
}

// A kind without an amount column prints with 0.
double TFormDocument::printAmount()
{
    return def().printAmountColumn.isEmpty() ? 0 : m_service->headerValue(def().printAmountColumn).toDouble();
}

// The bill is saved before printing, so the paper agrees with what is stored; a refused save also
// stops the print. The company data is tested after that, so the save stands even when this test
// ends the print.
void TFormDocument::tbPrintClick()
{
    DocumentService &s = *m_service;
    if (!def().printButton || !s.isOpen() || lacks(QStringLiteral("Print")) || !SaveBill(true, QStringLiteral("保存"), SaveFor::Output))
        return;
    const core::AccountSetOptions &o = s.session().options;
    if (def().companyDataToPrint
        && (o.CompanyFullName.isEmpty() || o.CompanyAddress.isEmpty() || o.CompanyPhone.isEmpty())) {
        BLL_2::ShowMsg(this, QStringLiteral("请先在[系统维护->帐套选项->常规]中设置本单位的全称、简称、地址及电话！"));
        return;
    }
    printBill();
}

// Shown columns are exported under the titles the grid has at that moment. Returns false for a
// kind without lines.
bool TFormDocument::exportLines(const QString &title)
{
    db::Dataset *lines = m_service->lines();
    if (!lines)
        return false;
    QHash<QString, QString> labels;
    if (DBGridEh1)
        for (int i = 0; i < DBGridEh1->columnCountShown(); ++i)
            labels.insert(DBGridEh1->fieldName(i), DBGridEh1->gridColumn(i).column.title);
    core::DatasetSource source(*lines, labels);
    if (auto rows = outputLines())
        source.setRows(std::move(*rows));
    return core::ExportToExcel(this, source, title, QStringLiteral("黑体"), 18);
}

void TFormDocument::tbDCClick()
{
    DocumentService &s = *m_service;
    // As with printing, the bill is saved first and a refused save stops the export.
    if (!s.isOpen() || lacks(QStringLiteral("Export")) || !SaveBill(true, QStringLiteral("保存"), SaveFor::Output))
        return;
    exportLines(s.session().options.CompanyFullName + def().caption);
}

void TFormDocument::btDYPZClick()
{
    core::entryPoints().showVoucher(this, m_service->headerValue(QStringLiteral("PZH")).toString());
}

void TFormDocument::btJSLCClick()
{
    core::entryPoints().showSettlementHistory(this, m_service->header(), def().kind);
}

// QDialog sends both Esc and its close box here, so one question covers both. form is empty until
// the dialog has been filled.
void DocumentDialog::reject()
{
    if (form && !form->FormCloseQuery())
        return;
    QDialog::reject();
}

// Describes a kind to the window registry in one of two shapes: a child window made by the factory
// itself, or a dialog built around it. The lambdas copy the factory and the texts they need, so
// they do not depend on def after the return.
core::WindowEntry documentWindowEntry(const DocumentKindInfo &def, std::function<TFormDocument *(QWidget *)> factory)
{
    core::WindowEntry e;
    e.code = def.windowCode();
    e.caption = def.caption;
    e.menuRight = def.menuRight;
    e.mode = def.mode;
    // Unlike showNumberAndOpen it does not force m_numberChanged. A window that already shows this
    // number keeps its open bill and edits instead of loading again.
    const auto showNumber = [](TFormDocument &w, const QString &number) {
        w.Edit_ID->setText(number);
        w.Edit_IDExit();
    };
    if (def.mode == core::OpenMode::Child) {
        e.factory = [factory](QWidget *parent) -> QWidget * { return factory(parent); };
        e.showNumber = [showNumber](QWidget &window, const QString &number) {
            if (auto *w = qobject_cast<TFormDocument *>(&window))
                showNumber(*w, number);
        };
        return e;
    }
    // A modal kind runs in a dialog of its own, created for each use; Esc and
    // the close box ask the window's close question first.
    auto host = [factory, name = def.windowClass, caption = def.caption](QWidget *parent, TFormDocument **form) {
        auto *dialog = new DocumentDialog(parent);
        // The dialog takes over the kind's window name, which init had given to the form; the form
        // is renamed so the two differ.
        dialog->setObjectName(name);
        dialog->setWindowTitle(caption);
        auto *layout = new QVBoxLayout(dialog);
        *form = factory(dialog);
        (*form)->setObjectName(name + QStringLiteral("_frame"));
        layout->addWidget(*form);
        // From here on reject() can ask the form before the dialog closes.
        dialog->form = *form;
        return dialog;
    };
    e.factory = [host](QWidget *parent) -> QWidget * {
        TFormDocument *form = nullptr;
        QDialog *d = host(parent, &form);
        // Opened without a number, a modal kind starts a new bill at once.
        form->tbADDClick();
        return d;
    };
    // The second way into a modal kind: the dialog opens on a given number and makes no new bill
    // number.
    e.factoryForNumber = [host, showNumber](QWidget *parent, const QString &number) -> QDialog * {
        TFormDocument *form = nullptr;
        QDialog *d = host(parent, &form);
        showNumber(*form, number);
        return d;
    };
    return e;
}

} // namespace business
