#include "TestAccountSet.h"

#include "ScriptedDialogs.h"
#include "accountsets/AccountSetCreator.h"
#include "accountsets/SystemDatabase.h"

namespace rtest {

std::unique_ptr<TestAccountSet> TestAccountSet::create(db::Kind kind, bool demo)
{
    std::unique_ptr<TestAccountSet> s(new TestAccountSet);
    s->m_home.m_path = s->m_home.dir.path();
    const QString ztFile = zt::systemDatabaseFile(s->m_home.path());
    zt::buildSystemDatabase(ztFile);
    s->m_zt.open(zt::systemDatabaseParams(s->m_home.path()));

    ScopedScriptedDialogs quiet; // creation must not ask anything
    zt::AccountSetCreator creator(s->m_main, s->m_zt, s->m_home.path());
    if (kind == db::Kind::PostgreSQL) {
        s->m_scratch = std::make_unique<ScratchDatabase>(kind);
        s->m_params = s->m_scratch->params();
    } else {
        s->m_params.kind = db::Kind::SQLite;
        s->m_params.file = zt::completeFileName(s->m_home.path(), QStringLiteral("Test.db"));
        zt::RegistryRow row;
        row.dbName1 = QStringLiteral("Test.db");
        if (!creator.CreateAccessDB(row))
            throw std::runtime_error("cannot create the SQLite account set");
    }
    s->m_main.open(s->m_params);
    if (!creator.CreateTable() || !creator.InputData(demo))
        throw std::runtime_error("account-set creation failed");
    return s;
}

TestAccountSet::~TestAccountSet()
{
    m_main.close();
    m_zt.close();
}

} // namespace rtest
