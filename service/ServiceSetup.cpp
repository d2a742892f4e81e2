/*
 * Prepares the service database for clients. It opens SQLite or PostgreSQL under a named
 * connection, creates or upgrades the schema, and can seed the demo data in one transaction. For
 * PostgreSQL it also creates the client role with a bounded connection count, optionally a pooler
 * role and the guarded statements. It then returns the connection string clients are handed, with
 * the roles' passwords. Helpers shared with the poolers and the primary follower turn the options
 * into a node list and point a QSqlDatabase at one server or at the pair.
 */
#include "service/ServiceSetup.h"

#include "service/KeywordSeed.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <stdexcept>

#include "common/PasswordDigest.h"
#include "database/GuardedApi.h"
#include "database/Schema.h"
#include "database/SqlTransaction.h"

namespace service {
namespace {

// Names in Qt's connection registry; both are removed after use, so a second call can add them
// again.
const QString kConnection = QStringLiteral("seo-service");
const QString kAdminConnection = QStringLiteral("seo-service-admin");

[[noreturn]] void fail(const QString& what, const QSqlError& error) {
  throw std::runtime_error(QString(what + QStringLiteral(": ") + error.text()).toStdString());
}

// Unprepared execution for DDL and SET text; the error keeps only the first 200 characters of long
// schema statements.
void exec(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql)) fail(QStringLiteral("statement failed [%1]").arg(sql.left(200)), q.lastError());
}

// Values bind positionally in list order; the query comes back executed and positioned before its
// first row.
QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.prepare(sql)) fail(QStringLiteral("prepare failed [%1]").arg(sql), q.lastError());
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) fail(QStringLiteral("statement failed [%1]").arg(sql), q.lastError());
  return q;
}

// The first column of the first row, or 0 when the statement returns no row.
qint64 count(QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
  QSqlQuery q = run(db, sql, values);
  return q.next() ? q.value(0).toLongLong() : 0;
}

// Bare unless the value holds a semicolon, starts with a quote or has surrounding spaces:
// "/srv/seo.db" stays as it is, while "a;b" becomes "\"a;b\"". Hex passwords from randomPassword
// always stay bare.
QString quoteAdoValue(const QString& value) {
  if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('"')) &&
      !value.startsWith(QLatin1Char('\'')) && value.trimmed() == value)
    return value;
  return QLatin1Char('"') + value + QLatin1Char('"');
}

// A new database file is readable by its owner only: it holds every account's digest.
void createOwnerOnly(const QString& path) {
  // O_EXCL creates the file only when it is absent, and an existing file keeps its mode. A failure
  // here is ignored; opening the database reports real errors later.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) ::close(fd);
}

// Four 32-bit values, each as eight hex digits padded with zeros (0x1a2b becomes "00001a2b"), give
// 32 characters.
QString randomPassword() {
  QString out;
  for (int i = 0; i < 4; ++i)
    out += QString::number(QRandomGenerator::system()->generate(), 16)
               .rightJustified(8, QLatin1Char('0'));
  return out;
}

QSqlDatabase openPostgres(const QString& name, const SetupOptions& o, const QString& database) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
  pointAtServer(db, o, QStringLiteral("connect_timeout=15"));
  db.setUserName(o.pgUser);
  db.setPassword(o.pgPassword);
  db.setDatabaseName(database);
  if (!db.open())
    fail(QStringLiteral("cannot open PostgreSQL database %1").arg(database), db.lastError());
  // Keeps the IF NOT EXISTS statements of the schema from flooding the log with notices.
  exec(db, QStringLiteral("SET client_min_messages TO warning"));  // no "already exists" notices
  return db;
}

void ensurePostgresDatabase(const SetupOptions& o) {
  // The name is spliced into CREATE DATABASE, which takes no bound identifier, so only a plain
  // identifier passes.
  if (!database::schema::isPlainIdentifier(o.pgDatabase))
    throw std::runtime_error("--pg-database must be a plain lower-case name");
  {
    // The maintenance database "postgres" is used because the target database may not exist yet.
    // template0 allows UTF8 whatever template1's encoding is.
    QSqlDatabase admin = openPostgres(kAdminConnection, o, QStringLiteral("postgres"));
    if (count(admin, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"),
              {o.pgDatabase}) == 0)
      exec(admin, QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0")
                      .arg(o.pgDatabase));
    admin.close();
  }
  // Removed only after the scope has dropped the handle, as QSqlDatabase requires.
  QSqlDatabase::removeDatabase(kAdminConnection);
}

