// A data module on a fresh demonstration account set of the kind, with the
// system database and every library of Ravelo registered; the windows a
// test leaves open are freed after it.
#pragma once

#include "accountsets/SystemDatabase.h"
#include "apps/Libraries.h"
#include "core/DMForm.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>

class ProgramFixture : public ::testing::TestWithParam<db::Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        zt::buildSystemDatabase(zt::systemDatabaseFile(home.path()));
        dm = std::make_unique<TFormDM>(home.path());
        dm->OpenSystemDatabase();
        set = rtest::TestAccountSet::create(GetParam(), true);
        dm->MainConnection.open(set->params());
        core::clearRegistry();
        registerLibraries(core::ProgramKind::Ravelo);
    }
    void TearDown() override
    {
        // One window may own another's widgets: each is freed once.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows << w;
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
        core::clearRegistry();
    }

    rtest::TempHome home;
    std::unique_ptr<rtest::TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
};
