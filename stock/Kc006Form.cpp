/*
 * Looks up one goods item and shows its stock per department in a read-only grid. A code arrives
 * typed, from the goods chooser or through CreateForGoods(), and each path ends in ListGoods(),
 * which finds the item, fills the name and attribute texts and reloads m_list through
 * openDistribution(). The grid is bound to m_list once, in the constructor, so later lookups just
 * reload the dataset and refresh the footer.
 */
#include "Kc006Form.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"
#include "platform/ui/DataGrid.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace stock {

void openDistribution(db::Dataset &list, const QString &goodsCode, const QString &deptCondition)
{
    // deptCondition is pasted between the where clause and group by, so it must start with its own
    // "and" and name the alias K; the goods code is bound as a parameter.
    list.load(QStringLiteral("select B.BM,B.MC,sum(K.KCSL) as SL from KC_KCDTB K,BM_BM B where K.BMBM=B.BM and K.SPBM=?")
                  + deptCondition + QStringLiteral(" group by B.BM,B.MC order by B.BM"),
              {goodsCode});
}

TFormKc006::TFormKc006(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormKc006"));
    setWindowTitle(QStringLiteral("商品库存分布"));
    m_list = std::make_unique<db::Dataset>(DM().MainConnection, QStringLiteral("KC_KCDTB"), QStringList{});
    // The columns are named up front, so the grid has its fields before the first load.
    m_list->setColumns({QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("SL")});

    auto *top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("商品编码：")), 0, 0);
    Edit_SPBM = new QLineEdit;
    Edit_SPBM->setObjectName(QStringLiteral("Edit_SPBM"));
    top->addWidget(Edit_SPBM, 0, 1);
    btTS = new QPushButton(QStringLiteral("..."));
    btTS->setObjectName(QStringLiteral("btTS"));
    btTS->setAccessibleName(QStringLiteral("选择商品"));
    // An auto-default button would take Enter as a click while focused; without it the key reaches
    // keyPressEvent() and moves the focus on.
    btTS->setAutoDefault(false);
    top->addWidget(btTS, 0, 2);
    top->addWidget(new QLabel(QStringLiteral("商品名称：")), 1, 0);
    Edit_SPMC = new QLineEdit;
    Edit_SPMC->setObjectName(QStringLiteral("Edit_SPMC"));
    Edit_SPMC->setReadOnly(true);
    top->addWidget(Edit_SPMC, 1, 1, 1, 2);
    Label_Info = new QLabel;
    Label_Info->setObjectName(QStringLiteral("Label_Info"));
    top->addWidget(Label_Info, 0, 3, 2, 1);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    std::vector<ui::DataGridColumn> columns(3);
    columns[0].column.field = QStringLiteral("BM");
    columns[0].column.title = QStringLiteral("编码");
    columns[1].column.field = QStringLiteral("MC");
    columns[1].column.title = QStringLiteral("部门");
    columns[2].column.field = QStringLiteral("SL");
    columns[2].column.title = QStringLiteral("数量");
    columns[2].decimals = DM().Options.QtyDecimals;
    columns[2].footer = ui::FooterKind::Sum;
    for (auto &c : columns)
        c.column.readOnly = true;
    DBGridEh1->setDataset(*m_list, std::move(columns));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGridEh1, 1);
    // editingFinished covers both Enter and leaving the field, so typing a code needs no search
    // button.
    connect(Edit_SPBM, &QLineEdit::editingFinished, this, [this] { Edit_SPBMExit(); });
    connect(btTS, &QPushButton::clicked, this, [this] { btTSClick(); });
    resize(520, 420);
}

// Defined here because unique_ptr needs the full db::Dataset type to delete it, and the header
// only declares that type.
TFormKc006::~TFormKc006() = default;

TFormKc006 *TFormKc006::CreateForGoods(QWidget *owner, const QString &goodsCode)
{
    auto *window = new TFormKc006(owner);
    window->Edit_SPBM->setText(goodsCode);
    window->ListGoods(goodsCode, false);
    return window;
}

bool TFormKc006::ListGoods(const QString &code, bool typed)
{
    if (code.trimmed().isEmpty())
        return false;
    db::Connection &c = DM().MainConnection;
    db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    // Typed text is compared with code and barcode as a whole and with JP as a part; a code handed
    // over by a caller must match BM alone, so that it cannot bring up other goods.
    if (typed)
        goods.load(QStringLiteral("select * from BM_SP where BM=? or TM=? or %1 order by LB,BM")
                       .arg(c.dialect().likeClause(QStringLiteral("JP"))),
                   {code, code, db::Dialect::containsPattern(code)});
    else
        goods.load(QStringLiteral("select * from BM_SP where BM=? order by LB,BM"), {code});
    // A failed or cancelled lookup returns before the name, the attribute texts and the list are
    // touched, so they keep the previous item.
    if (goods.rowCount() == 0) {
        if (typed)
            BLL_2::ShowMsg(this, QStringLiteral("无符合条件的商品！"));
        return false;
    }
    // Several matches go to the operator; after Ok, row 0 is read as the chosen one.
    if (goods.rowCount() > 1 && core::entryPoints().showGoodsMatches(goods, QString()) != core::Outcome::Ok)
        return false;
    const QString found = goods.value(0, "BM").toString();
    Edit_SPBM->setText(found);
    Edit_SPMC->setText(goods.value(0, "MC").toString());
    QStringList info;
    for (int i = 0; i < 3; ++i) {
        // An attribute without a caption of its own is shown as 属性1 to 属性3, from i + 1.
        const QString caption = DM().Options.GoodsAttrCaption[i];
        info << (caption.isEmpty() ? QStringLiteral("属性%1").arg(i + 1) : caption) + QStringLiteral("：")
                    + goods.value(0, QStringLiteral("SX0%1").arg(i + 1)).toString();
    }
    info << QStringLiteral("计量单位：") + goods.value(0, "JLDW").toString();
    Label_Info->setText(info.join(QLatin1Char('\n')));
    const QString restriction = DM().LacksRight(nullptr, QStringLiteral("SEE_ALL_KC"))
                                    ? DM().DeptFilter(QStringLiteral("K.BMBM"), QStringLiteral("and"))
                                    : QString();
    openDistribution(*m_list, found, restriction);
    DBGridEh1->refreshFooters();
    return true;
}

void TFormKc006::Edit_SPBMExit()
{
    ListGoods(Edit_SPBM->text().trimmed(), true);
}

void TFormKc006::btTSClick()
{
    QStringList parameters{QString(), QStringLiteral("0")};
    // The list is passed in and read back: after Ok its first entry is taken as the goods code.
    if (core::entryPoints().chooseGoods(parameters) == core::Outcome::Ok && !parameters.isEmpty())
        ListGoods(parameters.first(), false);
}

void TFormKc006::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Enter steps through the fields instead of pressing a button of the dialog.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace stock
