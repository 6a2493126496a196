// The report designer: the bands of a template stacked as on the page, the
// objects placed on them to be moved with the mouse and sized, their text
// and properties edited beside, and the template saved to its file.
#pragma once

#include "Template.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsScene;
class QGraphicsView;
class QLineEdit;

namespace report {

class DesignerWindow : public QDialog {
    Q_OBJECT
public:
    // Loads the file (a broken one throws std::runtime_error).
    DesignerWindow(const QString &fileName, QWidget *parent = nullptr);
    ~DesignerWindow() override;

    const Template &templ() const { return m_t; }
    const QString &fileName() const { return m_file; }
    // The object selected (band and object index); false when none.
    bool selected(int *band, int *object) const;
    bool selectObject(const QString &name);
    bool isModified() const { return m_modified; }

    void addObject(ObjectKind kind);
    void deleteSelected();
    bool save();
    void previewClick();

    // Called by the object items while they are dragged (mm on the band).
    void objectMoved(int band, int object, double x, double y);

private:
    void rebuildScene();
    void selectionChanged();
    void propertyEdited();
    void bandHeightEdited();
    void closeEvent(QCloseEvent *e) override;

    QString m_file;
    Template m_t;
    bool m_modified = false;
    bool m_loading = false;
    int m_band = -1, m_object = -1;
    std::vector<double> m_bandTop; // scene y of each band, mm
    QGraphicsScene *m_scene = nullptr;
    QGraphicsView *m_view = nullptr;
    QLineEdit *m_text = nullptr;
    QDoubleSpinBox *m_x = nullptr, *m_y = nullptr, *m_w = nullptr, *m_h = nullptr, *m_size = nullptr, *m_bandHeight = nullptr;
    QCheckBox *m_bold = nullptr, *m_frame = nullptr;
    QComboBox *m_align = nullptr;
};

// Scene units per millimetre.
constexpr double kDesignScale = 4.0;

} // namespace report
