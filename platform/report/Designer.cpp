/*
 * Lets the user edit a report template by dragging objects on a scene or changing numbers in a
 * side panel. The template in memory, m_t, is the single source: rebuildScene draws it afresh, and
 * drags (through objectMoved) and panel edits (through propertyEdited and bandHeightEdited) write
 * back into it. The selection is kept as a band index and an object index, so it survives a
 * rebuild that deletes the scene items. m_loading marks changes made by the program itself, which
 * would otherwise come back as user edits. Positions are stored in millimetres relative to the
 * band and multiplied by kDesignScale for the scene.
 */
#include "Designer.h"

#include "PreviewWindow.h"
#include "Renderer.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace report {

namespace {

// Keys under which a scene item carries its place in the template: the band index, and the object
// index or -1 for the band's own rectangle. Captions and labels carry neither, and toInt() on an
// unset value gives 0, so check isValid() before trusting an index.
constexpr int kBandRole = 1;
constexpr int kObjectRole = 2;

// An object on its band; dragging moves it in half-millimetre steps and
// never off the band.
class ObjectItem : public QGraphicsRectItem {
public:
    ObjectItem(DesignerWindow &w, int band, int object, const Object &o, double bandHeight)
        : QGraphicsRectItem(0, 0, o.w * kDesignScale, o.h * kDesignScale), m_w(w), m_bandHeight(bandHeight)
    {
        setData(kBandRole, band);
        setData(kObjectRole, object);
        // Without ItemSendsGeometryChanges Qt would not report position changes to itemChange, and
        // there would be neither snapping nor a record of the move.
        setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
        // Width 0 is a cosmetic pen, one pixel wide at any zoom. An object without a frame gets a
        // grey dotted outline here so that it can still be seen.
        setPen(QPen(o.frame ? Qt::black : Qt::gray, 0, o.frame ? Qt::SolidLine : Qt::DotLine));
        // The label is a child item: it moves with the object and is deleted with it.
        auto *label = new QGraphicsSimpleTextItem(o.kind == ObjectKind::Text ? o.text : QStringLiteral("〈%1〉").arg(o.text), this);
        QFont f(o.fontName.isEmpty() ? QStringLiteral("Noto Sans CJK SC") : o.fontName);
        // The factor 0.3528 turns the font size into millimetres, so size 10 is 3.528 mm before
        // scaling. A size of 0 or less is drawn as 10, and the result never drops below 6 pixels.
        f.setPixelSize(std::max(6, int((o.fontSize > 0 ? o.fontSize : 10) * 0.3528 * kDesignScale)));
        label->setFont(f);
        label->setPos(1, 1);
    }

protected:
    // Qt asks twice: ItemPositionChange comes before the move, and the returned point replaces the
    // proposed one; ItemPositionHasChanged comes after it, when pos() is already snapped and can
    // be stored.
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override
    {
        if (change == ItemPositionChange && scene()) {
            QPointF p = value.toPointF();
            const double top = m_bandTop * kDesignScale;
            // Doubling, rounding and halving snaps to 0.5 mm: 12.3 becomes 24.6, then 25, then
            // 12.5.
            double x = std::round(p.x() / kDesignScale * 2) / 2;
            double y = std::round((p.y() - top) / kDesignScale * 2) / 2;
            x = std::max(0.0, x);
            // The lower limit keeps the object's bottom edge inside the band. For an object taller
            // than its band the inner max makes the range 0 to 0, since std::clamp needs an upper
            // bound no smaller than the lower one.
            y = std::clamp(y, 0.0, std::max(0.0, m_bandHeight - rect().height() / kDesignScale));
            return QPointF(x * kDesignScale, top + y * kDesignScale);
        }
        if (change == ItemPositionHasChanged && scene())
            m_w.objectMoved(data(kBandRole).toInt(), data(kObjectRole).toInt(), pos().x() / kDesignScale,
                            pos().y() / kDesignScale - m_bandTop);
        return QGraphicsRectItem::itemChange(change, value);
    }

public:
    // Top of the band in the scene, in millimetres. It must be set before the item is positioned,
    // because itemChange measures y from it.
    double m_bandTop = 0;

private:
    DesignerWindow &m_w;
    double m_bandHeight;
};

// Values start at 0 and are held to one decimal, so setValue(2.54) shows 2.5.
QDoubleSpinBox *spin(QWidget *parent, const QString &name, double max)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, max);
    s->setDecimals(1);
    s->setSingleStep(0.5);
    return s;
}

} // namespace

