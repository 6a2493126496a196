// Small pieces the order and replenishment windows share: the session a
// window owns (from the data module, or one a test gives), and the code
// lists of departments, staff and settlement methods in combo boxes.
#pragma once

#include "business/DocumentService.h"

#include <QComboBox>
#include <memory>

namespace sales {

class OwnedSession {
protected:
    explicit OwnedSession(business::DocumentSession *given);
    std::unique_ptr<business::DocumentSession> m_owned;
    business::DocumentSession &session;
};

// Fills the box with "code name" items (the code as item data) from the
// rows of the dataset, keeping the signals quiet.
void fillCodeBox(QComboBox &box, const db::Dataset &rows, const QString &nameColumn = QStringLiteral("MC"));
// Selects the code's item (none for an unknown or empty code), quietly.
void showCode(QComboBox &box, const QString &code);
QString codeOf(const QComboBox &box);
QString nameOf(const QComboBox &box);

// The operator's departments (sections included) and the enabled staff of
// a department into the boxes.
void openDepartments(business::DocumentSession &s, QComboBox &box);
void openStaff(business::DocumentSession &s, QComboBox &box, const QString &dept);

} // namespace sales
