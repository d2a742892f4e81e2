#include "database/Schema.h"

#include <QRegularExpression>
#include <vector>

#include "database/Timeouts.h"

namespace database::schema {
namespace {

enum class Kind { Id, Text, LongText, Int, Money, DateTime };
enum class Default { None, Now, Value };

struct Column {
  const char* name;
  Kind kind;
  int size = 0;  // characters, for Text
  bool notNull = false;
  Default def = Default::None;
  const char* value = nullptr;  // for Default::Value: a number, or a text written quoted
};

struct Index {
  const char* column;
  bool unique = false;
  bool setOnly = false;  // rows where the column is NULL stay out (SQL Server's unique NULL)
};

struct Table {
  const char* name;
  std::vector<Column> columns;
  std::vector<Index> indexes;
};

constexpr const char* kPastDate = "2000-01-01 00:00:00";

Column id() {
  return {"lid", Kind::Id};
}
Column text(const char* name, int size) {
  return {name, Kind::Text, size};
}
Column code(const char* name) {
  return {name, Kind::Text, 50};
}
Column money(const char* name) {
  return {name, Kind::Money, 0, true, Default::Value, "0"};
}
Column counter(const char* name) {
  return {name, Kind::Int, 0, true, Default::Value, "0"};
}
Column now(const char* name) {
  return {name, Kind::DateTime, 0, true, Default::Now};
}

const std::vector<Table>& tables() {
  static const std::vector<Table> all = {
      {"luser_domain",
       {id(),
        {"lcode_disc", Kind::Text, 50, true},
        text("lusername", 50),
        text("lemail", 100),
        text("lpass", 50),
        code("lcode_disc_from"),
        money("lmoneynow"),
        money("lmoneyall"),
        money("lmoneyfrom"),
        money("lmoneyfromall"),
        text("lusetime_seo", 30),
        counter("lusenum_seo"),
        now("lregtime")},
       {{"lcode_disc", true}, {"lusername"}, {"lemail"}, {"lcode_disc_from"}}},
      {"lkeyrecordsql",
       {id(),
        {"lcode_disc", Kind::Text, 50, true},
        text("lkeyword", 200),
        text("ltarget", 500),
        text("lkind", 20),
        text("lsearchurl", 500),
        counter("lnowpage"),
        {"lstate", Kind::Text, 10, true, Default::Value, "失活"},
        counter("lup"),
        now("ltime"),
        now("luptime"),
        text("ltimelast", 30),
        {"lmemtimeend", Kind::DateTime, 0, true, Default::Value, kPastDate},
        counter("lnumall"),
        counter("lnumremain")},
       {{"lcode_disc"}, {"lkind"}}},
      {"lseoactlist",
       {id(), text("lip", 64), code("lcode_disc"), now("ltime")},
       {{"lip"}, {"lcode_disc"}}},
      {"ldlset",
       {id(),
        counter("lgrade"),
        text("lgradename", 50),
        money("lmoney"),
        {"ldiscount", Kind::Text, 20, true, Default::Value, "1"}},
       {}},
      {"lrecord",
       {id(), text("lkind", 50), code("lfrom"), code("lto"), text("ltext", 500), money("lmoney"),
        now("ltime"), text("ltxid", 36)},
       {{"lfrom"}, {"lto"}, {"ltxid", true, true}}},
      {"lconfig_all",
       {id(),
        text("lver_seo", 20),
        text("ldownurl_seo", 500),
        text("ldomainurl", 500),
        text("lqqimg", 500),
        text("lqqurl", 500),
        text("ltaobaoimg", 500),
        text("ltaobaourl", 500),
        text("lbuyurl", 500),
        text("llinkurl", 500),
        text("lwhoisurl", 500),
        text("lipurl", 500),
        text("lipmessurl", 500),
        {"lbaktext", Kind::LongText},
        text("lregtransurl", 500),
        text("lmailurl", 500),
        text("lpaybyalipay", 500),
        text("lcndnsregurl", 500),
        text("lcndnspass", 100),
        text("lcndnsuser", 100),
        {"lmoneyone_seo", Kind::Money},
        text("lip", 500),
        text("lmail", 100),
        text("lhomeurl", 500),
        text("lqq", 50),
        text("ltaobao", 100),
        text("lweburl_seo", 500),
        text("lbakuser", 100),
        text("lbakpass", 100),
        {"lseolist", Kind::LongText},
        {"lnumevery_seo", Kind::Int, 0, true, Default::Value, "10"}},
       {}},
      {"lad",
       {id(),
        {"lkind", Kind::Int, 0, true, Default::Value, "1"},
        text("ltext", 500),
        text("laddress", 500)},
       {{"lkind"}}},
      {"lwebtext",
       {id(),
        text("lurl", 800),
        {"ltitle", Kind::LongText},
        {"lkey", Kind::LongText},
        {"ldescript", Kind::LongText},
        {"ltext", Kind::LongText},
        now("ltime")},
       {{"lurl"}}},
  };
  return all;
}

const Table* findTable(const QString& name) {
  for (const auto& t : tables())
    if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) return &t;
  return nullptr;
}

QString quoted(const QString& text) {
  QString v = text;
  v.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString typeOf(Dialect d, const Column& c) {
  switch (c.kind) {
    case Kind::Id:
      if (d == Dialect::Sqlite) return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
      if (d == Dialect::PostgreSql) return QStringLiteral("BIGSERIAL PRIMARY KEY");
      return QStringLiteral("BIGINT IDENTITY(1,1) PRIMARY KEY");
    case Kind::Text:
      if (d == Dialect::Sqlite) return QStringLiteral("TEXT");
      if (d == Dialect::PostgreSql) return QStringLiteral("VARCHAR(%1)").arg(c.size);
      return QStringLiteral("NVARCHAR(%1)").arg(c.size);
    case Kind::LongText:
      if (d == Dialect::SqlServer) return QStringLiteral("NVARCHAR(MAX)");
      return QStringLiteral("TEXT");
    case Kind::Int:
      if (d == Dialect::SqlServer) return QStringLiteral("INT");
      return QStringLiteral("INTEGER");
    case Kind::Money:
      if (d == Dialect::Sqlite) return QStringLiteral("NUMERIC");
      return QStringLiteral("DECIMAL(18,2)");
    case Kind::DateTime:
      if (d == Dialect::Sqlite) return QStringLiteral("TEXT");
      if (d == Dialect::PostgreSql) return QStringLiteral("TIMESTAMP(0)");
      return QStringLiteral("DATETIME");
  }
  return {};
}

QString clockOf(Dialect d) {
  if (d == Dialect::Sqlite) return QStringLiteral("(datetime('now','localtime'))");
  if (d == Dialect::PostgreSql) return QStringLiteral("LOCALTIMESTAMP(0)");
  return QStringLiteral("getdate()");
}

QString defaultValue(Dialect d, const Column& c, bool forAlter) {
  switch (c.def) {
    case Default::None:
      return {};
    case Default::Now:
      return forAlter && d == Dialect::Sqlite ? quoted(QLatin1String(kPastDate)) : clockOf(d);
    case Default::Value: {
      const QString v = QString::fromUtf8(c.value);
      const bool number = c.kind == Kind::Int || c.kind == Kind::Money;
      if (number) return v;
      // An unseparated date is read the same way whatever the server's DATEFORMAT.
      if (d == Dialect::SqlServer && c.kind == Kind::DateTime)
        return quoted(QStringLiteral("20000101"));
      if (d == Dialect::SqlServer && (c.kind == Kind::Text || c.kind == Kind::LongText))
        return QLatin1Char('N') + quoted(v);
      return quoted(v);
    }
  }
  return {};
}

QString columnDefinition(Dialect d, const Table& t, const Column& c, bool forAlter) {
  QString out = QLatin1String(c.name) + QLatin1Char(' ') + typeOf(d, c);
  if (c.kind == Kind::Id) return out;
  const QString def = defaultValue(d, c, forAlter);
  // An added column can only be NOT NULL when existing rows get its default.
  if (c.notNull && !(forAlter && def.isEmpty())) out += QStringLiteral(" NOT NULL");
  if (!def.isEmpty()) {
    if (d == Dialect::SqlServer)
      out +=
          QStringLiteral(" CONSTRAINT df_%1_%2").arg(QLatin1String(t.name), QLatin1String(c.name));
    out += QStringLiteral(" DEFAULT ") + def;
  }
  return out;
}

QString createTable(Dialect d, const Table& t) {
  QStringList cols;
  for (const auto& c : t.columns) {
    cols << QStringLiteral("  ") + columnDefinition(d, t, c, false);
  }
  const QString body = cols.join(QStringLiteral(",\n"));
  if (d == Dialect::SqlServer)
    return QStringLiteral("IF OBJECT_ID(N'dbo.%1', N'U') IS NULL\nCREATE TABLE dbo.%1 (\n%2\n)")
        .arg(QLatin1String(t.name), body);
  return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n%2\n)").arg(QLatin1String(t.name), body);
}

QString createIndex(Dialect d, const Table& t, const Index& i) {
  const QString name = QStringLiteral("%1_%2_%3")
                           .arg(i.unique ? QStringLiteral("ux") : QStringLiteral("ix"),
                                QLatin1String(t.name), QLatin1String(i.column));
  const QString unique = i.unique ? QStringLiteral("UNIQUE ") : QString();
  const QString where =
      i.setOnly ? QStringLiteral(" WHERE %1 IS NOT NULL").arg(QLatin1String(i.column)) : QString();
  if (d == Dialect::SqlServer)
    return QStringLiteral(
               "IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'%1' AND object_id = "
               "OBJECT_ID(N'dbo.%2'))\nCREATE %3INDEX %1 ON dbo.%2 (%4)%5")
        .arg(name, QLatin1String(t.name), unique, QLatin1String(i.column), where);
  return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)%5")
      .arg(unique, name, QLatin1String(t.name), QLatin1String(i.column), where);
}

}  // namespace