// Sessions of the administrator beside the clients' and the poolers': the watchdog and a
// set-up, for an administrator that is no superuser (a superuser also has the server's reserve).
constexpr int kAdministratorRoom = 2;

// The client role's bound on sessions: the requested one, or what the server leaves beside the
// poolers and the administrator. Throws when the server has no room for it.
int clientConnectionLimit(QSqlDatabase& db, const SetupOptions& o) {
  // Example: max_connections 100 with 3 reserved gives 97. With 40 pooler connections and 2 for
  // the administrator, room is 55. A request of 0 yields 55, 30 yields 30, and 60 throws.
  const int serverRoom =
      int(count(db, QStringLiteral("SELECT current_setting('max_connections')::int - "
                                   "current_setting('superuser_reserved_connections')::int")));
  const int room = serverRoom - o.poolerConnections - kAdministratorRoom;
  if (room < 1 || o.clientConnections > room)
    throw std::runtime_error(
        QStringLiteral("the server takes %1 connections besides its superuser reserve: too few "
                       "for %2 of the poolers, %3 of the administrator and %4 of the clients")
            .arg(serverRoom)
            .arg(o.poolerConnections)
            .arg(kAdministratorRoom)
            .arg(o.clientConnections > 0 ? o.clientConnections : 1)
            .toStdString());
  return o.clientConnections > 0 ? o.clientConnections : room;
}

void applySchema(QSqlDatabase& db, Dialect dialect, SetupResult& result) {
  // Order matters: tables first, then missing columns, then indexes, so an index on a newly added
  // column finds it.
  for (const QString& sql : database::schema::tableStatements(dialect)) exec(db, sql);
  // Upgrade: columns an older schema lacks are added with their defaults, before the indexes.
  for (const QString& table : database::schema::tableNames()) {
    // The record lists the columns the table has now; each missing column is reported as
    // "table.column" in result.upgraded.
    const QSqlRecord record = db.record(table);
    for (const QString& column : database::schema::columnNames(table)) {
      if (record.indexOf(column) >= 0) continue;
      exec(db, database::schema::addColumnStatement(dialect, table, column));
      result.upgraded << table + QLatin1Char('.') + column;
    }
  }
  for (const QString& sql : database::schema::indexStatements(dialect)) exec(db, sql);
}

void seedConfiguration(QSqlDatabase& db, quint16 port) {
  // Runs only on an empty table, so a rerun never adds a second configuration row.
  if (count(db, QStringLiteral("SELECT count(*) FROM lconfig_all")) > 0) return;
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  const QList<QPair<QString, QVariant>> values = {
      {QStringLiteral("lver_seo"), QStringLiteral("1")},
      {QStringLiteral("ldownurl_seo"), QString(base + QStringLiteral("/download.html"))},
      {QStringLiteral("ldomainurl"), QString(base + QStringLiteral("/"))},
      {QStringLiteral("lqqimg"), QString(base + QStringLiteral("/img/qq.png"))},
      {QStringLiteral("lqqurl"), QString(base + QStringLiteral("/qq.html"))},
      {QStringLiteral("ltaobaoimg"), QString(base + QStringLiteral("/img/shop.png"))},
      {QStringLiteral("ltaobaourl"), QString(base + QStringLiteral("/shop.html"))},
      {QStringLiteral("lbuyurl"), QString(base + QStringLiteral("/buy.html"))},
      {QStringLiteral("llinkurl"), QString(base + QStringLiteral("/links.html"))},
      {QStringLiteral("lwhoisurl"), QString(base + QStringLiteral("/whois.html"))},
      {QStringLiteral("lipurl"), QString(base + QStringLiteral("/ip.php"))},
      {QStringLiteral("lipmessurl"), QString(base + QStringLiteral("/ipmess.html"))},
      {QStringLiteral("lbaktext"), QStringLiteral("演示服务的备用说明")},
      {QStringLiteral("lregtransurl"), QString(base + QStringLiteral("/getpass.html"))},
      {QStringLiteral("lmailurl"), QString(base + QStringLiteral("/mail.html"))},
      {QStringLiteral("lpaybyalipay"), QString(base + QStringLiteral("/pay.php"))},
      {QStringLiteral("lcndnsregurl"), QString(base + QStringLiteral("/cndns.html"))},
      {QStringLiteral("lcndnspass"), QStringLiteral("demo-pass")},
      {QStringLiteral("lcndnsuser"), QStringLiteral("demo-user")},
      {QStringLiteral("lmoneyone_seo"), 20},
      {QStringLiteral("lip"), QString(base + QStringLiteral("/ip.php"))},
      {QStringLiteral("lmail"), QStringLiteral("support@demo.test")},
      {QStringLiteral("lhomeurl"), QString(base + QStringLiteral("/"))},
      {QStringLiteral("lqq"), QStringLiteral("10000")},
      {QStringLiteral("ltaobao"), QStringLiteral("演示小店")},
      // Ends in "/": the help address is this followed directly by "download/help.asp".
      {QStringLiteral("lweburl_seo"), QString(base + QStringLiteral("/web/"))},
      {QStringLiteral("lbakuser"), QStringLiteral("bakuser")},
      {QStringLiteral("lbakpass"), QStringLiteral("bakpass")},
      {QStringLiteral("lseolist"),
       QString(base + QStringLiteral("/|") + base + QStringLiteral("/links.html|") + base +
               QStringLiteral("/web/"))},
      {QStringLiteral("lnumevery_seo"), 10},
  };
  // One INSERT with one column and one placeholder per entry, in list order, so the names and the
  // bound values stay aligned.
  QStringList columns, marks;
  QVariantList binds;
  for (const auto& v : values) {
    columns << v.first;
    marks << QStringLiteral("?");
    binds << v.second;
  }
  run(db,
      QStringLiteral("INSERT INTO lconfig_all (%1) VALUES (%2)")
          .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
      binds);
}

