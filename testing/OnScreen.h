// A modal window run through the program's own dialog layer keeps itself and
// every button it shows inside its screen's free area. Across only when its
// buttons can fit at all: the test screen is 800 pixels wide.
#pragma once

#include "platform/ui/Dialogs.h"
#include "testing/ModalDriver.h"

#include <QAbstractButton>
#include <QDialog>
#include <QScreen>
#include <gtest/gtest.h>

namespace rtest {

inline void expectShownOnScreen(QDialog &w)
{
    const std::unique_ptr<ui::Dialogs> qt = ui::makeQtDialogs();
    ModalDriver driver([](QDialog &d) {
        const QRect area = d.screen()->availableGeometry();
        EXPECT_LE(d.height(), area.height()) << d.objectName().toStdString();
        const bool across = d.minimumSizeHint().width() <= area.width();
        if (across) {
            EXPECT_LE(d.width(), area.width()) << d.objectName().toStdString();
        }
        d.move(area.topLeft());
        int shown = 0;
        for (QAbstractButton *b : d.findChildren<QAbstractButton *>()) {
            if (!b->isVisibleTo(&d) || b->text().isEmpty())
                continue;
            ++shown;
            const QRect r(b->mapTo(&d, QPoint(0, 0)) + area.topLeft(), b->size());
            EXPECT_TRUE(across ? area.contains(r) : r.top() >= area.top() && r.bottom() <= area.bottom())
                << b->text().toStdString();
        }
        EXPECT_GT(shown, 0) << "no button shown";
        d.reject();
    });
    qt->runModal(w);
    EXPECT_TRUE(driver.ran());
}

} // namespace rtest