QStringList tableNames() {
  QStringList out;
  for (const auto& t : tables()) out << QLatin1String(t.name);
  return out;
}

QStringList columnNames(const QString& table) {
  QStringList out;
  if (const Table* t = findTable(table))
    for (const auto& c : t->columns) out << QLatin1String(c.name);
  return out;
}

QStringList tableStatements(Dialect dialect) {
  QStringList out;
  for (const auto& t : tables()) out << createTable(dialect, t);
  return out;
}

QStringList indexStatements(Dialect dialect) {
  QStringList out;
  // lid is the primary key, which is indexed on every backend.
  for (const auto& t : tables())
    for (const auto& i : t.indexes) out << createIndex(dialect, t, i);
  return out;
}

QStringList schemaStatements(Dialect dialect) {
  return tableStatements(dialect) + indexStatements(dialect);
}

QString addColumnStatement(Dialect dialect, const QString& table, const QString& column) {
  const Table* t = findTable(table);
  if (!t) return {};
  for (const auto& c : t->columns) {
    if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) != 0 || c.kind == Kind::Id)
      continue;
    const QString def = columnDefinition(dialect, *t, c, true);
    if (dialect == Dialect::SqlServer)
      return QStringLiteral("ALTER TABLE dbo.%1 ADD %2").arg(QLatin1String(t->name), def);
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QLatin1String(t->name), def);
  }
  return {};
}