void seedGrades(QSqlDatabase& db) {
  // Four grade rows with a level, a name, an amount and a discount kept as text; they are added
  // only when no grade exists.
  if (count(db, QStringLiteral("SELECT count(*) FROM ldlset")) > 0) return;
  const QList<QVariantList> grades = {
      {0, QStringLiteral("普通会员"), 0, QStringLiteral("1")},
      {1, QStringLiteral("初级代理"), 500, QStringLiteral("0.9")},
      {2, QStringLiteral("中级代理"), 2000, QStringLiteral("0.8")},
      {3, QStringLiteral("高级代理"), 5000, QStringLiteral("0.7")},
  };
  for (const auto& g : grades)
    run(db,
        QStringLiteral(
            "INSERT INTO ldlset (lgrade, lgradename, lmoney, ldiscount) VALUES (?, ?, ?, ?)"),
        g);
}

void seedAdvertisements(QSqlDatabase& db, quint16 port) {
  // Three rows of kind 1 and one of kind 2, added only when the table is empty.
  if (count(db, QStringLiteral("SELECT count(*) FROM lad")) > 0) return;
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  const QList<QVariantList> ads = {
      {1, QStringLiteral("欢迎使用演示服务：关键词排名一目了然"),
       QString(base + QStringLiteral("/"))},
      {1, QStringLiteral("推广有奖：推荐新用户购买关键词可获提成"),
       QString(base + QStringLiteral("/links.html"))},
      {1, QStringLiteral("代理招募中，累计充值即享折扣"),
       QString(base + QStringLiteral("/buy.html"))},
      {2, QStringLiteral("（其他类别的广告，客户端不显示）"), QString(base + QStringLiteral("/"))},
  };
  for (const auto& a : ads)
    run(db, QStringLiteral("INSERT INTO lad (lkind, ltext, laddress) VALUES (?, ?, ?)"), a);
}

void seedAccount(QSqlDatabase& db, const QString& code, const QString& user,
                 const QString& password, const QString& email, const QString& from, int balance,
                 int deposits) {
  // An existing account code is left untouched, including its password and money.
  if (count(db, QStringLiteral("SELECT count(*) FROM luser_domain WHERE lcode_disc = ?"), {code}) >
      0)
    return;
  // The password is stored as its digest, never in clear.
  run(db,
      QStringLiteral(
          "INSERT INTO luser_domain (lcode_disc, lusername, lpass, lemail, lcode_disc_from) "
          "VALUES (?, ?, ?, ?, ?)"),
      {code, user, passwordDigest(password), email, from});
  run(db,
      QStringLiteral("UPDATE luser_domain SET lmoneynow = ?, lmoneyall = ? WHERE lcode_disc = ?"),
      {balance, deposits, code});
}