DesignerWindow::DesignerWindow(const QString &fileName, QWidget *parent) : QDialog(parent), m_file(fileName)
{
    m_t = Template::load(fileName);
    setObjectName(QStringLiteral("TFormReportDesigner"));
    setWindowTitle(QStringLiteral("报表设计 - ") + QFileInfo(fileName).fileName());
    m_scene = new QGraphicsScene(this);
    m_view = new QGraphicsView(m_scene, this);
    m_view->setObjectName(QStringLiteral("vwDesign"));
    m_view->setDragMode(QGraphicsView::NoDrag);
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &DesignerWindow::selectionChanged);

    auto *props = new QFormLayout;
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("edText"));
    m_x = spin(this, QStringLiteral("edX"), 1000);
    m_y = spin(this, QStringLiteral("edY"), 1000);
    m_w = spin(this, QStringLiteral("edW"), 1000);
    m_h = spin(this, QStringLiteral("edH"), 1000);
    m_size = spin(this, QStringLiteral("edFontSize"), 72);
    m_bold = new QCheckBox(QStringLiteral("粗体"), this);
    m_bold->setObjectName(QStringLiteral("cbBold"));
    m_frame = new QCheckBox(QStringLiteral("边框"), this);
    m_frame->setObjectName(QStringLiteral("cbFrame"));
    m_align = new QComboBox(this);
    m_align->setObjectName(QStringLiteral("cbAlign"));
    // The order must match the values of Align: selectionChanged uses the enum value as the index,
    // and propertyEdited casts the index back.
    m_align->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    m_bandHeight = spin(this, QStringLiteral("edBandHeight"), 1000);
    props->addRow(QStringLiteral("内容："), m_text);
    props->addRow(QStringLiteral("左(mm)："), m_x);
    props->addRow(QStringLiteral("上(mm)："), m_y);
    props->addRow(QStringLiteral("宽(mm)："), m_w);
    props->addRow(QStringLiteral("高(mm)："), m_h);
    props->addRow(QStringLiteral("字号："), m_size);
    props->addRow(QString(), m_bold);
    props->addRow(QString(), m_frame);
    props->addRow(QStringLiteral("对齐："), m_align);
    props->addRow(QStringLiteral("区域高度："), m_bandHeight);
    for (QDoubleSpinBox *s : {m_x, m_y, m_w, m_h, m_size})
        connect(s, &QDoubleSpinBox::valueChanged, this, &DesignerWindow::propertyEdited);
    // textEdited fires for typing but not for setText. The signals of the other fields also fire
    // when the program sets them, which is why the slots check m_loading.
    connect(m_text, &QLineEdit::textEdited, this, &DesignerWindow::propertyEdited);
    connect(m_bold, &QCheckBox::toggled, this, &DesignerWindow::propertyEdited);
    connect(m_frame, &QCheckBox::toggled, this, &DesignerWindow::propertyEdited);
    connect(m_align, &QComboBox::currentIndexChanged, this, &DesignerWindow::propertyEdited);
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, &DesignerWindow::bandHeightEdited);

    auto *buttons = new QVBoxLayout;
    const auto button = [&](const QString &name, const QString &text, auto slot) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // Push buttons in a QDialog are auto-default, so Enter in a field would otherwise press
        // one of them.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(QStringLiteral("btAddText"), QStringLiteral("添加文本"), [this] { addObject(ObjectKind::Text); });
    button(QStringLiteral("btAddLine"), QStringLiteral("添加线条"), [this] { addObject(ObjectKind::Line); });
    button(QStringLiteral("btAddRect"), QStringLiteral("添加矩形"), [this] { addObject(ObjectKind::Rect); });
    button(QStringLiteral("btAddBarcode"), QStringLiteral("添加条码"), [this] { addObject(ObjectKind::Barcode); });
    button(QStringLiteral("btDelete"), QStringLiteral("删除"), [this] { deleteSelected(); });
    button(QStringLiteral("btPreview"), QStringLiteral("预览"), [this] { previewClick(); });
    button(QStringLiteral("btSave"), QStringLiteral("保存[&S]"), [this] { save(); });
    button(QStringLiteral("btExit"), QStringLiteral("退出[&E]"), [this] { close(); });
    buttons->addStretch();

    auto *side = new QVBoxLayout;
    side->addLayout(props);
    side->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(side);
    resize(1100, 800);
    // Must come last: it ends in selectionChanged, which touches all the panel fields created
    // above.
    rebuildScene();
}

