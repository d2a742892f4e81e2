#include "service/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace service {
namespace {

// Every option seo-service understands, with its help text and default.
struct Options {
  const QCommandLineOption port{QStringLiteral("port"),
                                QStringLiteral("Port on 127.0.0.1 (0: a free one)."),
                                QStringLiteral("port"), QStringLiteral("18080")};
  const QCommandLineOption backend{QStringLiteral("backend"), QStringLiteral("sqlite or postgres."),
                                   QStringLiteral("name"), QStringLiteral("sqlite")};
  const QCommandLineOption db{QStringLiteral("db"), QStringLiteral("SQLite database file."),
                              QStringLiteral("path"), QStringLiteral("./service.sqlite")};
  const QCommandLineOption pgHost{QStringLiteral("pg-host"), QStringLiteral("PostgreSQL host."),
                                  QStringLiteral("host"), QStringLiteral("127.0.0.1")};
  const QCommandLineOption pgPort{QStringLiteral("pg-port"), QStringLiteral("PostgreSQL port."),
                                  QStringLiteral("port"), QStringLiteral("5432")};
  const QCommandLineOption pgUser{QStringLiteral("pg-user"),
                                  QStringLiteral("PostgreSQL administrative user."),
                                  QStringLiteral("user"), QStringLiteral("postgres")};
  const QCommandLineOption pgPassword{QStringLiteral("pg-password"),
                                      QStringLiteral("Password of the administrative user."),
                                      QStringLiteral("password"), QString()};
  const QCommandLineOption pgDatabase{QStringLiteral("pg-database"),
                                      QStringLiteral("PostgreSQL database (created when missing)."),
                                      QStringLiteral("name"), QStringLiteral("seo_service")};
  const QCommandLineOption pgRole{QStringLiteral("pg-client-role"),
                                  QStringLiteral("The limited role handed out to clients."),
                                  QStringLiteral("role"), QStringLiteral("seo_client")};
  const QCommandLineOption pgRolePassword{
      QStringLiteral("pg-client-password"),
      QStringLiteral("Its password (default: a random one per run)."), QStringLiteral("password"),
      QString()};
  const QCommandLineOption seed{QStringLiteral("seed"),
                                QStringLiteral("Seed the demo rows (idempotent).")};
  const QCommandLineOption formUser{QStringLiteral("form-user"),
                                    QStringLiteral("Expected usernamewith."),
                                    QStringLiteral("text"), QStringLiteral("olednbmk")};
  const QCommandLineOption formPass{QStringLiteral("form-pass"),
                                    QStringLiteral("Expected passwith."), QStringLiteral("text"),
                                    QStringLiteral("kaw#@q")};
  const QCommandLineOption printPort{
      QStringLiteral("print-port"),
      QStringLiteral("Print the port on standard output once listening.")};
  const QCommandLineOption initOnly{
      QStringLiteral("init-only"),
      QStringLiteral("Prepare the database, print the seeded codes, and exit.")};
  const QCommandLineOption siteBase{
      QStringLiteral("site-port"),
      QStringLiteral("Port written into seeded addresses (default: --port)."),
      QStringLiteral("port"), QString()};
  const QCommandLineOption noMarkers{
      QStringLiteral("no-markers"),
      QStringLiteral("Leave the marker texts out of the first line.")};
  const QCommandLineOption pooler{
      QStringLiteral("pooler"),
      QStringLiteral("PostgreSQL: serve clients through n PgBouncers in transaction mode; the "
                     "bootstrap hands each account the same one."),
      QStringLiteral("n")};
  const QCommandLineOption poolerPort{
      QStringLiteral("pooler-port"),
      QStringLiteral(
          "The first pooler's port on 127.0.0.1, the next ones above it (0: free ones)."),
      QStringLiteral("port"), QStringLiteral("0")};
  const QCommandLineOption poolSize{QStringLiteral("pool-size"),
                                    QStringLiteral("Server connections the pooler keeps."),
                                    QStringLiteral("n"), QStringLiteral("20")};
  const QCommandLineOption pgSocketDir{
      QStringLiteral("pg-socket-dir"),
      QStringLiteral("With --pooler: PgBouncer logs in to PostgreSQL over the unix socket in this "
                     "folder (local authentication), not with the client role's password."),
      QStringLiteral("folder"), QString()};
  const QCommandLineOption clientConnections{
      QStringLiteral("client-connections"),
      QStringLiteral("PostgreSQL: direct logins of the client role at most (default: what the "
                     "server leaves beside the poolers and the administrator)."),
      QStringLiteral("n"), QStringLiteral("0")};
  const QCommandLineOption guardedMode{
      QStringLiteral("guarded"),
      QStringLiteral("PostgreSQL: clients get no table rights and call one function per "
                     "statement, with a session from the sign-in.")};