// All seeding runs in one transaction; each part skips a table that already holds rows, so a rerun
// adds only what is missing. A throw from any part leaves commit unreached.
void seed(QSqlDatabase& db, quint16 port) {
  SqlTransaction transaction(db);
  if (!transaction.begun()) fail(QStringLiteral("cannot begin the seed"), db.lastError());
  seedConfiguration(db, port);
  seedGrades(db);
  seedAdvertisements(db, port);
  seedAccount(db, SeedAccounts::promoterCode(), SeedAccounts::promoterUser(),
              SeedAccounts::promoterPassword(), QStringLiteral("promoter@demo.test"), QString(), 0,
              0);
  // The demo account names the promoter's code as the one it came from.
  seedAccount(db, SeedAccounts::demoCode(), SeedAccounts::demoUser(), SeedAccounts::demoPassword(),
              QStringLiteral("demo1234@demo.test"), SeedAccounts::promoterCode(), 100, 600);
  seedKeywords(db, port, SeedAccounts::demoCode(), SeedAccounts::promoterCode());
  if (!transaction.commit()) fail(QStringLiteral("cannot commit the seed"), db.lastError());
}

}  // namespace

QString poolerRoleOf(const QString& clientRole) {
  return clientRole + QStringLiteral("_pooler");
}

QString passwordDigest(const QString& password) {
  // The client's own digest, so that a seeded account signs in whatever the code page makes of
  // its password; a password the code page cannot carry could never sign in and is refused.
  QString error;
  // A digest that cannot be made fails like a database error, but with no driver text.
  const auto digest = common::passworddigest::digest(password, &error);
  if (!digest) fail(QStringLiteral("password cannot be digested: ") + error, QSqlError());
  return *digest;
}

namespace {

// host and ports may list several, as libpq writes them ("h1,h2", "p1,p2").
QString connectionStringFor(const QString& hosts, const QString& ports, const QString& database,
                            const QString& role, const QString& password, bool guarded) {
  return QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4;Password=%5")
             .arg(quoteAdoValue(hosts), ports, database, role, quoteAdoValue(password)) +
         (guarded ? QStringLiteral(";Service Mode=Guarded") : QString());
}

}  // namespace

QString postgresConnectionString(const QString& host, int port, const QString& database,
                                 const QString& role, const QString& password, bool guarded) {
  return connectionStringFor(host, QString::number(port), database, role, password, guarded);
}

namespace {

// The pair's hosts and ports as libpq lists them: "h1,h2" and "p1,p2".
std::pair<QString, QString> listedNodes(const SetupOptions& o) {
  QStringList hosts, ports;
  for (const ServerNode& node : serverNodes(o)) {
    hosts << node.host;
    ports << QString::number(node.port);
  }
  return {hosts.join(QLatin1Char(',')), ports.join(QLatin1Char(','))};
}

}  // namespace

QList<ServerNode> serverNodes(const SetupOptions& o) {
  // Without a pair, pgHost and pgPort form the only node.
  if (!o.ha()) return {ServerNode{o.pgHost, o.pgPort}};
  const QStringList hosts = o.pgHost.split(QLatin1Char(','));
  const QStringList ports = o.pgPorts.split(QLatin1Char(','));
  QList<ServerNode> nodes;
  for (qsizetype i = 0; i < ports.size(); ++i)
    nodes << ServerNode{hosts.value(hosts.size() > 1 ? i : 0).trimmed(),
                        ports[i].trimmed().toInt()};
  return nodes;
}

void pointAtServer(QSqlDatabase& db, const SetupOptions& o, const QString& connectOptions) {
  if (!o.ha()) {
    db.setHostName(o.pgHost);
    db.setPort(o.pgPort);
    db.setConnectOptions(connectOptions);
    return;
  }
  // setPort takes one number, so the pair's ports travel as a libpq "port=" list in the connect
  // options. Read-write targeting sends the session to the node that takes writes.
  const auto [hosts, ports] = listedNodes(o);
  db.setHostName(hosts);
  db.setConnectOptions(connectOptions + QStringLiteral(";port=") + ports +
                       QStringLiteral(";target_session_attrs=read-write"));
}

