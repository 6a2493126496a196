/*
 * Builds shared tool-bar and date controls and resolves typed text to one business partner. The
 * controls are children of the given parent, so Qt deletes them with it. They work on the session
 * held by DM(), which supplies the server date, the period rules and the connection.
 */
#include "QueryParts.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/Periods.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace queries {

QToolButton *addToolButton(QWidget *parent, QHBoxLayout *bar, const char *name, const QString &caption)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    bar->addWidget(b);
    return b;
}

DateRow addDateRow(QWidget *parent, QHBoxLayout *row, const QString &label)
{
    TFormDM &dm = DM();
    // The server's date comes first; the local clock is used only when there is none.
    const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    DateRow d;
    d.period = new QComboBox(parent);
    d.period->setObjectName(QStringLiteral("ComboBox_sd"));
    core::FillPeriodCombo(d.period);
    d.from = new QDateEdit(today, parent);
    d.to = new QDateEdit(today, parent);
    d.from->setObjectName(QStringLiteral("DateTimePicker1"));
    d.to->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit *e : {d.from, d.to}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    // The lambda holds a copy of d, so it outlives this function. Qt sends activated only for a
    // user's choice, not when code sets the index.
    QObject::connect(d.period, &QComboBox::activated, parent,
                     [d] { DM().ApplyPeriod(d.period->currentText(), d.from, d.to); });
    row->addWidget(d.period);
    row->addWidget(new QLabel(label, parent));
    row->addWidget(d.from);
    row->addWidget(new QLabel(QStringLiteral("至"), parent));
    row->addWidget(d.to);
    return d;
}

PartnerFound lookupPartner(QWidget *owner, const QString &text, bool phones)
{
    PartnerFound out;
    TFormDM &dm = DM();
    db::Connection &c = dm.MainConnection;
    db::Dataset partners(c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    QString sql = QStringLiteral("select * from BM_WLDW where (BM=?");
    QVariantList p{text};
    // JP is always searched, DH and SJ only with phones. Each added clause needs its own pattern
    // in p: two values without phones, four with them.
    for (const char *col : {"JP", "DH", "SJ"}) {
        if (!phones && qstrcmp(col, "JP") != 0)
            continue;
        sql += QStringLiteral(" or ") + c.dialect().likeClause(QLatin1String(col));
        p << db::Dialect::containsPattern(text);
    }
    sql += QStringLiteral(") and QY_FLAG='T'") + dm.PartnerKindFilter(QStringLiteral("DWLX"));
    // A typed text is looked up in a bounded list.
    partners.load(c.dialect().limit(sql + QStringLiteral(" order by BM"), 200), p);
    if (partners.rowCount() == 0) {
        BLL_2::ShowMsg(owner, QStringLiteral("无符合条件的往来单位！"));
        return out;
    }
    // Row 0 is read below, so the match list must leave the chosen partner there. Cancelling
    // returns found = false without a message.
    if (partners.rowCount() > 1 && core::entryPoints().showPartnerMatches(partners) != core::Outcome::Ok)
        return out;
    out.found = true;
    out.code = partners.value(0, QStringLiteral("BM")).toString();
    out.name = partners.value(0, QStringLiteral("MC")).toString();
    return out;
}

} // namespace queries