  const QCommandLineOption ha{
      QStringLiteral("ha"),
      QStringLiteral("PostgreSQL: a high-availability pair; --pg-host and --pg-port list both "
                     "nodes (h1,h2 and p1,p2). Clients get both, the poolers follow the primary.")};

  QList<QCommandLineOption> all() const {
    return {port,
            backend,
            db,
            pgHost,
            pgPort,
            pgUser,
            pgPassword,
            pgDatabase,
            pgRole,
            pgRolePassword,
            seed,
            formUser,
            formPass,
            printPort,
            initOnly,
            siteBase,
            noMarkers,
            pooler,
            poolerPort,
            poolSize,
            guardedMode,
            pgSocketDir,
            clientConnections,
            ha};
  }
};

bool isPostgres(const QString& backend) {
  return backend == QLatin1String("postgres") || backend == QLatin1String("postgresql");
}

}  // namespace

std::optional<ServiceCommand> parseCommandLine(const QCoreApplication& app, QString* error) {
  const Options o;
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Stand-in service: database schema and seed, connection bootstrap and "
                     "simulated sites on 127.0.0.1."));
  parser.addHelpOption();
  parser.addOptions(o.all());
  parser.process(app);

  ServiceCommand command;
  bool ok = false;
  const uint portValue = parser.value(o.port).toUInt(&ok);
  if (!ok || portValue > 65535) {
    *error = QStringLiteral("bad --port");
    return std::nullopt;
  }
  command.port = quint16(portValue);

  SetupOptions& setup = command.setup;
  setup.backend = parser.value(o.backend).toLower();
  setup.sqlitePath = parser.value(o.db);
  setup.pgHost = parser.value(o.pgHost);
  setup.pgPort = parser.value(o.pgPort).toInt();
  setup.pgUser = parser.value(o.pgUser);
  setup.pgPassword = parser.value(o.pgPassword);
  setup.pgDatabase = parser.value(o.pgDatabase);
  setup.clientRole = parser.value(o.pgRole);
  setup.clientPassword = parser.value(o.pgRolePassword);
  setup.seed = parser.isSet(o.seed);
  setup.guarded = parser.isSet(o.guardedMode);
  if (setup.guarded && !isPostgres(setup.backend)) {
    *error = QStringLiteral("--guarded needs --backend postgres");
    return std::nullopt;
  }
  if (parser.isSet(o.ha)) {
    const QStringList hosts = setup.pgHost.split(QLatin1Char(','));
    const QStringList ports = parser.value(o.pgPort).split(QLatin1Char(','));
    bool portsOk = ports.size() >= 2;
    for (const QString& p : ports) portsOk = portsOk && p.trimmed().toInt() > 0;
    if (!isPostgres(setup.backend) || !portsOk ||
        (hosts.size() > 1 && hosts.size() != ports.size())) {
      *error = QStringLiteral(
          "--ha needs --backend postgres and --pg-port p1,p2 (with --pg-host h or h1,h2)");
      return std::nullopt;
    }
    setup.pgPorts = ports.join(QLatin1Char(','));
    setup.pgPort = ports.first().trimmed().toInt();
  }
  setup.sitePort =
      parser.isSet(o.siteBase) ? quint16(parser.value(o.siteBase).toUInt()) : command.port;

  command.printPort = parser.isSet(o.printPort);
  command.initOnly = parser.isSet(o.initOnly);
  command.noMarkers = parser.isSet(o.noMarkers);
  command.formUser = parser.value(o.formUser);
  command.formPass = parser.value(o.formPass);
  if (parser.isSet(o.pooler)) {
    command.poolers = parser.value(o.pooler).toInt();
    if (command.poolers < 1 || command.poolers > 16) {
      *error = QStringLiteral("bad --pooler (1 to 16)");
      return std::nullopt;
    }
  }
  command.firstPoolerPort = parser.value(o.poolerPort).toUInt();
  command.poolSize = qMax(1, parser.value(o.poolSize).toInt());
  command.pgSocketDir = parser.value(o.pgSocketDir);
  // One more per pooler: a server connection the watchdog ended may still be leaving while
  // PgBouncer opens its replacement.
  setup.poolerConnections = command.poolers * (command.poolSize + 1);
  setup.clientConnections = qMax(0, parser.value(o.clientConnections).toInt());
  if (setup.ha() && !command.pgSocketDir.isEmpty()) {
    *error = QStringLiteral("--pg-socket-dir names one server's socket; not with --ha");
    return std::nullopt;
  }
  return command;
}

}  // namespace service
