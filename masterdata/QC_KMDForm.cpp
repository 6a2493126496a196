#include "QC_KMDForm.h"

#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

namespace masterdata {

namespace {

const QString kKind = QStringLiteral("QCKMD");

QString money(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

TFormQC_KMD::TFormQC_KMD(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TFormQC_KMD"));
    setWindowTitle(QStringLiteral("期初会计科目余额单"));
    db::Connection &c = DM().MainConnection;
    m_header = std::make_unique<db::Dataset>(c, QStringLiteral("QCKMD_ZB"), QStringList{QStringLiteral("ID")});
    m_lines = std::make_unique<db::Dataset>(c, QStringLiteral("QCKMD_MX"),
                                            QStringList{QStringLiteral("ID"), QStringLiteral("KMID")});
    m_header->setGuardColumns({QStringLiteral("SH")});

    auto *top = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    bar->addWidget(new QLabel(QStringLiteral("单号"), this));
    bar->addWidget(ComboBox1);
    auto *save = new QPushButton(QStringLiteral("保存[&S]"), this);
    auto *add = new QPushButton(QStringLiteral("新增[&A]"), this);
    bar->addWidget(save);
    bar->addWidget(add);
    top->addLayout(bar);
    m_grid = new QTableView(this);
    m_model = new db::DatasetModel(*m_lines, this);
    m_model->setColumns({{QStringLiteral("KMBM"), QStringLiteral("科目编码"), true},
                         {QStringLiteral("KMMC"), QStringLiteral("科目名称"), true},
                         {QStringLiteral("NC_JF"), QStringLiteral("本年年初|借方")},
                         {QStringLiteral("NC_DF"), QStringLiteral("本年年初|贷方")},
                         {QStringLiteral("LJ_JF"), QStringLiteral("本年累计|借方")},
                         {QStringLiteral("LJ_DF"), QStringLiteral("本年累计|贷方")},
                         {QStringLiteral("YE_JF"), QStringLiteral("期初余额|借方"), true},
                         {QStringLiteral("YE_DF"), QStringLiteral("期初余额|贷方"), true}});
    m_grid->setModel(m_model);
    top->addWidget(m_grid);
    auto *bottom = new QHBoxLayout;
    btOK = new QPushButton(QStringLiteral("审核通过(&T)"), this);
    btNotOK = new QPushButton(QStringLiteral("取消审核(&Q)"), this);
    auto *test = new QPushButton(QStringLiteral("试算平衡(&P)"), this);
    bottom->addWidget(btOK);
    bottom->addWidget(btNotOK);
    bottom->addWidget(test);
    const char *labels[4] = {"资产合计：", "负债合计：", "权益合计：", "资产－负债－权益："};
    for (int i = 0; i < 4; ++i) {
        bottom->addWidget(new QLabel(QString::fromUtf8(labels[i]), this));
        m_boxes[i] = new QLineEdit(this);
        m_boxes[i]->setReadOnly(true);
        bottom->addWidget(m_boxes[i]);
    }
    top->addLayout(bottom);

    connect(save, &QPushButton::clicked, this, [this] { Save(false); });
    connect(add, &QPushButton::clicked, this, [this] { NewBill(); });
    connect(btOK, &QPushButton::clicked, this, [this] { Audit(true); });
    connect(btNotOK, &QPushButton::clicked, this, [this] { Audit(false); });
    connect(test, &QPushButton::clicked, this, [this] { TestBalance(true); });
    connect(ComboBox1, &QComboBox::activated, this, [this](int i) { OpenBill(ComboBox1->itemText(i)); });

    for (db::Rows r = c.query(QStringLiteral("select ID from QCKMD_ZB order by RQ,ID")); r.next();)
        ComboBox1->addItem(r.value(0).toString());
    if (ComboBox1->count() > 0)
        OpenBill(ComboBox1->itemText(ComboBox1->count() - 1));
}

TFormQC_KMD::~TFormQC_KMD() = default;

bool TFormQC_KMD::Audited() const
{
    return m_header->rowCount() > 0 && m_header->value(0, "SH").toString() == QLatin1String("T");
}

void TFormQC_KMD::refreshState()
{
    btOK->setEnabled(m_header->rowCount() > 0 && !Audited());
    btNotOK->setEnabled(Audited());
    m_grid->setEditTriggers(Audited() ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
}

void TFormQC_KMD::NewBill()
{
    if (DM().LacksBillRight(kKind, QStringLiteral("Add")))
        return;
    m_id = DM().NewBillNo(kKind);
    m_isNew = true;
    m_header->load(QStringLiteral("select * from QCKMD_ZB where 1=0"));
    m_lines->load(QStringLiteral("select * from QCKMD_MX where 1=0"));
    const int h = m_header->appendRow();
    m_header->setValue(h, "ID", m_id);
    m_header->setValue(h, "ZDR", DM().Login.OperatorName);
    m_header->setValue(h, "ZY", QStringLiteral("期初会计科目余额"));
    m_header->setValue(h, "SH", QStringLiteral("F"));
    for (db::Rows a = DM().MainConnection.query(
             QStringLiteral("select ID,BM,MC,FL,FX,CC from BM_KM where QY_FLAG='T' order by ID"));
         a.next();) {
        const int r = m_lines->appendRow();
        m_lines->setValue(r, "ID", m_id);
        m_lines->setValue(r, "KMID", a.value(0));
        m_lines->setValue(r, "KMBM", a.value(1));
        m_lines->setValue(r, "KMMC", QString(4 * a.value(5).toInt(), QLatin1Char(' ')) + a.value(2).toString());
        m_lines->setValue(r, "FL", a.value(3));
        m_lines->setValue(r, "FX", a.value(4));
    }
    ComboBox1->setEditText(m_id);
    refreshState();
}

void TFormQC_KMD::OpenBill(const QString &id)
{
    if (DM().LacksBillRight(kKind, QStringLiteral("See")))
        return;
    m_id = id;
    m_isNew = false;
    m_header->load(QStringLiteral("select * from QCKMD_ZB where ID=?"), {id});
    m_lines->load(QStringLiteral("select * from QCKMD_MX where ID=? order by KMID"), {id});
    refreshState();
    TestBalance(false);
}

int TFormQC_KMD::RowOf(const QString &path) const
{
    for (int i = 0; i < m_lines->rowCount(); ++i)
        if (m_lines->value(i, "KMID").toString() == path)
            return i;
    return -1;
}

bool TFormQC_KMD::EnterAmount(int row, const QString &column, const QString &text)
{
    if (Audited() || row < 0 || row >= m_lines->rowCount())
        return false;
    bool ok = false;
    double v = text.trimmed().isEmpty() ? 0 : text.trimmed().toDouble(&ok);
    if (!text.trimmed().isEmpty() && !ok)
        v = 0;
    const QString path = m_lines->value(row, "KMID").toString();
    if (DM().MainConnection.scalar(DM().MainConnection.dialect().limit(QStringLiteral("select 1 from BM_KM where FL=?"), 1),
                                   {path})
            .isValid()) {
        ui::showWarning(this, QStringLiteral("非末级科目，不能直接填写数字！"));
        return false;
    }
    m_lines->setValue(row, column, v == 0 ? QVariant() : QVariant(v));
    rollUpAccount(*m_lines, row, column);
    TestBalance(false);
    return true;
}

bool TFormQC_KMD::Save(bool silent)
{
    if (m_header->rowCount() == 0)
        return false;
    db::Connection &c = DM().MainConnection;
    if (m_header->value(0, "RQ").isNull())
        m_header->setValue(0, "RQ", DM().GetServerNow());
    try {
        db::runInTransaction(c, [&] {
            if (m_isNew)
                DM().SaveBillSerial(kKind, m_id);
            m_header->write();
            m_lines->write();
        });
    } catch (const std::exception &e) {
        if (!silent)
            ui::showFailure(this, QStringLiteral("保存"), QString::fromUtf8(e.what()));
        return false;
    }
    if (m_isNew) {
        ComboBox1->addItem(m_id);
        m_isNew = false;
    }
    if (!silent)
        ui::showInfo(this, QStringLiteral("保存成功！"));
    return true;
}

TrialBalance TFormQC_KMD::TestBalance(bool messages)
{
    const TrialBalance t = trialBalance(*m_lines);
    m_boxes[0]->setText(money(t.assets));
    m_boxes[1]->setText(money(t.liabilities));
    m_boxes[2]->setText(money(t.equity));
    m_boxes[3]->setText(money(t.difference));
    if (messages) {
        if (!t.balanced())
            ui::showWarning(this, QStringLiteral("期初会计科目余额不平,请认真核对！"));
        else
            ui::showInfo(this, QStringLiteral("恭喜您，期初会计科目余额平衡！"));
    }
    return t;
}

bool TFormQC_KMD::Audit(bool audit)
{
    if (m_header->rowCount() == 0 || Audited() == audit)
        return false;
    const TrialBalance t = TestBalance(false);
    if (audit) {
        if (!t.balanced() && !ui::askYesNo(this, QStringLiteral("期初余额不平,您确信要审核通过吗?"), false))
            return false;
        if (!Save(true) || DM().LacksBillRight(kKind, QStringLiteral("OK")))
            return false;
    } else if (DM().LacksBillRight(kKind, QStringLiteral("Not OK"))) {
        return false;
    }
    const QString action = audit ? QStringLiteral("审核通过") : QStringLiteral("取消审核");
    try {
        stampOpeningAccounts(DM().MainConnection, m_id, audit, DM().Login.OperatorName);
    } catch (const std::exception &e) {
        ui::showFailure(this, action, QString::fromUtf8(e.what()));
        return false;
    }
    DM().WriteLog(action + QStringLiteral("[期初会计科目余额单]") + m_id);
    OpenBill(m_id);
    ui::showInfo(this, action + QStringLiteral("成功！"));
    return true;
}

void registerOpeningAccounts()
{
    core::WindowEntry e;
    e.code = QStringLiteral("QC_KMD");
    e.caption = QStringLiteral("期初会计科目余额单");
    e.menuRight = QStringLiteral("ZT_KMYE");
    e.mode = core::OpenMode::Child;
    e.factory = [](QWidget *parent) -> QWidget * { return new TFormQC_KMD(parent); };
    core::registerWindow(std::move(e));
}

} // namespace masterdata
