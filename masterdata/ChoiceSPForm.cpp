#include "ChoiceSPForm.h"

#include "GoodsList.h"
#include "core/DMForm.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ini/IniFile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata {

TFormChoiceSP::TFormChoiceSP(QStringList &parameters, QWidget *parent) : QDialog(parent), m_out(parameters)
{
    setObjectName(QStringLiteral("FormChoiceSP"));
    setWindowTitle(QStringLiteral("<<商品资料>>选择"));
    const QString first = parameters.value(0);
    m_single = parameters.value(1) == QLatin1String("0");
    parameters.clear();

    m_list = new GoodsList(DM().MainConnection, false, this);
    if (DM().Options.LimitGoodsBySupplier && !first.isEmpty() && first != QLatin1String("@@AddNewCode@@"))
        m_list->setSupplier(first);
    int pageSize = DM().DefaultIni ? DM().DefaultIni->readInteger(objectName(), QStringLiteral("PageSize"), 0) : 0;
    const int forced = DM().Options.PageSizes[2];
    if (DM().Options.ForcePaging && forced > 0 && (pageSize == 0 || pageSize > forced))
        pageSize = forced;
    m_list->setPageSize(pageSize);

    auto *bar = new QHBoxLayout;
    auto *choose = new QPushButton(QStringLiteral("选中[&O]"));
    choose->setAccessibleName(QStringLiteral("选中[O]"));
    auto *exit = new QPushButton(QStringLiteral("退出[&E]"));
    exit->setAccessibleName(QStringLiteral("退出[E]"));
    auto *doubleClick = new QCheckBox(QStringLiteral("双击选中"));
    doubleClick->setChecked(true);
    bar->addWidget(choose);
    bar->addWidget(exit);
    bar->addStretch();
    bar->addWidget(doubleClick);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_list, 1);

    connect(choose, &QPushButton::clicked, this, [this] { this->choose(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list->grid(), &QAbstractItemView::doubleClicked, this, [this, doubleClick] {
        if (doubleClick->isChecked())
            this->choose();
    });
    connect(m_list->searchText(), &QLineEdit::returnPressed, this, [this] {
        if (m_list->pageSize() == 0 && !m_list->searchText()->text().isEmpty())
            this->choose();
    });
    // Without an account set (a walk over the windows) the list stays empty.
    if (DM().MainConnection.isOpen())
        m_list->refillTree();
    if (m_list->tree()->topLevelItemCount() > 0)
        m_list->tree()->setCurrentItem(m_list->tree()->topLevelItem(0));
    resize(900, 600);
}

void TFormChoiceSP::toggle(int row)
{
    if (m_single || row < 0 || row >= m_list->goods().rowCount())
        return;
    const QString code = m_list->goods().value(row, QStringLiteral("BM")).toString();
    if (!m_chosen.removeOne(code))
        m_chosen << code;
}

bool TFormChoiceSP::choose()
{
    const int row = m_list->currentRow();
    if (m_chosen.isEmpty() && row >= 0) {
        const QString code = m_list->goods().value(row, QStringLiteral("BM")).toString();
        if (!code.isEmpty())
            m_chosen << code;
    }
    if (m_chosen.isEmpty())
        return false;
    m_out = m_single ? m_chosen.mid(0, 1) : m_chosen;
    accept();
    return true;
}

} // namespace masterdata