bool isPlainIdentifier(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
  return re.match(name).hasMatch();
}

namespace {

// What the client's statements need of each table, and no more: SELECT where it reads (and where
// its WHERE clauses look), INSERT and UPDATE only on the columns its statements write, DELETE
// only where it deletes. Of lrecord only the transaction identifier is read back (whether a
// transaction whose commit went unanswered was stored).
struct TableRights {
  const char* table;
  bool select;
  const char* selectColumns;  // when select is false: the only columns it may read
  const char* insertColumns;  // nullptr: no INSERT
  const char* updateColumns;  // nullptr: no UPDATE
  bool remove;
};

const std::vector<TableRights>& clientRights() {
  static const std::vector<TableRights> all = {
      {"luser_domain", true, nullptr, "lcode_disc, lusername, lpass, lemail, lcode_disc_from",
       "lusername, lemail, lpass, lmoneynow, lmoneyfrom, lmoneyfromall, lusetime_seo, lusenum_seo",
       false},
      {"lkeyrecordsql", true, nullptr, "lcode_disc, lkeyword, ltarget, lkind, lsearchurl, lnowpage",
       "lkeyword, ltarget, lkind, lsearchurl, lnowpage, lstate, lup, luptime, ltimelast, "
       "lmemtimeend, lnumall, lnumremain",
       true},
      {"lseoactlist", true, nullptr, "lip, lcode_disc", nullptr, false},
      {"ldlset", true, nullptr, nullptr, nullptr, false},
      {"lrecord", false, "ltxid", "lkind, lfrom, lto, ltext, lmoney, ltxid", nullptr, false},
      {"lconfig_all", true, nullptr, nullptr, nullptr, false},
      {"lad", true, nullptr, nullptr, nullptr, false},
      {"lwebtext", true, nullptr, "ltitle, lkey, ldescript, lurl, ltext",
       "ltitle, lkey, ltext, ldescript", false},
  };
  return all;
}

}  // namespace

