// seo-service: the stand-in for the service's own servers. Creates or upgrades the schema on the
// chosen backend, seeds the demo rows when asked, serves the connection bootstrap and the
// simulated sites on 127.0.0.1 until SIGTERM or SIGINT.
#include <signal.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "service/Pooler.h"
#include "service/ServiceSetup.h"
#include "testsites/DemoSites.h"
#include "testsites/SiteServer.h"

namespace {

void say(const QString& text) {
  std::fprintf(stderr, "seo-service: %s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Block the stop signals in every thread; the main thread waits for them with sigwait.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("seo-service"));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Stand-in service: database schema and seed, connection bootstrap and "
                     "simulated sites on 127.0.0.1."));
  parser.addHelpOption();
  const QCommandLineOption port(QStringLiteral("port"),
                                QStringLiteral("Port on 127.0.0.1 (0: a free one)."),
                                QStringLiteral("port"), QStringLiteral("18080"));
  const QCommandLineOption backend(QStringLiteral("backend"), QStringLiteral("sqlite or postgres."),
                                   QStringLiteral("name"), QStringLiteral("sqlite"));
  const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("SQLite database file."),
                              QStringLiteral("path"), QStringLiteral("./service.sqlite"));
  const QCommandLineOption pgHost(QStringLiteral("pg-host"), QStringLiteral("PostgreSQL host."),
                                  QStringLiteral("host"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption pgPort(QStringLiteral("pg-port"), QStringLiteral("PostgreSQL port."),
                                  QStringLiteral("port"), QStringLiteral("5432"));
  const QCommandLineOption pgUser(QStringLiteral("pg-user"),
                                  QStringLiteral("PostgreSQL administrative user."),
                                  QStringLiteral("user"), QStringLiteral("postgres"));
  const QCommandLineOption pgPassword(QStringLiteral("pg-password"),
                                      QStringLiteral("Password of the administrative user."),
                                      QStringLiteral("password"), QString());
  const QCommandLineOption pgDatabase(QStringLiteral("pg-database"),
                                      QStringLiteral("PostgreSQL database (created when missing)."),
                                      QStringLiteral("name"), QStringLiteral("seo_service"));
  const QCommandLineOption pgRole(QStringLiteral("pg-client-role"),
                                  QStringLiteral("The limited role handed out to clients."),
                                  QStringLiteral("role"), QStringLiteral("seo_client"));
  const QCommandLineOption pgRolePassword(
      QStringLiteral("pg-client-password"),
      QStringLiteral("Its password (default: a random one per run)."), QStringLiteral("password"),
      QString());
  const QCommandLineOption seed(QStringLiteral("seed"),
                                QStringLiteral("Seed the demo rows (idempotent)."));
  const QCommandLineOption formUser(QStringLiteral("form-user"),
                                    QStringLiteral("Expected usernamewith."),
                                    QStringLiteral("text"), QStringLiteral("olednbmk"));
  const QCommandLineOption formPass(QStringLiteral("form-pass"),
                                    QStringLiteral("Expected passwith."), QStringLiteral("text"),
                                    QStringLiteral("kaw#@q"));
  const QCommandLineOption printPort(
      QStringLiteral("print-port"),
      QStringLiteral("Print the port on standard output once listening."));
  const QCommandLineOption initOnly(
      QStringLiteral("init-only"),
      QStringLiteral("Prepare the database, print the seeded codes, and exit."));
  const QCommandLineOption siteBase(
      QStringLiteral("site-port"),
      QStringLiteral("Port written into seeded addresses (default: --port)."),
      QStringLiteral("port"), QString());
  const QCommandLineOption noMarkers(
      QStringLiteral("no-markers"),
      QStringLiteral("Leave the marker texts out of the first line."));
  const QCommandLineOption pooler(
      QStringLiteral("pooler"),
      QStringLiteral("PostgreSQL: serve clients through n PgBouncers in transaction mode; the "
                     "bootstrap hands each account the same one."),
      QStringLiteral("n"));
  const QCommandLineOption poolerPort(
      QStringLiteral("pooler-port"),
      QStringLiteral(
          "The first pooler's port on 127.0.0.1, the next ones above it (0: free ones)."),
      QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption poolSize(QStringLiteral("pool-size"),
                                    QStringLiteral("Server connections the pooler keeps."),
                                    QStringLiteral("n"), QStringLiteral("20"));
  const QCommandLineOption pgSocketDir(
      QStringLiteral("pg-socket-dir"),
      QStringLiteral("With --pooler: PgBouncer logs in to PostgreSQL over the unix socket in this "
                     "folder (local authentication), not with the client role's password."),
      QStringLiteral("folder"), QString());
  const QCommandLineOption guardedMode(
      QStringLiteral("guarded"),
      QStringLiteral("PostgreSQL: clients get no table rights and call one function per "
                     "statement, with a session from the sign-in."));
  parser.addOptions({port,       backend,    db,          pgHost,         pgPort,    pgUser,
                     pgPassword, pgDatabase, pgRole,      pgRolePassword, seed,      formUser,
                     formPass,   printPort,  initOnly,    siteBase,       noMarkers, pooler,
                     poolerPort, poolSize,   guardedMode, pgSocketDir});
  parser.process(app);

  bool ok = false;
  const uint portValue = parser.value(port).toUInt(&ok);
  if (!ok || portValue > 65535) {
    say(QStringLiteral("bad --port"));
    return 2;
  }

  service::SetupOptions setup;
  setup.backend = parser.value(backend).toLower();
  setup.sqlitePath = parser.value(db);
  setup.pgHost = parser.value(pgHost);
  setup.pgPort = parser.value(pgPort).toInt();
  setup.pgUser = parser.value(pgUser);
  setup.pgPassword = parser.value(pgPassword);
  setup.pgDatabase = parser.value(pgDatabase);
  setup.clientRole = parser.value(pgRole);
  setup.clientPassword = parser.value(pgRolePassword);
  setup.seed = parser.isSet(seed);
  setup.guarded = parser.isSet(guardedMode);
  if (setup.guarded && setup.backend != QLatin1String("postgres") &&
      setup.backend != QLatin1String("postgresql")) {
    say(QStringLiteral("--guarded needs --backend postgres"));
    return 2;
  }
  setup.sitePort =
      parser.isSet(siteBase) ? quint16(parser.value(siteBase).toUInt()) : quint16(portValue);

  service::SetupResult prepared;
  try {
    prepared = service::prepareDatabase(setup);
  } catch (const std::exception& e) {
    say(QStringLiteral("database setup failed: %1").arg(QString::fromLocal8Bit(e.what())));
    return 1;
  }
  for (const QString& column : prepared.upgraded)
    say(QStringLiteral("added column %1").arg(column));

  if (parser.isSet(initOnly)) {
    std::printf("backend=%s\n", dialectName(prepared.dialect).toUtf8().constData());
    if (setup.seed) {
      using A = service::SeedAccounts;
      std::printf("promoter_code=%s\npromoter_user=%s\npromoter_password=%s\n",
                  qPrintable(A::promoterCode()), qPrintable(A::promoterUser()),
                  qPrintable(A::promoterPassword()));
      std::printf("demo_code=%s\ndemo_user=%s\ndemo_password=%s\n", qPrintable(A::demoCode()),
                  qPrintable(A::demoUser()), qPrintable(A::demoPassword()));
    }
    return 0;
  }

  // Clients reach the database through the poolers; the stand-in's own set-up went direct.
  std::vector<std::unique_ptr<service::Pooler>> pgPoolers;
  QStringList poolerStrings;
  if (parser.isSet(pooler)) {
    const int count = parser.value(pooler).toInt();
    if (count < 1 || count > 16) {
      say(QStringLiteral("bad --pooler (1 to 16)"));
      return 2;
    }
    if (prepared.dialect != Dialect::PostgreSql) {
      say(QStringLiteral("--pooler needs --backend postgres"));
      return 2;
    }
    const uint firstPort = parser.value(poolerPort).toUInt();
    for (int i = 0; i < count; ++i) {
      service::PoolerOptions po;
      po.serverHost = setup.pgHost;
      po.serverPort = setup.pgPort;
      po.serverSocketDir = parser.value(pgSocketDir);
      po.database = setup.pgDatabase;
      po.role = setup.clientRole;
      po.password = prepared.clientPassword;
      po.listenPort = firstPort > 0 ? quint16(firstPort + uint(i)) : 0;
      po.poolSize = qMax(1, parser.value(poolSize).toInt());
      pgPoolers.push_back(std::make_unique<service::Pooler>());
      try {
        pgPoolers.back()->start(po);
      } catch (const std::exception& e) {
        say(QStringLiteral("pooler: %1").arg(QString::fromLocal8Bit(e.what())));
        return 1;
      }
      poolerStrings << service::postgresConnectionString(
          QStringLiteral("127.0.0.1"), pgPoolers.back()->port(), setup.pgDatabase, setup.clientRole,
          prepared.clientPassword, setup.guarded);
      say(QStringLiteral("PgBouncer (transaction mode) on 127.0.0.1:%1")
              .arg(pgPoolers.back()->port()));
    }
    prepared.connectionString = poolerStrings.first();
  }

  testsites::SiteServer server;
  server.setMaxBodyBytes(64 * 1024);
  server.setKeepRequests(false);
  // The bootstrap keeps workers of its own: held or slow requests to the simulated sites must
  // never keep a client from its connection data.
  server.reservePath(QStringLiteral("/geturl/dataurl.php"));
  if (!server.start(quint16(portValue))) {
    say(QStringLiteral("cannot listen on 127.0.0.1:%1 (taken?)").arg(portValue));
    return 1;
  }

  testsites::DemoSiteOptions sites;
  sites.formUser = parser.value(formUser);
  sites.formPass = parser.value(formPass);
  sites.line1 = parser.isSet(noMarkers) ? prepared.connectionString
                                        : service::withMarkers(prepared.connectionString);
  sites.line2 = prepared.connectionString;
  if (poolerStrings.size() > 1)
    for (const QString& c : poolerStrings)
      sites.lineChoices.append({parser.isSet(noMarkers) ? c : service::withMarkers(c), c});
  sites.port = server.port();
  sites.engineScenarioFile =
      QFileInfo(setup.sqlitePath).absoluteDir().filePath(QStringLiteral("engine-scenarios.json"));
  QString encodeError;
  if (testsites::bootstrapAnswer(sites, &encodeError).isEmpty() ||
      std::any_of(sites.lineChoices.cbegin(), sites.lineChoices.cend(), [&](const auto& lines) {
        testsites::DemoSiteOptions one = sites;
        one.line1 = lines.first;
        one.line2 = lines.second;
        return testsites::bootstrapAnswer(one, &encodeError).isEmpty();
      })) {
    say(QStringLiteral("the connection data cannot be written in the number-text code (%1); "
                       "use a database path of ASCII characters")
            .arg(encodeError));
    return 1;
  }
  testsites::registerDemoSites(server, sites);

  if (parser.isSet(printPort)) {
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
  }
  say(QStringLiteral("%1 backend%2; listening on http://127.0.0.1:%3")
          .arg(dialectName(prepared.dialect),
               setup.guarded ? QStringLiteral(" (guarded)") : QString())
          .arg(server.port()));

  int signalNumber = 0;
  sigwait(&stopSignals, &signalNumber);
  say(QStringLiteral("signal %1, stopping").arg(signalNumber));
  server.stop();
  for (auto& p : pgPoolers) p->stop();
  return 0;
}
