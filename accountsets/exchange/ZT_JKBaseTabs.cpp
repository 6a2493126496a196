// Tabs 2 and 4 of the exchange window: the head office's base data and
// price adjustments going down to the stores.
#include "ZT_JKForm.h"

#include "BaseData.h"
#include "ExchangeFile.h"
#include "HeadOffice.h"
#include "ReplaceQuestion.h"
#include "accountsets/FormSupport.h"
#include "core/DMForm.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace zt;

namespace {

// One base-data file goes to every store, so it is signed under a key of
// its own, kept (sealed) under this code beside the stores' keys, the
// same text at the head office and at each store.
const QString kBaseSender = QStringLiteral("总店");

// The base-data key; asked for when none is kept (typed is then set: it
// is kept once a run with it went well). Empty: cancelled.
QByteArray baseKey(QWidget *w, QString &typed)
{
    // A kept key is used without asking, and typed stays empty. That is how keepKey later knows
    // there is nothing to store.
    QString text = storeKeyText(*DM().DefaultIni, kBaseSender);
    if (text.isEmpty()) {
        if (!ui::dialogs().inputText(w, QStringLiteral("数据密钥"), QStringLiteral("总店基础数据的数据密钥："), true, text))
            return {};
        if (const QString problem = storeKeyProblem(text); !problem.isEmpty()) {
            ui::showWarning(w, problem);
            return {};
        }
        typed = text;
    }
    // Kept and typed text go through the same conversion, so the caller treats both alike. The
    // plain text leaves this function only through typed.
    return digestKeyFromText(text);
}

void keepKey(const QString &typed)
{
    // Both callers return early on a failed run, so a mistyped key does not get this far and the
    // next run asks again.
    if (!typed.isEmpty())
        setStoreKeyText(*DM().DefaultIni, kBaseSender, typed);
}

void done(QWidget *w, const QString &text)
{
    ui::dialogs().message(w, ui::Message{text, QStringLiteral("提示："), ui::Icon::Information, ui::Buttons::Ok, ui::Button::Ok});
}

BaseDataOptions options(bool prices)
{
    BaseDataOptions o;
    o.priceAdjustments = prices;
    // The date from the login is preferred to the clock of this computer, which steps in only when
    // the login holds no valid date.
    o.serverDate = DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate();
    o.sender = kBaseSender;
    return o;
}

} // namespace

// The base tables ticked in the list now.
static std::vector<BaseTable> tickedBase(const QTableWidget *list)
{
    QStringList names;
    // Column 0 holds the table name and column 2 the tick, in the order PageControl1Change fills
    // them. The names come from the visible cells, so the list must be showing this tab's tables
    // when a run starts.
    for (int row = 0; row < list->rowCount(); ++row)
        if (list->item(row, 2)->checkState() == Qt::Checked)
            names << list->item(row, 0)->text();
    return chooseBaseTables(names);
}

// Path and key are checked before setRunning(true), so the early returns have no cursor to
// restore. The result is true only when the export ended without an exception.
bool TFormZT_JK::BitBtn21Click()
{
    memo(1)->clear();
    const QString path = file2()->text().trimmed();
    if (path.isEmpty()) {
        ui::showWarning(this, QStringLiteral("[导出数据文件]还没有填写！"));
        return false;
    }
    // Only the folder has to exist, not the file: for D:/out/base.db the test is made on D:/out.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists()) {
        ui::showWarning(this, QStringLiteral("导出数据文件位置[") + folder + QStringLiteral("]不存在。请重新设置！"));
        return false;
    }
    BaseDataOptions o = options(tjdExport()->isChecked());
    QString typed;
    o.key = baseKey(this, typed);
    if (o.key.isEmpty())
        return false;
    const std::vector<BaseTable> ticked = tickedBase(tableList());
    setRunning(true);
    QStringList lines;
    QString failure;
    // Exceptions become text here instead of leaving the method, so the steps that restore the
    // cursor still run. A refusal is caught first because it is shown through its own message().
    try {
        lines = exportBaseData(DM().MainConnection, path, ticked, o);
    } catch (const ExchangeRefused &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // If the export threw, lines was never assigned, so the memo stays empty and only the failure
    // box reports.
    for (const QString &l : lines)
        add(1, l);
    progress(QString(), 1, 1);
    setRunning(false);
    if (!failure.isEmpty()) {
        ui::showFailure(this, QStringLiteral("导出"), failure);
        return false;
    }
    keepKey(typed);
    done(this, QStringLiteral("导出成功！"));
    return true;
}

bool TFormZT_JK::BitBtn41Click()
{
    memo(3)->clear();
    const QString path = file4()->text().trimmed();
    if (path.isEmpty()) {
        ui::showWarning(this, QStringLiteral("[接收数据文件]还没有填写！"));
        return false;
    }
    // Unlike the export path, this one must name an existing file; a folder of that name is
    // refused too.
    if (!QFileInfo(path).isFile()) {
        ui::showWarning(this, QStringLiteral("[接收数据文件]不存在。请重新设置！"));
        return false;
    }
    BaseDataOptions o = options(tjdImport()->isChecked());
    QString typed;
    o.key = baseKey(this, typed);
    if (o.key.isEmpty())
        return false;
    // Lines reach the memo while the receive is running, not afterwards as in the export.
    o.progress = [this](const QString &line) { add(3, line); };
    o.confirm = [this](const std::vector<BaseTableCount> &counts) { return askReplace(this, counts, true); };
    const std::vector<BaseTable> ticked = tickedBase(tableList());
    setRunning(true);
    BaseDataRun run;
    try {
        run = receiveBaseData(DM().MainConnection, path, ticked, o);
    } catch (const ExchangeRefused &e) {
        // An exception joins the list that also holds the run's own failures, so the one warning
        // below can show either kind.
        run.failures << e.message();
    } catch (const std::exception &e) {
        run.failures << errorText(e);
    }
    progress(QString(), 1, 1);
    setRunning(false);
    // A cancelled run ends silently and skips keepKey, so a key typed for it is asked for again.
    if (run.cancelled)
        return false;
    if (!run.clean()) {
        ui::showWarning(this, run.failures.join(QLatin1Char('\n')));
        return false;
    }
    keepKey(typed);
    done(this, QStringLiteral("接收成功！"));
    return true;
}

// Reads straight from the head office's database, so neither a file path nor the base-data key is
// needed.
bool TFormZT_JK::BitBtn42Click()
{
    memo(3)->clear();
    const std::vector<BaseTable> ticked = tickedBase(tableList());
    if (!ConnectHeadOffice(headOffice()))
        return false;
    BaseDataOptions o = options(tjdImport()->isChecked());
    // Only the download sets this condition; both file routes leave it as options() made it.
    o.deptCondition = DM().DeptFilter(QStringLiteral("BMBM"), QStringLiteral("where"));
    o.progress = [this](const QString &line) { add(3, line); };
    o.confirm = [this](const std::vector<BaseTableCount> &counts) { return askReplace(this, counts, false); };
    setRunning(true);
    const BaseDataRun run = downloadBaseData(headOffice(), DM().MainConnection, ticked, o);
    // Closed before the result is looked at, so a cancelled, failed or good result leaves no open
    // connection behind.
    headOffice().close();
    progress(QString(), 1, 1);
    setRunning(false);
    if (run.cancelled)
        return false;
    if (!run.clean()) {
        ui::showWarning(this, run.failures.join(QLatin1Char('\n')));
        return false;
    }
    done(this, QStringLiteral("自动下载成功！"));
    return true;
}