namespace {

// A login role with no powers of its own, its password and its bound on sessions (-1: none).
QStringList loginRoleStatements(const QString& role, const QString& password, int connectionLimit) {
  QStringList out;
  out << QStringLiteral(
             "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = %1) THEN "
             "CREATE ROLE %2 LOGIN; END IF; END $$")
             .arg(quoted(role), role);
  out << QStringLiteral(
             "ALTER ROLE %1 WITH LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION "
             "NOBYPASSRLS CONNECTION LIMIT %2 PASSWORD %3")
             .arg(role)
             .arg(connectionLimit < 0 ? -1 : connectionLimit)
             .arg(quoted(password));
  return out;
}

// The bounds live on the server, with the role that logs in: a session SET would not survive a
// pooler, and role settings are not inherited through membership.
QStringList roleSettingStatements(const QString& role, const QString& database) {
  const QString where =
      isPlainIdentifier(database) ? QStringLiteral("%1 IN DATABASE %2").arg(role, database) : role;
  QStringList out;
  out << QStringLiteral("ALTER ROLE %1 SET statement_timeout = '%2s'")
             .arg(where)
             .arg(database::timeouts::kStatementSeconds);
  out << QStringLiteral("ALTER ROLE %1 SET lock_timeout = '%2s'")
             .arg(where)
             .arg(database::timeouts::kLockSeconds);
  out << QStringLiteral("ALTER ROLE %1 SET idle_in_transaction_session_timeout = '%2s'")
             .arg(where)
             .arg(database::timeouts::kIdleInTransactionSeconds);
  // Qt's driver sets this on every open; as the session's own value that SET changes nothing, so
  // nothing differs on a server connection the pooler hands to the next client.
  out << QStringLiteral("ALTER ROLE %1 SET bytea_output = 'escape'").arg(where);
  return out;
}

}  // namespace

QStringList postgresPoolerRoleStatements(const QString& role, const QString& clientRole,
                                         const QString& password, const QString& database,
                                         int connectionLimit) {
  if (!isPlainIdentifier(role) || !isPlainIdentifier(clientRole)) return {};
  QStringList out = loginRoleStatements(role, password, connectionLimit);
  out << roleSettingStatements(role, database);
  // The client role's rights through membership, and nothing of its own.
  out << QStringLiteral("ALTER ROLE %1 WITH INHERIT").arg(role);
  out << QStringLiteral("GRANT %1 TO %2").arg(clientRole, role);
  return out;
}

QStringList postgresClientRoleStatements(const QString& role, const QString& password,
                                         const QString& database, int connectionLimit) {
  if (!isPlainIdentifier(role)) return {};
  QStringList out = loginRoleStatements(role, password, connectionLimit);
  out << roleSettingStatements(role, database);
  out << QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
  out << QStringLiteral("REVOKE ALL ON SCHEMA public FROM %1").arg(role);
  out << QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(role);
  // No client ends or cancels another's session: these are executable by every role otherwise.
  out << QStringLiteral(
      "DO $$ DECLARE f regprocedure; BEGIN FOR f IN SELECT p.oid::regprocedure FROM pg_proc p "
      "WHERE p.pronamespace = 'pg_catalog'::regnamespace AND p.proname IN "
      "('pg_terminate_backend', 'pg_cancel_backend') LOOP "
      "EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f); END LOOP; END $$");
  if (isPlainIdentifier(database)) {
    // The client role reaches the service database only: every role may connect to any other
    // database of the cluster unless PUBLIC loses that right there.
    out << QStringLiteral(
               "DO $$ DECLARE d name; BEGIN FOR d IN SELECT datname FROM pg_database WHERE "
               "datname <> %1 AND datname <> 'template0' LOOP "
               "EXECUTE format('REVOKE CONNECT ON DATABASE %I FROM PUBLIC', d); END LOOP; END $$")
               .arg(quoted(database));
    out << QStringLiteral("REVOKE CREATE, TEMPORARY ON DATABASE %1 FROM PUBLIC").arg(database);
    out << QStringLiteral("REVOKE CREATE, TEMPORARY ON DATABASE %1 FROM %2").arg(database, role);
    out << QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(database, role);
  }
  for (const auto& t : clientRights()) {
    const QString table = QLatin1String(t.table);
    // Also takes back every column right given before.
    out << QStringLiteral("REVOKE ALL ON TABLE %1 FROM %2").arg(table, role);
    out << QStringLiteral("REVOKE ALL ON SEQUENCE %1_lid_seq FROM %2").arg(table, role);
    if (t.select) out << QStringLiteral("GRANT SELECT ON TABLE %1 TO %2").arg(table, role);
    if (t.selectColumns)
      out << QStringLiteral("GRANT SELECT (%1) ON TABLE %2 TO %3")
                 .arg(QLatin1String(t.selectColumns), table, role);
    if (t.insertColumns) {
      out << QStringLiteral("GRANT INSERT (%1) ON TABLE %2 TO %3")
                 .arg(QLatin1String(t.insertColumns), table, role);
      out << QStringLiteral("GRANT USAGE ON SEQUENCE %1_lid_seq TO %2").arg(table, role);
    }
    if (t.updateColumns)
      out << QStringLiteral("GRANT UPDATE (%1) ON TABLE %2 TO %3")
                 .arg(QLatin1String(t.updateColumns), table, role);
    if (t.remove) out << QStringLiteral("GRANT DELETE ON TABLE %1 TO %2").arg(table, role);
  }
  return out;
}

}  // namespace database::schema
