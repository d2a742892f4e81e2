#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "database/Dialect.h"

// What seo-service does to its database before it serves: opens the chosen backend (creating
// the PostgreSQL database when missing), creates or upgrades the schema, seeds the demo rows
// when asked, and on PostgreSQL prepares the limited client role. Errors are thrown as
// std::runtime_error with the driver's text.
class QSqlDatabase;

namespace service {

struct SetupOptions {
  QString backend = QStringLiteral("sqlite");  // sqlite | postgres
  QString sqlitePath = QStringLiteral("service.sqlite");
  QString pgHost = QStringLiteral("127.0.0.1");
  int pgPort = 5432;
  QString pgUser = QStringLiteral("postgres");
  QString pgPassword;
  QString pgDatabase = QStringLiteral("seo_service");
  QString clientRole = QStringLiteral("seo_client");
  QString clientPassword;  // empty: a random one for this run
  bool seed = false;
  // PostgreSQL only: the guarded deployment, where the client role may only call the service's
  // functions (database/GuardedApi.h).
  bool guarded = false;
  quint16 sitePort = 18080;  // where the simulated sites are reached, for the seeded addresses
  // PostgreSQL: the server connections the poolers may hold (0: no poolers). They log in as a
  // role of their own (poolerRoleOf), so that the client role's bound counts direct logins only.
  int poolerConnections = 0;
  // PostgreSQL: direct logins of the client role at most; 0: what the server's max_connections
  // leaves beside its superuser reserve, the poolers' room and the administrator's own.
  int clientConnections = 0;
  // --ha: the port of every node of a high-availability pair, "p1,p2" (pgHost lists their hosts,
  // or one host for all). The service's own connections and the clients' go to whichever node
  // takes writes (libpq's read-write targeting); pgPort holds the first.
  QString pgPorts;
  bool ha() const { return !pgPorts.isEmpty(); }
};

// The poolers' role beside a client role.
QString poolerRoleOf(const QString& clientRole);

// One PostgreSQL server of the pair.
struct ServerNode {
  QString host;
  int port = 5432;
  bool operator==(const ServerNode&) const = default;
};

// The nodes options name: the pair's with --ha, else the one server.
QList<ServerNode> serverNodes(const SetupOptions& options);

// Points a QPSQL connection at the server (with --ha: at every node, read-write only) with the
// given libpq connection options (";"-separated).
void pointAtServer(QSqlDatabase& db, const SetupOptions& options, const QString& connectOptions);

// The seeded accounts.
struct SeedAccounts {
  static QString promoterCode() { return QStringLiteral("s0800001"); }
  static QString promoterUser() { return QStringLiteral("promoter"); }
  static QString promoterPassword() { return QStringLiteral("promoter123"); }
  static QString demoCode() { return QStringLiteral("s0900002"); }
  static QString demoUser() { return QStringLiteral("demo1234"); }
  static QString demoPassword() { return QStringLiteral("demo1234"); }
};

struct SetupResult {
  Dialect dialect = Dialect::Sqlite;
  QString connectionString;  // ADO style, for the client
  QStringList upgraded;      // "table.column" added to an older schema
  QString clientPassword;    // PostgreSQL: the client role's password for this run
  // PostgreSQL with poolers: their role and its password for this run (never handed to clients).
  QString poolerRole;
  QString poolerPassword;
  int clientConnectionLimit = -1;  // PostgreSQL: the client role's bound on sessions
};

// The ADO string that leads a client to the PostgreSQL database at host:port as the client role.
// guarded: the string names the guarded deployment, so the client calls functions.
QString postgresConnectionString(const QString& host, int port, const QString& database,
                                 const QString& role, const QString& password,
                                 bool guarded = false);

SetupResult prepareDatabase(const SetupOptions& options);

// The password digest the client computes (common/PasswordDigest), for the seeded accounts.
QString passwordDigest(const QString& password);

// The connection string with the two marker texts put in (before the provider and before the
// second setting), as the real endpoint may send them.
QString withMarkers(const QString& connectionString);

}  // namespace service
