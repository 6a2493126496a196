#include "GoodsForm.h"

#include "GoodsList.h"
#include "ImportDataForm.h"
#include "core/BLL_1.h"
#include "core/DMForm.h"
#include "core/LineMaths.h"
#include "core/WindowRegistry.h"
#include "platform/ini/IniFile.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata {

void fillBarcodesAfterImport(db::Dataset &goods, int fromRow)
{
    for (int row = fromRow; row < goods.rowCount(); ++row) {
        const QString tm = goods.value(row, QStringLiteral("TM")).toString().trimmed();
        const QString isbn = goods.value(row, QStringLiteral("SX04")).toString().trimmed();
        if (tm.isEmpty() && !isbn.isEmpty())
            goods.setValue(row, QStringLiteral("TM"), core::Isbn10To13(isbn));
        else if (!tm.isEmpty() && isbn.isEmpty())
            goods.setValue(row, QStringLiteral("SX04"), core::Isbn13To10(tm));
    }
}

TFormZL_SP::TFormZL_SP(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormZL_SP"));
    setWindowTitle(QStringLiteral("商品资料"));
    m_list = new GoodsList(DM().MainConnection, true, this);

    auto *bar = new QHBoxLayout;
    const auto button = [&](const QString &text, std::function<void()> fn) { addToolButton(bar, text, this, std::move(fn)); };
    button(QStringLiteral("保存[&S]"), [this] { save(); });
    button(QStringLiteral("导入[&I]"), [this] { importFromExcel(); });
    button(QStringLiteral("简拼[&J]"), [this] { rebuildPinyin(); });
    button(QStringLiteral("新增"), [this] { m_list->insertRow(); });
    button(QStringLiteral("删除"), [this] { m_list->deleteRow(); });
    button(QStringLiteral("退出[&E]"), [this] { close(); });
    m_hideDisabled = new QCheckBox(QStringLiteral("不显示停用商品"));
    m_hideDisabled->setChecked(true);
    bar->addWidget(m_hideDisabled);
    bar->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_list, 1);

    const QString section = objectName();
    int pageSize = DM().DefaultIni ? DM().DefaultIni->readInteger(section, QStringLiteral("PageSize"), 0) : 0;
    if (DM().Options.ForcePaging) {
        const int forced = DM().Options.PageSizes[1];
        if (forced > 0)
            pageSize = pageSize == 0 ? forced : qMin(pageSize, forced);
    }
    m_list->setPageSize(pageSize);
    m_list->beforeReload = [this] {
        if (ui::askYesNo(this, QStringLiteral("数据没有保存，现在保存吗？"), true))
            return save();
        m_list->goods().cancelChanges();
        return true;
    };
    connect(m_hideDisabled, &QCheckBox::toggled, this, [this](bool on) {
        m_list->setEnabledOnly(on);
        m_list->load(1);
    });
    connect(m_list->tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const QString datum = BLL_1::nodeDatum(item);
        if (datum == QLatin1String("AddNewCode") && ui::askYesNo(this, QStringLiteral("您确信要新增类别吗?")))
            core::openWindow(QStringLiteral("ZL_SPLB"), this);
        else if (datum == QLatin1String("RefreshTreeView") && ui::askYesNo(this, QStringLiteral("您确信要刷新列表吗?")))
            m_list->refillTree();
    });
    // Without an account set (a walk over the windows) the list stays empty.
    if (DM().MainConnection.isOpen())
        m_list->refillTree();
    if (m_list->tree()->topLevelItemCount() > 0)
        m_list->tree()->setCurrentItem(m_list->tree()->topLevelItem(0));
}

bool TFormZL_SP::save()
{
    return m_list->save();
}

void TFormZL_SP::importFromExcel()
{
    db::Dataset &goods = m_list->goods();
    const int before = goods.rowCount();
    m_list->rules().setImportMode(true);
    TFormImportData dialog(QStringLiteral("ZL_SP"), goodsGridFields(), goods,
                           [this] {
                               const int row = m_list->goods().appendRow();
                               m_list->rules().fillNewRow(row, m_list->category());
                               return row;
                           },
                           this);
    ui::dialogs().runModal(dialog);
    m_list->rules().setImportMode(false);
    if (goods.rowCount() != before)
        fillBarcodesAfterImport(goods, before);
}

void TFormZL_SP::rebuildPinyin()
{
    BLL_1::RebuildPinyin(DM().MainConnection, QStringLiteral("MC"), QStringLiteral("JP"), m_list->goods(), this);
}

void TFormZL_SP::closeEvent(QCloseEvent *e)
{
    if (m_list->goods().hasChanges() && !ui::askYesNo(this, QStringLiteral("数据还没有保存，您确信要退出吗？"))) {
        e->ignore();
        return;
    }
    if (DM().DefaultIni)
        DM().DefaultIni->writeInteger(objectName(), QStringLiteral("PageSize"), m_list->pageSize());
    e->accept();
}

} // namespace masterdata
