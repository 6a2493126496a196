/*
 * Keeps two datasets in step: the list of voucher templates and the lines of the current one.
 * m_current ties them together; select changes it and rereads the lines, so loading, adding and
 * removing a template all end there. check tidies the lines as well as testing the codes, and save
 * runs it before writing both datasets in one transaction. Database errors are not caught here and
 * reach the caller.
 */
#include "Templates.h"

#include "core/BLL_1.h"
#include "platform/db/Transaction.h"

namespace accounting {

namespace texts {
QString templateCodeMissing() { return QStringLiteral("当前行[编码]还没有填呢！"); }
} // namespace texts

TemplateBook::TemplateBook(db::Connection &c) : m_c(c)
{
    m_templates = std::make_unique<db::Dataset>(c, QStringLiteral("BM_PZMB"), QStringList{QStringLiteral("BM")});
    m_lines = std::make_unique<db::Dataset>(c, QStringLiteral("JZPZ_MB"), QStringList{QStringLiteral("BM"), QStringLiteral("XH")});
    // XH is part of a line's key, yet check may renumber it; the parent code BM is what ties the
    // lines to their template.
    m_lines->setReplaceByParent({QStringLiteral("BM")});
}

void TemplateBook::load()
{
    m_templates->load(QStringLiteral("select * from BM_PZMB order by BM"));
    select(m_templates->rowCount() > 0 ? 0 : -1);
}

QString TemplateBook::currentCode() const
{
    return m_current >= 0 && m_current < m_templates->rowCount() ? m_templates->value(m_current, QStringLiteral("BM")).toString()
                                                                 : QString();
}

void TemplateBook::select(int row)
{
    // Set before the load, because currentCode reads it for the query.
    m_current = row >= 0 && row < m_templates->rowCount() ? row : -1;
    m_lines->load(QStringLiteral("select * from JZPZ_MB where BM=? order by XH"), {currentCode()});
}

int TemplateBook::addTemplate()
{
    QString code = m_templates->rowCount() > 0
                       ? m_templates->value(m_templates->rowCount() - 1, QStringLiteral("BM")).toString()
                       : QString();
    BLL_1::NextCode(m_c, code, QStringLiteral("*"), QStringLiteral("01"), QString(), QStringLiteral("BM_PZMB"));
    // A code the list already holds unsaved steps on as well.
    for (int guard = 0; guard < 100 && !code.isEmpty(); ++guard) {
        // The search stops after 100 steps and keeps the code it has then.
        bool taken = false;
        for (int r = 0; r < m_templates->rowCount() && !taken; ++r)
            taken = m_templates->value(r, QStringLiteral("BM")).toString() == code;
        if (!taken)
            break;
        BLL_1::NextCode(m_c, code, QStringLiteral("*"), QStringLiteral("01"), QString(), QStringLiteral("BM_PZMB"));
    }
    const int row = m_templates->appendRow();
    m_templates->setValue(row, QStringLiteral("BM"), code);
    m_templates->setValue(row, QStringLiteral("QY_FLAG"), QStringLiteral("T"));
    // The new row needs its code by now, since select reads the lines by it.
    select(row);
    return row;
}

void TemplateBook::removeTemplate(int row)
{
    if (row < 0 || row >= m_templates->rowCount())
        return;
    const QString code = m_templates->value(row, QStringLiteral("BM")).toString();
    // An inserted row has nothing stored to delete. The row leaves the list only after the
    // transaction, so an error thrown there keeps it.
    if (m_templates->rowState(row) != db::Dataset::RowState::Inserted)
        db::runInTransaction(m_c, [&] {
            m_c.exec(QStringLiteral("delete from JZPZ_MB where BM=?"), {code});
            m_c.exec(QStringLiteral("delete from BM_PZMB where BM=?"), {code});
        });
    m_templates->removeRow(row);
    // Removing index 2 of three rows selects 1; removing the only row gives -1.
    select(std::min(row, m_templates->rowCount() - 1));
}

int TemplateBook::addLine()
{
    const int row = m_lines->appendRow();
    m_lines->setValue(row, QStringLiteral("BM"), currentCode());
    // The count already includes the new row, so the third line gets 3.
    m_lines->setValue(row, QStringLiteral("XH"), m_lines->rowCount());
    return row;
}

std::optional<business::Refusal> TemplateBook::check()
{
    for (int r = 0; r < m_templates->rowCount(); ++r)
        if (m_templates->value(r, QStringLiteral("BM")).toString().trimmed().isEmpty())
            return business::Refusal{texts::templateCodeMissing(), QStringLiteral("BM"), r};
    const QString code = currentCode();
    int pos = 0;
    while (pos < m_lines->rowCount()) {
        if (m_lines->value(pos, QStringLiteral("KMBM")).toString().trimmed().isEmpty()) {
            m_lines->removeRow(pos);
            continue;
        }
        if (m_lines->value(pos, QStringLiteral("XH")).toInt() != pos + 1)
            m_lines->setValue(pos, QStringLiteral("XH"), pos + 1);
        if (m_lines->value(pos, QStringLiteral("BM")).toString() != code)
            m_lines->setValue(pos, QStringLiteral("BM"), code);
        ++pos;
    }
    return std::nullopt;
}

std::optional<business::Refusal> TemplateBook::save()
{
    if (auto r = check())
        return r;
    db::runInTransaction(m_c, [&] {
        m_templates->write();
        m_lines->write();
    });
    return std::nullopt;
}

} // namespace accounting
