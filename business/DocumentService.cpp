#include "DocumentService.h"

#include "core/DMForm.h"
#include "core/PrintFormats.h"
#include "core/RightsCheck.h"
#include "platform/db/Transaction.h"

namespace business {

namespace texts {
QString auditedNoDelete() { return QStringLiteral("该单已审核通过，不能删除！"); }
QString confirmDelete() { return QStringLiteral("您确信要删除该单吗?"); }
QString unsavedClose() { return QStringLiteral("数据还没有保存，您确信要退出吗？"); }
QString bookedNoUnaudit() { return QStringLiteral("该单已记帐，取消审核前，请先反记帐(编制)！"); }
QString laterSettlement() { return QStringLiteral("该单已有其它相关结算记录，不能取消审核！"); }
QString missingQuantity(const QString &caption)
{
    return QStringLiteral("当前行的[") + caption + QStringLiteral("]还没有填写呢！");
}
QString noLines() { return QStringLiteral("还没有填写商品明细呢！"); }
QString renumbered(const QString &from, const QString &to)
{
    return QStringLiteral("单号[") + from + QStringLiteral("]已被其他用户使用，本单已改存为[") + to +
           QStringLiteral("]！");
}
} // namespace texts

DocumentSession DocumentSession::fromDataModule(TFormDM &dm)
{
    DocumentSession s;
    s.connection = &dm.MainConnection;
    s.login = dm.Login;
    s.rights = dm.Rights;
    s.options = dm.Options;
    s.defaultIni = dm.DefaultIni.get();
    return s;
}

core::BillNoContext DocumentSession::numbering()
{
    core::BillNoContext ctx;
    ctx.connection = connection;
    ctx.operatorCode = login.OperatorCode;
    ctx.operatorID = &login.OperatorID;
    ctx.ztNo = login.ZTNo;
    ctx.day = login.ServerDate.isValid() ? login.ServerDate : QDate::currentDate();
    ctx.loginName = login.LoginName;
    ctx.operatorName = login.OperatorName;
    ctx.otherRights = rights.OtherRights;
    ctx.deptRights = rights.DeptRights;
    return ctx;
}

bool DocumentSession::seesAllBills() const
{
    return rights.hasOther(login.LoginName, QStringLiteral("SEE_ALL_DJ"));
}

DocumentService::DocumentService(const DocumentKindInfo &def, DocumentSession &session)
    : m_def(def), m_session(session)
{
    makeDatasets();
}

DocumentService::~DocumentService() = default;

void DocumentService::makeDatasets()
{
    db::Connection &c = connection();
    m_header = std::make_unique<db::Dataset>(c, m_def.headerTable(), QStringList{QStringLiteral("ID")});
    // A header write must still find the bill unaudited.
    m_header->setGuardColumns({QStringLiteral("SH")});
    auto lineSet = [&](const QString &table) {
        auto ds = std::make_unique<db::Dataset>(c, table, QStringList{QStringLiteral("ID"), QStringLiteral("XH")});
        ds->setReplaceByParent({QStringLiteral("ID")});
        return ds;
    };
    if (m_def.hasLines)
        m_lines = lineSet(m_def.lineTable());
    if (m_def.hasSettlement)
        m_settlement = lineSet(m_def.settlementTable());
}

bool DocumentService::isAudited() const
{
    return m_open && m_header->rowCount() > 0 && m_header->value(0, QStringLiteral("SH")).toString() == QLatin1String("T");
}

QVariant DocumentService::headerValue(const QString &column) const
{
    if (!m_open || m_header->rowCount() == 0)
        return {};
    return m_header->value(0, column);
}

bool DocumentService::openHeader(const QString &number)
{
    m_number = number;
    m_header->load(QStringLiteral("select * from %1 where ID=?").arg(m_def.headerTable()), {number});
    m_open = m_header->rowCount() > 0;
    m_new = false;
    return m_open;
}

void DocumentService::openRest()
{
    auto load = [&](db::Dataset *ds) {
        if (ds)
            ds->load(QStringLiteral("select * from %1 where ID=? order by XH").arg(ds->table()), {m_number});
    };
    load(m_lines.get());
    load(m_settlement.get());
    if (m_open && !m_new)
        afterLoad();
}

void DocumentService::startNew(const QString &number)
{
    m_number = number;
    for (db::Dataset *ds : {m_header.get(), m_lines.get(), m_settlement.get()})
        if (ds && ds->columnCount() == 0)
            ds->load(QStringLiteral("select * from %1 where ID=?").arg(ds->table()), {QString()});
    m_header->setColumns(m_header->columns());
    const int r = m_header->appendRow();
    m_header->setValue(r, QStringLiteral("ID"), number);
    m_header->setValue(r, QStringLiteral("ZDR"), m_session.login.OperatorName);
    m_header->setValue(r, QStringLiteral("SH"), QStringLiteral("F"));
    for (const QString &text : {QStringLiteral("ZY"), QStringLiteral("BZ")})
        if (m_header->columnIndex(text) >= 0)
            m_header->setValue(r, text, QString());
    m_open = true;
    m_new = true;
    fillNewHeader(r);
    if (m_lines && m_def.firstEmptyLine) {
        const int l = m_lines->appendRow();
        m_lines->setValue(l, QStringLiteral("ID"), number);
        m_lines->setValue(l, QStringLiteral("XH"), 1);
        fillNewLine(l);
    }
}

void DocumentService::close()
{
    for (db::Dataset *ds : {m_header.get(), m_lines.get(), m_settlement.get()})
        if (ds)
            ds->setColumns(ds->columns());
    m_open = false;
    m_new = false;
    m_number.clear();
}

bool DocumentService::hasPendingChanges() const
{
    return m_header->hasChanges() || (m_lines && m_lines->hasChanges());
}

void DocumentService::setSummary(const QString &goodsName)
{
    core::SetBillSummary(connection(), m_def.kind, *m_header, goodsName);
}

std::optional<Refusal> DocumentService::checkLines()
{
    if (!m_lines || !m_def.goodsLines)
        return std::nullopt;
    db::Dataset &l = *m_lines;
    int pos = 0;
    while (pos < l.rowCount()) {
        if (l.value(pos, QStringLiteral("SPBM")).toString().trimmed().isEmpty()) {
            l.removeRow(pos);
            continue;
        }
        if (l.value(pos, m_def.quantityColumn).toDouble() == 0)
            return Refusal{texts::missingQuantity(m_def.quantityCaption), m_def.quantityColumn, pos};
        if (l.value(pos, QStringLiteral("XH")).toInt() != pos + 1)
            l.setValue(pos, QStringLiteral("XH"), pos + 1);
        if (l.value(pos, QStringLiteral("ID")).toString() != m_number)
            l.setValue(pos, QStringLiteral("ID"), m_number);
        if (pos == 0)
            setSummary(l.value(0, QStringLiteral("SPMC")).toString());
        ++pos;
    }
    if (l.rowCount() == 0)
        return Refusal{texts::noLines(), QStringLiteral("SPBM"), -1};
    return std::nullopt;
}

std::optional<Refusal> DocumentService::check()
{
    if (!m_open)
        return Refusal{};
    if (auto r = checkHeader())
        return r;
    return checkLines();
}

void DocumentService::claimUnaudited()
{
    db::execOne(connection(),
                QStringLiteral("update %1 set SH='F' where ID=? and SH='F'").arg(m_def.headerTable()), {m_number});
}

QString DocumentService::takeNumber()
{
    core::BillNoContext ctx = m_session.numbering();
    QString number = core::saveBillSerial(ctx, m_def.kind, m_number);
    // A number saved under another series (typed, or of another day) takes
    // no serial; a number that exists already steps on to the next free one.
    for (int i = 0; i < 50; ++i) {
        if (!connection().scalar(QStringLiteral("select 1 from %1 where ID=?").arg(m_def.headerTable()), {number}).isValid())
            return number;
        const QString next = core::saveBillSerial(ctx, m_def.kind, number);
        if (next == number)
            break;
        number = next;
    }
    throw db::ConflictError(QStringLiteral("单号[") + number + QStringLiteral("]已存在！"));
}

void DocumentService::renumber(const QString &number)
{
    m_number = number;
    m_header->setValue(0, QStringLiteral("ID"), number);
    for (db::Dataset *ds : {m_lines.get(), m_settlement.get()})
        if (ds)
            for (int r = 0; r < ds->rowCount(); ++r)
                ds->setValue(r, QStringLiteral("ID"), number);
}

DocumentService::SaveResult DocumentService::save()
{
    SaveResult result;
    if (auto r = check()) {
        result.refusal = r;
        return result;
    }
    const QString proposed = m_number;
    try {
        db::runInTransaction(connection(), [&] {
            if (m_new) {
                const QString number = takeNumber();
                if (number != m_number)
                    renumber(number);
            } else {
                claimUnaudited();
            }
            beforeWrite();
            m_header->write();
            if (m_lines)
                m_lines->write();
            if (m_settlement)
                m_settlement->write();
        });
    } catch (...) {
        if (m_number != proposed)
            renumber(proposed);
        throw;
    }
    if (m_number != proposed)
        result.renumberedFrom = proposed;
    m_new = false;
    return result;
}

void DocumentService::audit()
{
    const QString auditor = m_session.login.OperatorName;
    db::runInTransaction(connection(), [&] {
        db::execOne(connection(),
                    QStringLiteral("update %1 set SH='T',SHR=? where ID=? and SH='F'").arg(m_def.headerTable()),
                    {auditor, m_number});
        PostStock(connection(), stockContext(true), stockSteps(true));
        postEffects(true);
    });
    reload();
}

void DocumentService::unaudit()
{
    const QString auditor = m_session.login.OperatorName;
    db::runInTransaction(connection(), [&] {
        QVariantList p{auditor, m_number};
        QString sql = QStringLiteral("update %1 set SH='F',SHR=? where ID=? and SH='T'").arg(m_def.headerTable());
        if (m_def.voucherGuard && m_header->columnIndex(QStringLiteral("PZH")) >= 0)
            sql += QStringLiteral(" and (PZH is null or PZH='')");
        sql += unauditCondition(p);
        try {
            db::execOne(connection(), sql, p);
        } catch (const db::ConflictError &) {
            if (const auto why = unauditRefusal())
                throw core::PostingRefused(*why);
            throw;
        }
        PostStock(connection(), stockContext(false), stockSteps(false));
        postEffects(false);
    });
    reload();
}

void DocumentService::remove()
{
    if (m_new) {
        close();
        return;
    }
    db::runInTransaction(connection(), [&] {
        claimUnaudited();
        for (const QString &table : {m_def.settlementTable(), m_def.lineTable(), m_def.headerTable()})
            if (!table.isEmpty())
                connection().exec(QStringLiteral("delete from %1 where ID=?").arg(table), {m_number});
    });
    close();
}

void DocumentService::reload()
{
    const QString number = m_number;
    openHeader(number);
    openRest();
}

QString DocumentService::newNumber()
{
    core::BillNoContext ctx = m_session.numbering();
    return core::newBillNo(ctx, m_def.kind);
}

QString DocumentService::adjacentNumber(const QString &direction, bool *noPrior)
{
    core::BillNoContext ctx = m_session.numbering();
    return core::adjacentBillNo(ctx, m_def.kind, m_number, direction, noPrior);
}

QString DocumentService::stockDept()
{
    return CostDept(connection(), headerValue(QStringLiteral("BMBM")).toString());
}

StockPostingContext DocumentService::stockContext(bool audit) const
{
    StockPostingContext ctx;
    ctx.audit = audit;
    ctx.actionWord = audit ? QStringLiteral("审核通过") : QStringLiteral("取消审核");
    ctx.allowNegativeStock = m_session.options.AllowNegativeStock;
    ctx.priceDecimals = m_session.options.PriceDecimals;
    return ctx;
}

std::vector<StockStep> DocumentService::lineSteps(const QString &dept, StockSide side, const QString &valueColumn,
                                                  const QString &variant)
{
    std::vector<StockStep> out;
    if (!m_lines)
        return out;
    for (int r = m_lines->rowCount() - 1; r >= 0; --r) {
        StockStep s;
        s.dept = dept;
        s.goods = m_lines->value(r, QStringLiteral("SPBM")).toString();
        s.side = side;
        s.quantity = m_lines->value(r, m_def.quantityColumn).toDouble();
        s.value = m_lines->value(r, valueColumn).toDouble();
        s.variant = variant;
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace business