namespace {

// The clients' string for the pair: both nodes, only the one that takes writes kept.
QString pairConnectionString(const SetupOptions& o, const QString& password) {
  const auto [hosts, ports] = listedNodes(o);
  // The client-side form of the same read-write targeting the set-up connection uses.
  return connectionStringFor(hosts, ports, o.pgDatabase, o.clientRole, password, o.guarded) +
         QStringLiteral(";Target Session Attrs=read-write");
}

}  // namespace

QString withMarkers(const QString& connectionString) {
  // Prefixes the string and inserts the second marker right after its first semicolon:
  // "Provider=SQLite;Data Source=x" becomes "57_regionProvider=SQLite;8region3Data Source=x". With
  // no semicolon, only the prefix is added.
  QString out = QStringLiteral("57_region") + connectionString;
  const qsizetype semi = out.indexOf(QLatin1Char(';'));
  if (semi >= 0) out.insert(semi + 1, QStringLiteral("8region3"));
  return out;
}

SetupResult prepareDatabase(const SetupOptions& o) {
  SetupResult result;
  {
    QSqlDatabase db;
    // Only "sqlite", "postgres" and "postgresql" are accepted; any other backend throws before
    // anything is opened.
    if (o.backend == QLatin1String("sqlite")) {
      result.dialect = Dialect::Sqlite;
      const QFileInfo file(o.sqlitePath);
      QDir().mkpath(file.absolutePath());
      // Created before SQLite opens it, so a new file starts owner-only.
      createOwnerOnly(file.absoluteFilePath());
      db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
      db.setDatabaseName(file.absoluteFilePath());
      // A writer waits up to 5000 ms on a locked file before failing.
      db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
      if (!db.open())
        fail(QStringLiteral("cannot open %1").arg(file.absoluteFilePath()), db.lastError());
      // The SQLite string is final here; the PostgreSQL one is built only after its role exists.
      result.connectionString =
          QStringLiteral("Provider=SQLite;Data Source=") + quoteAdoValue(file.absoluteFilePath());
    } else if (o.backend == QLatin1String("postgres") || o.backend == QLatin1String("postgresql")) {
      result.dialect = Dialect::PostgreSql;
      ensurePostgresDatabase(o);
      db = openPostgres(kConnection, o, o.pgDatabase);
    } else {
      throw std::runtime_error(
          QString(QStringLiteral("unknown backend: ") + o.backend).toStdString());
    }

    applySchema(db, result.dialect, result);
    // The seeded addresses use the site port, not a database port.
    if (o.seed) seed(db, o.sitePort);

    if (result.dialect == Dialect::PostgreSql) {
      if (!database::schema::isPlainIdentifier(o.clientRole))
        throw std::runtime_error("--pg-client-role must be a plain lower-case name");
      // Without a given password the client role gets a fresh random one on every run.
      const QString password = o.clientPassword.isEmpty() ? randomPassword() : o.clientPassword;
      // Computed before the role statements, which carry the limit.
      result.clientConnectionLimit = clientConnectionLimit(db, o);
      for (const QString& sql : postgresClientRoleStatements(o.clientRole, password, o.pgDatabase,
                                                             result.clientConnectionLimit))
        exec(db, sql);
      // Without pooler connections no pooler role is made, and poolerRole stays empty. Poolers
      // then log in with each client's own role.
      if (o.poolerConnections > 0) {
        result.poolerRole = poolerRoleOf(o.clientRole);
        result.poolerPassword = randomPassword();
        const QStringList statements = database::schema::postgresPoolerRoleStatements(
            result.poolerRole, o.clientRole, result.poolerPassword, o.pgDatabase,
            o.poolerConnections);
        if (statements.isEmpty())
          throw std::runtime_error("--pg-client-role is too long for the poolers' role beside it");
        for (const QString& sql : statements) exec(db, sql);
      }
      // Guarded set-up runs after the client role exists, since its statements name it.
      if (o.guarded)
        for (const QString& sql : database::guarded::setupStatements(o.clientRole)) exec(db, sql);
      result.clientPassword = password;
      // A pair gets both nodes with read-write targeting; a single server gets its one host and
      // port.
      result.connectionString = o.ha()
                                    ? pairConnectionString(o, password)
                                    : postgresConnectionString(o.pgHost, o.pgPort, o.pgDatabase,
                                                               o.clientRole, password, o.guarded);
    }
    db.close();
  }
  // After the scope has closed and dropped the handle, the name is free for the next call.
  QSqlDatabase::removeDatabase(kConnection);
  return result;
}

}  // namespace service
