/*
 * Builds the SQL that confines store logins on a PostgreSQL account set, and runs it as one unit.
 * The dictionary decides which tables and columns the group role may touch, and the grants are
 * written from that, followed by the guard's functions and triggers; a login is then stripped of
 * its own rights and made a member of the group. At run time the two kinds of trigger work as a
 * pair: inserts of documents record claims under the current transaction id, and at commit changes
 * to guarded rows are looked up among those claims. Both sides must therefore agree on the kind
 * letter and on how the keys are trimmed and ordered.
 */
#include "StoreRole.h"

#include "BaseData.h"
#include "ExchangeRules.h"
#include "Replay.h"
#include "business/SettlementSplit.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include <QRegularExpression>
#include <QSet>

namespace zt {

namespace {

// The guard's own schema: the claims table and the trigger functions, out
// of the account set's schema (and of its dictionary) and out of reach of
// the store group.
const QString kGuard = QStringLiteral("ravelo_guard");
// PostgreSQL keeps trigger names per table, so one fixed name serves all tables, and a rerun can
// find and drop the trigger an earlier run made.
const QString kClaimTrigger = QStringLiteral("ravelo_store_claim");
const QString kGuardTrigger = QStringLiteral("ravelo_store_guard");

const QStringList &partnerColumns()
{
    // What the replay moves on a partner: the balances, the member totals
    // and the level the points reach.
    static const QStringList c{QStringLiteral("YINSYE"), QStringLiteral("YUSYE"),   QStringLiteral("YINFYE"),
                               QStringLiteral("YUFYE"),  QStringLiteral("WLYE"),    QStringLiteral("LJXF"),
                               QStringLiteral("LJJF"),   QStringLiteral("DXJF"),    QStringLiteral("SYJF"),
                               QStringLiteral("ZJXFRQ"), QStringLiteral("CARD_CZ"), QStringLiteral("CARD_XF"),
                               QStringLiteral("CARD_YE"), QStringLiteral("HYJB"),   QStringLiteral("SYJG"),
                               QStringLiteral("SYZK")};
    return c;
}

QString lower(const QString &s)
{
    return s.toLower();
}

// A name for SQL text: lower case, reserved words quoted.
QString ident(const QString &name)
{
    // Lowering after quoting matters: a quoted name is matched exactly by PostgreSQL, while the
    // unquoted names used elsewhere in the SQL fold to lower case. Without it a quoted reserved
    // word would be looked up in the dictionary's upper case and not be found.
    return db::Dialect::forKind(db::Kind::PostgreSQL).quoteIdent(name).toLower();
}

// A name the server quotes (schema, database and role names).
QString serverIdent(db::Connection &c, const QString &name)
{
    // Role, schema and database names cannot be bound as parameters in a grant, so they are
    // spliced into the text. Unlike ident() this keeps the case of the name, which the server
    // needs to find a role created with capitals.
    return c.scalar(QStringLiteral("select quote_ident(?)"), {name}).toString();
}

// Quotes inside the text are doubled, so a'b becomes 'a''b' and stays one literal.
QString literal(const QString &s)
{
    QString t = s;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Adds names in the dictionary's spelling. A null table, a column the dictionary lacks and a name
// already listed in another case are passed over, so callers may list columns that some
// dictionaries do not have and may call this repeatedly on one list.
void addColumns(QStringList &to, const TableDef *t, const QStringList &names)
{
    if (!t)
        return;
    for (const QString &n : names)
        if (const ColumnDef *c = t->column(n); c && !to.contains(c->mc, Qt::CaseInsensitive))
            to << c->mc;
}

// Works by exclusion: a column added to the dictionary becomes readable by stores unless
// isSecretColumn lists it.
QStringList allBut(const TableDef &t)
{
    QStringList out;
    for (const ColumnDef &c : t.columns)
        if (!isSecretColumn(t.tableName, c.mc))
            out << c.mc;
    return out;
}

// Accepts a null table, which claimParts relies on for documents that have no lines table.
bool has(const TableDef *t, const char *column)
{
    return t && t->column(QLatin1String(column));
}

// The stock departments a header's lines post to: its department, or the
// transfer's out and in departments.
QStringList deptColumns(const TableDef *h)
{
    QStringList out;
    for (const char *c : {"BMBM", "DCBMBM", "DRBMBM"})
        if (has(h, c))
            out << QLatin1String(c);
    return out;
}

// One select of claims (kind, k1, k2) for the union a claim function inserts.
QString claimPart(const QString &kind, const QString &k1, const QString &k2, const QString &from)
{
    // The order of the arguments is that of the claim table's columns, and the casts give the
    // branches of the union the same types. The last argument is everything after "from", so it
    // may carry joins and a where clause. For kind P this gives: select 'P'::text as kind,
    // trim(n.DWBM)::text as k1, ''::text as k2 from new_rows n.
    return QStringLiteral("select %1::text as kind, %2::text as k1, %3::text as k2 from %4").arg(literal(kind), k1, k2, from);
}

// Maps a department to the one its stock row is kept under, so that the claim's first key equals
// the bmbm of the row the guard sees later. "n.BMBM" becomes
// ravelo_guard.stock_dept(trim(n.BMBM)).
QString stockDept(const QString &expr)
{
    return kGuard + QStringLiteral(".stock_dept(trim(") + expr + QStringLiteral("))");
}

// The claims the rows one insert adds may make: partners its headers name,
// the stock rows its lines post, the documents its lines settle and the
// coupons its settlement rows use.
QStringList claimParts(const Dictionary &d, const QString &table)
{
    // The loop does not stop at the first match, because one table may serve several exchanged
    // documents and the parts of all of them are needed. A header with DCBMBM and DRBMBM whose
    // lines have SPBM yields two S parts when the header is inserted and two when the lines are.
    // An empty result means that the table makes no claims.
    QStringList parts;
    const TableDef *t = d.table(table);
    if (!t)
        return parts;
    for (const ExchangedTable &e : exchangedTables(d)) {
        const TableDef *h = d.table(e.table);
        const TableDef *l = e.lines ? d.table(e.linesTable()) : nullptr;
        if (e.table.compare(table, Qt::CaseInsensitive) == 0) {
            // Kinds with a single key store '' as the second one, which is what the guard compares
            // with when its trigger was given no second column.
            if (has(h, "DWBM"))
                parts << claimPart(QStringLiteral("P"), QStringLiteral("trim(n.DWBM)"), QStringLiteral("''"), QStringLiteral("new_rows n"));
            for (const QString &dept : deptColumns(h)) {
                if (has(h, "SPBM"))
                    parts << claimPart(QStringLiteral("S"), stockDept(QStringLiteral("n.") + dept), QStringLiteral("trim(n.SPBM)"),
                                       QStringLiteral("new_rows n"));
                // Lines written before their header claim through it.
                if (has(l, "SPBM"))
                    parts << claimPart(QStringLiteral("S"), stockDept(QStringLiteral("n.") + dept), QStringLiteral("trim(l.SPBM)"),
                                       QStringLiteral("new_rows n join ") + lower(l->tableName) + QStringLiteral(" l on l.ID=n.ID"));
            }
        }
        // The mirror of the join in the header branch: lines inserted after their header find it
        // here, while for lines inserted first this join yields nothing and the header's own
        // insert makes the claim. Both are needed for the order of the inserts not to matter. A
        // null header gives no department columns, so it is not dereferenced.
        if (l && e.linesTable().compare(table, Qt::CaseInsensitive) == 0) {
            if (has(l, "SPBM"))
                for (const QString &dept : deptColumns(h))
                    parts << claimPart(QStringLiteral("S"), stockDept(QStringLiteral("h.") + dept), QStringLiteral("trim(n.SPBM)"),
                                       QStringLiteral("new_rows n join ") + lower(h->tableName) + QStringLiteral(" h on h.ID=n.ID"));
            if (has(l, "DJID"))
                parts << claimPart(QStringLiteral("D"), QStringLiteral("trim(n.DJID)"), QStringLiteral("''"), QStringLiteral("new_rows n"));
        }
        if (e.settlement && e.settlementTable().compare(table, Qt::CaseInsensitive) == 0) {
            const TableDef *s = d.table(e.settlementTable());
            // PH may hold several coupon numbers separated by commas, and each becomes a claim of
            // its own: 'A1, A2' gives A1 and A2 after trimming. Empty pieces are dropped by the
            // claim function's filter, and rows whose amount is null or zero claim nothing.
            if (has(s, "LX") && has(s, "PH") && has(s, "JSJE"))
                parts << claimPart(QStringLiteral("C"), QStringLiteral("trim(x)"), QStringLiteral("''"),
                                   QStringLiteral("new_rows n cross join lateral unnest(string_to_array(n.PH, ',')) x "
                                                  "where n.LX=%1 and coalesce(n.JSJE,0)<>0")
                                       .arg(business::KindCoupon));
        }
    }
    return parts;
}

// One guarded table: the claim kind its rows need and the columns holding the keys. The column
// names must be in lower case, because the guard looks them up in to_jsonb(NEW), whose keys are
// the names as PostgreSQL stores them. With onInsert set, new rows are checked as well as updated
// ones.
struct Guarded {
    QString table, kind, key1, key2;
    bool onInsert = false;
};

std::vector<Guarded> guardedTables(const Dictionary &d)
{
    // The kinds must match those claimParts writes. A line whose DJID is X1 claims (D, X1, ''),
    // which then admits updates of an opening item with that djid, or of an FSD_MX row or a
    // document header with that id. Stock is the one table checked on insert too, since posting to
    // a new department and article pair adds a row.
    std::vector<Guarded> out{{QStringLiteral("KC_KCDTB"), QStringLiteral("S"), QStringLiteral("bmbm"), QStringLiteral("spbm"), true},
                             {QStringLiteral("BM_WLDW"), QStringLiteral("P"), QStringLiteral("bm"), {}, false},
                             {QStringLiteral("QCWLD_MX"), QStringLiteral("D"), QStringLiteral("djid"), {}, false},
                             {QStringLiteral("FSD_MX"), QStringLiteral("D"), QStringLiteral("id"), {}, false},
                             {QStringLiteral("DJQ_MX"), QStringLiteral("C"), QStringLiteral("hm"), {}, false}};
    for (const ExchangedTable &e : exchangedTables(d))
        if (has(d.table(e.table), "EJS"))
            out.push_back({e.table, QStringLiteral("D"), QStringLiteral("id"), {}, false});
    return out;
}

// The guard: the claims table, the membership test, the department rule,
// the claim functions with their statement triggers and the deferred
// check of every guarded row.
QStringList guardStatements(db::Connection &owner, const Dictionary &d, const QString &schema, const QString &group)
{
    // Security definer functions run with their owner's rights, so their unqualified table names
    // must not depend on the caller's search path. Naming pg_temp last matters: left out, it would
    // be searched first, and a caller's temporary table called BM_BM would be read in place of the
    // real one.
    const QString path = QStringLiteral(" set search_path = ") + schema + QStringLiteral(", pg_temp");
    // A claim counts just for the transaction that wrote it, because the guard compares xid with
    // pg_current_xact_id(). That is why the table can be unlogged: rows lost in a crash belong to
    // transactions that have ended anyway.
    QStringList s;
    // The statements run in this order: schema, table, functions, then the triggers that call
    // them, all written so that they can be run again. In guard() a null key becomes '', and since
    // claims with an empty first key are not stored, a row without a key is refused. Its exception
    // is raised at commit by default, and so undoes the whole transaction. The group role must
    // exist before the two grants at the end, which is why storeRightsStatements puts its creation
    // first.
    s << QStringLiteral("create schema if not exists ") + kGuard
      << QStringLiteral("revoke all on schema ") + kGuard + QStringLiteral(" from public")
      << QStringLiteral("create unlogged table if not exists ") + kGuard
             + QStringLiteral(".claim(xid xid8 not null, kind text not null, k1 text not null, k2 text not null, "
                              "primary key(xid, kind, k1, k2))")
      << QStringLiteral("revoke all on ") + kGuard + QStringLiteral(".claim from public")
      // Invoker's rights: current_user is the one whose change it is. Set
      // role to the group itself counts too; superusers never.
      << QStringLiteral("create or replace function ") + kGuard
             + QStringLiteral(".is_store() returns boolean language sql stable set search_path = pg_catalog as $f$ "
                              "select current_user = %1 or exists(select 1 from pg_auth_members m join pg_roles g on g.oid=m.roleid "
                              "join pg_roles u on u.oid=m.member where g.rolname=%1 and u.rolname=current_user and not u.rolsuper) $f$")
                   .arg(literal(group))
      << QStringLiteral("grant execute on function ") + kGuard + QStringLiteral(".is_store() to public")
      // The replay's rule for the department a stock row belongs to.
      << QStringLiteral("create or replace function ") + kGuard
             + QStringLiteral(".stock_dept(text) returns text language sql stable") + path
             + QStringLiteral(" as $f$ select coalesce((select case when trim(LX)='科室' then FL else BM end from BM_BM where BM=$1), $1) $f$")
      << QStringLiteral("revoke all on function ") + kGuard + QStringLiteral(".stock_dept(text) from public")
      << QStringLiteral("create or replace function ") + kGuard
             + QStringLiteral(".guard() returns trigger language plpgsql security definer") + path
             + QStringLiteral(" as $f$\n"
                              "declare\n"
                              "  r jsonb := to_jsonb(NEW);\n"
                              "  a text := coalesce(trim(r->>TG_ARGV[1]), '');\n"
                              "  b text := case when TG_NARGS > 2 then coalesce(trim(r->>TG_ARGV[2]), '') else '' end;\n"
                              "begin\n"
                              "  if not exists(select 1 from ravelo_guard.claim c where c.xid = pg_current_xact_id()\n"
                              "                and c.kind = TG_ARGV[0] and c.k1 = a and c.k2 = b) then\n"
                              "    raise exception '门店上传用户只能改动本次上传的单据涉及的数据，不能改动%[%]', upper(TG_TABLE_NAME),\n"
                              "      concat_ws('/', a, nullif(b, '')) using errcode = '42501';\n"
                              "  end if;\n"
                              "  return null;\n"
                              "end $f$")
      << QStringLiteral("revoke all on function ") + kGuard + QStringLiteral(".guard() from public")
      // Whether a password is set, never the password.
      << QStringLiteral("create or replace view ") + QLatin1String(PasswordView)
             + QStringLiteral(" as select 'BM_YG'::text as tb, BM::text as k from BM_YG where coalesce(MM,'')<>'' "
                              "union all select 'HY_CARD'::text, CARD::text from HY_CARD where coalesce(MM,'')<>''")
      << QStringLiteral("grant usage on schema ") + kGuard + QStringLiteral(" to ") + serverIdent(owner, group)
      << QStringLiteral("grant select on ") + QLatin1String(PasswordView) + QStringLiteral(" to ") + serverIdent(owner, group);

    QSet<QString> claimTables;
    for (const ExchangedTable &e : exchangedTables(d)) {
        claimTables << e.table;
        if (e.lines)
            claimTables << e.linesTable();
        if (e.settlement)
            claimTables << e.settlementTable();
    }
    QStringList sorted(claimTables.begin(), claimTables.end());
    // A set has no fixed order; sorting gives the same sequence of statements on each run.
    sorted.sort();
    for (const QString &t : sorted) {
        if (!owner.tableExists(t))
            continue;
        const QStringList parts = claimParts(d, t);
        const QString fn = kGuard + QStringLiteral(".claim_") + lower(t);
        // Dropped before the test for parts, so that a table which no longer makes claims also
        // loses the trigger of an earlier run.
        s << QStringLiteral("drop trigger if exists ") + kClaimTrigger + QStringLiteral(" on ") + lower(t);
        if (parts.isEmpty())
            continue;
        // Claims older than any running transaction are cleared first: with a snapshot xmin of 500
        // and an own id of 505, those of 499 go and those of 503 and 505 stay. Distinct and "on
        // conflict" absorb repeats, such as two documents naming one partner. The is_store() test
        // has to stand in the trigger's when clause: inside this security definer function
        // current_user would be the function's owner, not the store login.
        s << QStringLiteral("create or replace function ") + fn + QStringLiteral("() returns trigger language plpgsql security definer") + path
                 + QStringLiteral(" as $f$\nbegin\n"
                                  "  delete from ravelo_guard.claim where xid < pg_snapshot_xmin(pg_current_snapshot());\n"
                                  "  insert into ravelo_guard.claim(xid, kind, k1, k2)\n"
                                  "  select distinct pg_current_xact_id(), c.kind, c.k1, c.k2 from (\n    ")
                 + parts.join(QStringLiteral("\n    union all\n    "))
                 + QStringLiteral("\n  ) c where c.k1 is not null and c.k1 <> '' and c.k2 is not null\n"
                                  "  on conflict do nothing;\n  return null;\nend $f$")
          << QStringLiteral("revoke all on function ") + fn + QStringLiteral("() from public")
          << QStringLiteral("create trigger ") + kClaimTrigger + QStringLiteral(" after insert on ") + lower(t)
                 + QStringLiteral(" referencing new table as new_rows for each statement when (") + kGuard
                 + QStringLiteral(".is_store()) execute function ") + fn + QStringLiteral("()");
    }
    for (const Guarded &g : guardedTables(d)) {
        if (!owner.tableExists(g.table))
            continue;
        // These become TG_ARGV: for stock 'S','bmbm','spbm', for a partner 'P','bm', where the
        // missing third argument makes the guard use '' as the second key.
        QString args = literal(g.kind) + QLatin1Char(',') + literal(g.key1);
        if (!g.key2.isEmpty())
            args += QLatin1Char(',') + literal(g.key2);
        // The check is deferred so that stock, balances and documents may be written in any order
        // within the transaction; an immediate check would refuse a balance changed before its
        // document was inserted. The when clause is not deferred: PostgreSQL evaluates it right
        // after the row changes, so it tests the role that made the change.
        s << QStringLiteral("drop trigger if exists ") + kGuardTrigger + QStringLiteral(" on ") + lower(g.table)
          << QStringLiteral("create constraint trigger ") + kGuardTrigger + QStringLiteral(" after ")
                 + (g.onInsert ? QStringLiteral("insert or update") : QStringLiteral("update")) + QStringLiteral(" on ") + lower(g.table)
                 + QStringLiteral(" deferrable initially deferred for each row when (") + kGuard
                 + QStringLiteral(".is_store()) execute function ") + kGuard + QStringLiteral(".guard(") + args + QStringLiteral(")");
    }
    return s;
}

QString currentSchema(db::Connection &c)
{
    return c.scalar(QStringLiteral("select current_schema()")).toString();
}

bool roleExists(db::Connection &c, const QString &role)
{
    return c.scalar(QStringLiteral("select 1 from pg_roles where rolname=?"), {role}).isValid();
}

void requirePostgres(db::Connection &c)
{
    if (c.kind() != db::Kind::PostgreSQL)
        throw db::DbError(QStringLiteral("只有网络(PostgreSQL)账套才有数据库登录用户"));
}

} // namespace

bool isSecretColumn(const QString &table, const QString &column)
{
    // Entries are compared as TABLE.COLUMN in upper case, so a new one must be written that way or
    // it will not match. Base data and TJD tables are granted through allBut, which makes this
    // list what keeps a column of theirs out of the grant.
    static const QSet<QString> secret{
        QStringLiteral("BM_YG.MM"),     QStringLiteral("BM_YG.QX_CD"),  QStringLiteral("BM_YG.QX_DJ"),     QStringLiteral("BM_YG.QX_BM"),
        QStringLiteral("BM_YG.QX_QT"),  QStringLiteral("BM_YG.QXZ"),    QStringLiteral("BM_YG.FINGERPRINT"),
        QStringLiteral("BM_QXZ.QX_CD"), QStringLiteral("BM_QXZ.QX_DJ"), QStringLiteral("BM_QXZ.QX_BM"),   QStringLiteral("BM_QXZ.QX_QT"),
        QStringLiteral("HY_CARD.MM"),   QStringLiteral("GG_XTBL.ADMINPASSWORD")};
    return secret.contains(table.toUpper() + QLatin1Char('.') + column.toUpper());
}

bool isPasswordColumn(const QString &table, const QString &column)
{
    // Both names must also stand in isSecretColumn, or the values themselves would be granted for
    // reading.
    const QString key = table.toUpper() + QLatin1Char('.') + column.toUpper();
    return key == QLatin1String("BM_YG.MM") || key == QLatin1String("HY_CARD.MM");
}

std::map<QString, StoreTableRights> storeTableRights(const Dictionary &d)
{
    std::map<QString, StoreTableRights> out;
    // Creates the entry on first use, under the upper-case name, so a table met in several roles
    // collects its rights in one place. References it returns stay valid while more tables are
    // added, as std::map does not move its elements; h and log below depend on that.
    auto rights = [&](const QString &table) -> StoreTableRights & { return out[table.toUpper()]; };
    // What a store downloads.
    for (const BaseTable &b : baseTables(d))
        if (const TableDef *t = d.table(b.table))
            rights(b.table).select = allBut(*t);
    // These assignments replace the whole select list, so they must come before the addColumns
    // calls, which extend it.
    for (const char *t : {"TJD_ZB", "TJD_MX"})
        if (const TableDef *def = d.table(QLatin1String(t)))
            rights(QLatin1String(t)).select = allBut(*def);
    addColumns(rights(QStringLiteral("GG_TB_MX")).select, d.table(QStringLiteral("GG_TB_MX")),
               {QStringLiteral("TableName"), QStringLiteral("MC")});
    // What it uploads, and what the replay reads and moves at the head office.
    for (const ExchangedTable &e : exchangedTables(d)) {
        StoreTableRights &h = rights(e.table);
        h.insert = true;
        // PostgreSQL asks for select on columns that an update reads in its condition or
        // expressions, hence the settled amounts appear under both select and update.
        addColumns(h.select, d.table(e.table), {QStringLiteral("ID"), QStringLiteral("EJS"), QStringLiteral("WJS")});
        addColumns(h.update, d.table(e.table), {QStringLiteral("EJS"), QStringLiteral("WJS")});
        if (e.lines && d.table(e.linesTable()))
            rights(e.linesTable()).insert = true;
        if (e.settlement && d.table(e.settlementTable()))
            rights(e.settlementTable()).insert = true;
    }
    StoreTableRights &log = rights(QLatin1String(ReceiptLogTable));
    log.insert = true;
    addColumns(log.select, d.table(QLatin1String(ReceiptLogTable)),
               {QStringLiteral("MDBM"), QStringLiteral("TableName"), QStringLiteral("YDJID"), QStringLiteral("DJID"), QStringLiteral("ZY")});
    // Insert is granted on the whole table but update by column, so an existing partner's other
    // fields stay closed to stores. The flag is set even if the dictionary lacks the table;
    // storeRightsStatements skips tables the database does not have.
    rights(QStringLiteral("BM_WLDW")).insert = true;
    addColumns(rights(QStringLiteral("BM_WLDW")).update, d.table(QStringLiteral("BM_WLDW")), partnerColumns());
    rights(QStringLiteral("HY_CARD")).insert = true;
    rights(QStringLiteral("KC_KCDTB")).insert = true;
    addColumns(rights(QStringLiteral("KC_KCDTB")).update, d.table(QStringLiteral("KC_KCDTB")),
               {QStringLiteral("KCSL"), QStringLiteral("KCJE"), QStringLiteral("CBJJ")});
    addColumns(rights(QStringLiteral("QCWLD_MX")).select, d.table(QStringLiteral("QCWLD_MX")),
               {QStringLiteral("ID"), QStringLiteral("XH"), QStringLiteral("DJID"), QStringLiteral("DWBM"), QStringLiteral("KXLX"),
                QStringLiteral("EJS"), QStringLiteral("WJS")});
    addColumns(rights(QStringLiteral("QCWLD_MX")).update, d.table(QStringLiteral("QCWLD_MX")), {QStringLiteral("EJS"), QStringLiteral("WJS")});
    addColumns(rights(QStringLiteral("FSD_MX")).select, d.table(QStringLiteral("FSD_MX")),
               {QStringLiteral("ID"), QStringLiteral("XH"), QStringLiteral("KM1BM"), QStringLiteral("KM2BM"), QStringLiteral("KM3BM"),
                QStringLiteral("ETX"), QStringLiteral("WTX"), QStringLiteral("DTX")});
    addColumns(rights(QStringLiteral("FSD_MX")).update, d.table(QStringLiteral("FSD_MX")), {QStringLiteral("ETX"), QStringLiteral("WTX")});
    addColumns(rights(QStringLiteral("DJQ_MX")).update, d.table(QStringLiteral("DJQ_MX")), {QStringLiteral("ID"), QStringLiteral("ZT")});
    return out;
}

QString storeGroupRole(db::Connection &c)
{
    // Roles belong to the whole server, not to one database, so the database name is part of the
    // role's name. A database zt-01 gives ravelo_store_zt_01. The cut at 63 is PostgreSQL's limit
    // in bytes, and after the replacement one character is one byte.
    QString name = QStringLiteral("ravelo_store_") + c.scalar(QStringLiteral("select current_database()")).toString().toLower();
    static const QRegularExpression other(QStringLiteral("[^a-z0-9_]"));
    name.replace(other, QStringLiteral("_"));
    return name.left(63);
}

namespace {

QStringList storeRightsStatements(db::Connection &owner, const Dictionary &d)
{
    const QString group = storeGroupRole(owner);
    const QString g = serverIdent(owner, group);
    const QString schemaName = currentSchema(owner);
    const QString schema = serverIdent(owner, schemaName);
    const QString database = serverIdent(owner, owner.scalar(QStringLiteral("select current_database()")).toString());
    QStringList s;
    // PostgreSQL has no "create role if not exists", so existence is checked while the list is
    // built; the list should be run soon after, on the same database.
    if (!roleExists(owner, group))
        s << QStringLiteral("create role ") + g + QStringLiteral(" nologin");
    // Revoking on a table also removes its column grants, so a column taken out of
    // storeTableRights loses its right at the next refresh.
    s << QStringLiteral("revoke all on all tables in schema ") + schema + QStringLiteral(" from ") + g
      << QStringLiteral("revoke all on all sequences in schema ") + schema + QStringLiteral(" from ") + g
      << QStringLiteral("revoke all on all functions in schema ") + schema + QStringLiteral(" from ") + g
      << QStringLiteral("grant connect on database ") + database + QStringLiteral(" to ") + g
      << QStringLiteral("grant usage on schema ") + schema + QStringLiteral(" to ") + g;
    for (const auto &[table, r] : storeTableRights(d)) {
        if (!owner.tableExists(table))
            continue;
        // A dictionary column the database lacks would make the grant fail and undo the unit, so
        // lists are cut to the columns present: ID, EJS and WJS with no WJS in the table gives
        // (id,ejs). If nothing remains the grant is left out, as empty parentheses are a syntax
        // error.
        const QStringList present = owner.columnNames(table);
        auto cols = [&](const QStringList &names) {
            QStringList out;
            for (const QString &n : names)
                if (present.contains(n, Qt::CaseInsensitive))
                    out << ident(n);
            return out.join(QLatin1Char(','));
        };
        const QString t = lower(table);
        if (const QString c = cols(r.select); !c.isEmpty())
            s << QStringLiteral("grant select (") + c + QStringLiteral(") on ") + t + QStringLiteral(" to ") + g;
        if (r.insert)
            s << QStringLiteral("grant insert on ") + t + QStringLiteral(" to ") + g;
        if (const QString c = cols(r.update); !c.isEmpty())
            s << QStringLiteral("grant update (") + c + QStringLiteral(") on ") + t + QStringLiteral(" to ") + g;
    }
    s += guardStatements(owner, d, schema, group);
    return s;
}

QStringList loginStatements(db::Connection &owner, const QString &login)
{
    const QString l = serverIdent(owner, login);
    const QString schema = serverIdent(owner, currentSchema(owner));
    QStringList s{QStringLiteral("revoke all on all tables in schema ") + schema + QStringLiteral(" from ") + l,
                  QStringLiteral("revoke all on all sequences in schema ") + schema + QStringLiteral(" from ") + l};
    // Rights on tables added later, as logins made earlier were given.
    db::Rows r = owner.query(QStringLiteral("select quote_ident(pg_get_userbyid(d.defaclrole)), coalesce(quote_ident(n.nspname),''), "
                                            "d.defaclobjtype from pg_default_acl d left join pg_namespace n on n.oid=d.defaclnamespace, "
                                            "aclexplode(d.defaclacl) a where a.grantee=(select oid from pg_roles where rolname=?)"),
                             {login});
    // aclexplode returns a row per privilege, so the same revoke may appear several times, which
    // does no harm. An empty schema name marks a default that applies to the whole database, and
    // must be revoked without "in schema" to have effect.
    while (r.next()) {
        const QString kind = r.value(2).toString();
        const QString what = kind == QLatin1String("S")   ? QStringLiteral("sequences")
                             : kind == QLatin1String("f") ? QStringLiteral("functions")
                             : kind == QLatin1String("T") ? QStringLiteral("types")
                             : kind == QLatin1String("n") ? QStringLiteral("schemas")
                                                          : QStringLiteral("tables");
        const QString in = r.value(1).toString().isEmpty() ? QString() : QStringLiteral(" in schema ") + r.value(1).toString();
        s << QStringLiteral("alter default privileges for role ") + r.value(0).toString() + in + QStringLiteral(" revoke all on ") + what
                 + QStringLiteral(" from ") + l;
    }
    // The group has to exist by the time this runs: makeStoreLogin does not create it, so
    // applyStoreRights must have been run on the database before.
    s << QStringLiteral("grant ") + serverIdent(owner, storeGroupRole(owner)) + QStringLiteral(" to ") + l;
    return s;
}

void runAll(db::Connection &c, const QStringList &statements)
{
    // PostgreSQL's grants and DDL are transactional, so a failing statement leaves the earlier
    // rights in place rather than a login revoked but not yet regranted.
    db::runInTransaction(c, [&] {
        for (const QString &sql : statements)
            c.exec(sql);
    });
}

} // namespace

void applyStoreRights(db::Connection &owner, const Dictionary &d)
{
    // Checked before the list is built, because building it already queries PostgreSQL's catalogs.
    requirePostgres(owner);
    runAll(owner, storeRightsStatements(owner, d));
}

void makeStoreLogin(db::Connection &owner, const QString &login)
{
    requirePostgres(owner);
    runAll(owner, loginStatements(owner, login));
}

QStringList storeLogins(db::Connection &owner)
{
    QStringList out;
    if (owner.kind() != db::Kind::PostgreSQL || !owner.tableExists(QStringLiteral("XSD_ZB")))
        return out;
    // XSD_ZB serves as the sample table for logins that are not in the group: one with insert but
    // not delete on it counts as a store login, one with both does not. Superusers, the connected
    // user and members of the table owner's role are left out, so narrowing does not take rights
    // from the owner's side. The tableExists test above is needed because the regclass cast raises
    // an error for a missing table.
    db::Rows r = owner.query(
        QStringLiteral("select r.rolname from pg_roles r where r.rolcanlogin and not r.rolsuper and r.rolname<>current_user "
                       "and not pg_has_role(r.oid, (select relowner from pg_class where oid='xsd_zb'::regclass), 'MEMBER') "
                       "and (exists(select 1 from pg_auth_members m join pg_roles g on g.oid=m.roleid where m.member=r.oid and g.rolname=?) "
                       "or (has_table_privilege(r.oid, 'xsd_zb', 'INSERT') and not has_table_privilege(r.oid, 'xsd_zb', 'DELETE'))) "
                       "order by r.rolname"),
        {storeGroupRole(owner)});
    while (r.next())
        out << r.value(0).toString();
    return out;
}

QStringList narrowStoreLoginStatements(db::Connection &owner, const Dictionary &d)
{
    if (owner.kind() != db::Kind::PostgreSQL)
        return {};
    const QStringList logins = storeLogins(owner);
    // With no store login left, the rights are still refreshed as long as the group role exists;
    // the list is empty when both are missing.
    if (logins.isEmpty() && !roleExists(owner, storeGroupRole(owner)))
        return {};
    // The group's statements go first, since they create the role that loginStatements grants.
    QStringList s = storeRightsStatements(owner, d);
    for (const QString &login : logins)
        s += loginStatements(owner, login);
    return s;
}

void narrowStoreLogins(db::Connection &owner, const Dictionary &d)
{
    runAll(owner, narrowStoreLoginStatements(owner, d));
}

QString headOfficeLoginProblem(db::Connection &hq)
{
    if (hq.kind() != db::Kind::PostgreSQL)
        return {};
    // Column grants do not hold back a superuser or an owner, which is why these two are reported.
    // Ownership is tested through membership, so a login that merely belongs to the owning role is
    // found too. One ordinary or partitioned table in the current schema is enough.
    db::Rows r = hq.query(QStringLiteral("select current_user, r.rolsuper, exists(select 1 from pg_class c join pg_namespace n on "
                                         "n.oid=c.relnamespace where n.nspname=current_schema() and c.relkind in ('r','p') and "
                                         "pg_has_role(current_user, c.relowner, 'MEMBER')) from pg_roles r where r.rolname=current_user"));
    if (!r.next())
        return {};
    const QString who = QStringLiteral("总店数据库登录用户[") + r.value(0).toString() + QStringLiteral("]");
    // The superuser test comes first because pg_has_role is also true for superusers, who would
    // otherwise be reported as owners.
    const QString what = r.value(1).toBool()   ? QStringLiteral("是数据库的超级用户")
                         : r.value(2).toBool() ? QStringLiteral("是总店账套数据表的所有者")
                                               : QString();
    if (what.isEmpty())
        return {};
    return who + what + QStringLiteral("，门店不能用它连接总店。请在总店的[数据库登录用户维护]中新建门店上传用户"
                                       "(勾选“门店上传用户(不能删除数据)”)，再在本机的[数据库配置]中改用它！");
}

} // namespace zt