DesignerWindow::~DesignerWindow() = default;

void DesignerWindow::rebuildScene()
{
    // Clearing and refilling the scene sends selection and position signals. If they got through,
    // selectionChanged would reset m_band and m_object before the loop can use them to select the
    // object again.
    m_loading = true;
    // Deletes all the items, so no pointer to a scene item may be kept across a rebuild.
    m_scene->clear();
    m_bandTop.clear();
    const double width = m_t.usableWidth();
    double y = 0;
    for (int b = 0; b < int(m_t.bands.size()); ++b) {
        const Band &band = m_t.bands[b];
        m_bandTop.push_back(y);
        auto *rect = m_scene->addRect(0, y * kDesignScale, width * kDesignScale, band.height * kDesignScale, QPen(Qt::darkCyan, 0),
                                      QBrush(b % 2 ? QColor(245, 250, 255) : QColor(250, 250, 245)));
        rect->setData(kBandRole, b);
        rect->setData(kObjectRole, -1);
        auto *caption = m_scene->addSimpleText(bandCaption(band.kind));
        caption->setBrush(Qt::darkCyan);
        // Captions sit to the left of the band's edge at x = 0 and end 6 scene units before it.
        caption->setPos(-caption->boundingRect().width() - 6, y * kDesignScale);
        for (int o = 0; o < int(band.objects.size()); ++o) {
            const Object &obj = band.objects[o];
            auto *item = new ObjectItem(*this, b, o, obj, band.height);
            item->m_bandTop = y;
            m_scene->addItem(item);
            // The item is already in the scene, so itemChange snaps this position too. An x of
            // 10.3 is drawn at 10.5, while the template keeps 10.3 because objectMoved returns
            // during loading.
            item->setPos(obj.x * kDesignScale, (y + obj.y) * kDesignScale);
            if (b == m_band && o == m_object)
                item->setSelected(true);
        }
        // Leaves a 2 mm gap on screen: bands of 20 and 10 mm start at 0 and 22, and a third would
        // start at 34.
        y += band.height + 2;
    }
    // Has to be cleared before the call below, which would otherwise return at once and leave the
    // panel out of date.
    m_loading = false;
    selectionChanged();
}

// The two outputs are written only when the result is true, so callers must not read them after
// false.
bool DesignerWindow::selected(int *band, int *object) const
{
    if (m_band < 0 || m_object < 0)
        return false;
    *band = m_band;
    *object = m_object;
    return true;
}

bool DesignerWindow::selectObject(const QString &name)
{
    for (QGraphicsItem *i : m_scene->items()) {
        const int b = i->data(kBandRole).toInt(), o = i->data(kObjectRole).toInt();
        // The checks on the role come before the template is indexed; they keep out captions and
        // labels (no role) and band rectangles (-1).
        if (i->data(kObjectRole).isValid() && o >= 0 && m_t.bands[b].objects[o].name == name) {
            m_scene->clearSelection();
            i->setSelected(true);
            return true;
        }
    }
    return false;
}

void DesignerWindow::selectionChanged()
{
    if (m_loading)
        return;
    // Several objects can be selected at once; the panel and the delete button work on the first
    // one in this list.
    const QList<QGraphicsItem *> sel = m_scene->selectedItems();
    m_band = m_object = -1;
    if (!sel.isEmpty() && sel.first()->data(kObjectRole).toInt() >= 0) {
        m_band = sel.first()->data(kBandRole).toInt();
        m_object = sel.first()->data(kObjectRole).toInt();
    }
    // Filling the fields one by one fires their signals. Unguarded, the first setValue would run
    // propertyEdited and write the previous object's remaining values into the new one.
    m_loading = true;
    const bool has = m_band >= 0;
    for (QWidget *w : std::initializer_list<QWidget *>{m_text, m_x, m_y, m_w, m_h, m_size, m_bold, m_frame, m_align, m_bandHeight})
        w->setEnabled(has);
    if (has) {
        const Object &o = m_t.bands[m_band].objects[m_object];
        m_text->setText(o.text);
        m_x->setValue(o.x);
        m_y->setValue(o.y);
        m_w->setValue(o.w);
        m_h->setValue(o.h);
        // A size of 0 or less means the object follows the page's size, and that is the number
        // shown.
        m_size->setValue(o.fontSize > 0 ? o.fontSize : m_t.page.fontSize);
        m_bold->setChecked(o.bold);
        m_frame->setChecked(o.frame);
        m_align->setCurrentIndex(int(o.align));
        m_bandHeight->setValue(m_t.bands[m_band].height);
    }
    m_loading = false;
}

