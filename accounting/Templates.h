// Voucher templates without a screen: the template list (BM_PZMB) and the
// lines of the current template (JZPZ_MB), new codes, the checks, the save
// of both in one unit and the delete of a template with its lines.
#pragma once

#include "VoucherRules.h"
#include "platform/db/Dataset.h"

#include <memory>

namespace accounting {

namespace texts {
QString templateCodeMissing(); // "当前行[编码]还没有填呢！"
} // namespace texts

class TemplateBook {
public:
    explicit TemplateBook(db::Connection &c);

    db::Dataset &templates() { return *m_templates; }
    db::Dataset &lines() { return *m_lines; }
    db::Connection &connection() { return m_c; }

    // Every template, the first one current.
    void load();
    // Makes a template current: its lines are read again (unsaved line
    // changes of the template left are dropped). -1: none.
    void select(int row);
    int current() const { return m_current; }
    QString currentCode() const;

    // Appends a template with the next free code after the last row's
    // ("01" for the first) and enabled; returns its row.
    int addTemplate();
    // Deletes the stored template and its lines in one unit and removes the row.
    void removeTemplate(int row);
    // A line for the current template.
    int addLine();

    // Every template needs a code; lines without an account go, the others
    // are numbered under the current template.
    std::optional<business::Refusal> check();
    // check, then the templates and the lines in one unit.
    std::optional<business::Refusal> save();
    bool hasChanges() const { return m_templates->hasChanges() || m_lines->hasChanges(); }

private:
    db::Connection &m_c;
    std::unique_ptr<db::Dataset> m_templates, m_lines;
    int m_current = -1;
};

} // namespace accounting
