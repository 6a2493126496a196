// TFormXS_QDYH "店长签单优惠": a signatory holding the price-change right
// signs new line prices of an unaudited sales ticket with his password. The
// rules live in SignOffService; the dialog keeps the screen.
#pragma once

#include "business/DocumentService.h"
#include "core/GridLayouts.h"
#include "platform/db/Dataset.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace ui {
class DataGrid;
}

namespace sales {

struct Signatory {
    QString BM, MC;
};

class SignOffService {
public:
    SignOffService(db::Connection &c, const core::AccountSetOptions &options);

    void open(const QString &number);
    db::Dataset &header() { return *m_header; }
    db::Dataset &lines() { return *m_lines; }
    // A line value was edited: the line arithmetic.
    void lineChanged(int row, const QString &column);
    // Staff of the ticket's department by code or login name.
    std::vector<Signatory> findSignatory(const QString &text);
    // Checks the signatory and writes the signed prices, the header totals
    // and QDR in one unit; the refusal text (and nothing written) otherwise.
    // Throws db::DbError when the unit fails.
    std::optional<QString> confirm(const QString &code, const QString &password, QString *focusField = nullptr);

private:
    db::Connection &m_c;
    const core::AccountSetOptions &m_options;
    std::unique_ptr<db::Dataset> m_header, m_lines;
};

class TFormXS_QDYH : public QDialog {
    Q_OBJECT
public:
    // The dialog on the ticket; the caller shows it modally and frees it.
    static TFormXS_QDYH *CreateByID(QWidget *owner, const QString &number);
    // The same on an opened service, with the operator's layout context and
    // rights test (true: the right is missing) for the column setup.
    static TFormXS_QDYH *Create(QWidget *owner, std::unique_ptr<SignOffService> service,
                                const core::GridLayoutContext &layout,
                                std::function<bool(QWidget *, const QString &)> lacksRight);

    SignOffService &service() { return *m_service; }
    QLineEdit *Edit_QDRBM = nullptr, *Edit_MM = nullptr;
    QLabel *Label_QDRMC = nullptr;
    QPushButton *btOK = nullptr, *btExit = nullptr;
    QToolButton *tbSZBL = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;

public slots:
    void btOKClick();
    void Edit_QDRBMExit();
    void chooseSignatory(const QString &filter);
    // 表栏: the column setup of the grid under "XS_QDYH".
    void tbSZBLClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    TFormXS_QDYH(QWidget *owner, std::unique_ptr<SignOffService> service);
    std::unique_ptr<SignOffService> m_service;
    bool m_codeChanged = false;
    bool m_recalc = true;
    core::GridLayoutContext m_layout;
    std::function<bool(QWidget *, const QString &)> m_lacksRight;
};

} // namespace sales