// Runs inside the item's own itemChange, so it must not call rebuildScene, which would delete the
// item while it is still being moved. It updates the template and the two position fields instead.
void DesignerWindow::objectMoved(int band, int object, double x, double y)
{
    if (m_loading)
        return;
    Object &o = m_t.bands[band].objects[object];
    o.x = x;
    o.y = y;
    m_modified = true;
    if (band == m_band && object == m_object) {
        m_loading = true;
        m_x->setValue(x);
        m_y->setValue(y);
        m_loading = false;
    }
}

// Copies the whole panel into the selected object whichever field changed, so the panel has to be
// completely filled before m_loading is cleared.
void DesignerWindow::propertyEdited()
{
    if (m_loading || m_band < 0)
        return;
    Object &o = m_t.bands[m_band].objects[m_object];
    o.text = m_text->text();
    o.x = m_x->value();
    o.y = m_y->value();
    o.w = std::max(1.0, m_w->value());
    o.h = std::max(1.0, m_h->value());
    // An object that follows the page keeps its 0 as long as the box shows the page's size. With a
    // page size of 10, 0 stays 0 when the box says 10 and becomes 12 when it says 12; an explicit
    // 10 stays 10.
    o.fontSize = m_size->value() == m_t.page.fontSize && o.fontSize <= 0 ? 0 : m_size->value();
    o.bold = m_bold->isChecked();
    o.frame = m_frame->isChecked();
    // A combo box with nothing selected has index -1, which the clamp turns into 0.
    o.align = Align(std::clamp(m_align->currentIndex(), 0, 2));
    m_modified = true;
    rebuildScene();
}

void DesignerWindow::bandHeightEdited()
{
    if (m_loading || m_band < 0)
        return;
    m_t.bands[m_band].height = m_bandHeight->value();
    m_modified = true;
    // The bands below start at a different height now, so the whole scene is laid out again.
    rebuildScene();
}

void DesignerWindow::addObject(ObjectKind kind)
{
    int b = m_band;
    if (b < 0) {
        Band &detail = m_t.ensureBand(BandKind::Detail);
        // Turns the reference into an index by its distance from the first band. An index stays
        // good when the vector grows, where a reference would not.
        b = int(&detail - m_t.bands.data());
    }
    Object o;
    o.kind = kind;
    o.text = kind == ObjectKind::Text ? QStringLiteral("文本") : kind == ObjectKind::Barcode ? QStringLiteral("[SQL_MX.\"SPBM\"]") : QString();
    if (kind == ObjectKind::Line)
        o.h = 0.5;
    m_t.bands[b].objects.push_back(o);
    // Pointing the selection at the new object before the rebuild makes it come up selected, ready
    // for editing.
    m_band = b;
    m_object = int(m_t.bands[b].objects.size()) - 1;
    m_modified = true;
    rebuildScene();
}

void DesignerWindow::deleteSelected()
{
    if (m_band < 0)
        return;
    auto &objs = m_t.bands[m_band].objects;
    objs.erase(objs.begin() + m_object);
    // Without this reset the rebuild would select the object that slid into the freed index, and a
    // second press of delete would remove that one too.
    m_band = m_object = -1;
    m_modified = true;
    rebuildScene();
}

// Returns false after telling the user about a failure. m_modified then stays set, so closing
// still asks about the unsaved changes.
bool DesignerWindow::save()
{
    try {
        m_t.save(m_file);
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("保存"), QString::fromUtf8(e.what()));
        return false;
    }
    m_modified = false;
    return true;
}

// Renders the template in memory, so edits that have not been saved show up as well.
void DesignerWindow::previewClick()
{
    // The layout alone: fields print empty without a document.
    showPreview(this, report::render(m_t, RenderInput{}), QFileInfo(m_file).completeBaseName());
}

void DesignerWindow::closeEvent(QCloseEvent *e)
{
    if (m_modified && !ui::askYesNo(this, QStringLiteral("数据还没有保存，您确信要退出吗？"))) {
        // Ignoring the event keeps the window open with its changes when the user answers no.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

} // namespace report
