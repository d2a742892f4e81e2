// seo-service: the stand-in for the service's own servers. Creates or upgrades the schema on the
// chosen backend, seeds the demo rows when asked, serves the connection bootstrap and the
// simulated sites on 127.0.0.1 until SIGTERM or SIGINT.
#include <signal.h>

#include <QCoreApplication>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "service/BootstrapSite.h"
#include "service/CommandLine.h"
#include "service/PoolerFleet.h"
#include "service/PrimaryFollower.h"
#include "service/ServiceSetup.h"
#include "service/TransactionWatchdog.h"
#include "testsites/SiteServer.h"

namespace {

void say(const QString& text) {
  std::fprintf(stderr, "seo-service: %s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
}

// Blocks the stop signals in every thread (call before any thread starts); the main thread
// waits for them with sigwait.
sigset_t blockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return stopSignals;
}

// --init-only: what the scripts read from standard output.
void printPrepared(const service::SetupResult& prepared, bool seeded) {
  std::printf("backend=%s\n", dialectName(prepared.dialect).toUtf8().constData());
  if (!seeded) return;
  using A = service::SeedAccounts;
  std::printf("promoter_code=%s\npromoter_user=%s\npromoter_password=%s\n",
              qPrintable(A::promoterCode()), qPrintable(A::promoterUser()),
              qPrintable(A::promoterPassword()));
  std::printf("demo_code=%s\ndemo_user=%s\ndemo_password=%s\n", qPrintable(A::demoCode()),
              qPrintable(A::demoUser()), qPrintable(A::demoPassword()));
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t stopSignals = blockStopSignals();

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("seo-service"));

  QString error;
  const auto command = service::parseCommandLine(app, &error);
  if (!command) {
    say(error);
    return 2;
  }

  service::SetupResult prepared;
  try {
    prepared = service::prepareDatabase(command->setup);
  } catch (const std::exception& e) {
    say(QStringLiteral("database setup failed: %1").arg(QString::fromLocal8Bit(e.what())));
    return 1;
  }
  for (const QString& column : prepared.upgraded)
    say(QStringLiteral("added column %1").arg(column));
  if (command->initOnly) {
    printPrepared(prepared, command->setup.seed);
    return 0;
  }

  if (command->poolers > 0 && prepared.dialect != Dialect::PostgreSql) {
    say(QStringLiteral("--pooler needs --backend postgres"));
    return 2;
  }
  // No client transaction outlives its bound, whatever the client has SET (both deployments).
  service::TransactionWatchdog watchdog;
  if (prepared.dialect == Dialect::PostgreSql) watchdog.start(command->setup);
  // A high-availability pair: the poolers go to its primary and follow it to the node promoted
  // after a failover; clients that go straight get both nodes (read-write targeting).
  service::ServiceCommand fleetCommand = *command;
  std::optional<service::ServerNode> primary;
  if (command->setup.ha()) {
    primary = service::findPrimary(command->setup);
    if (!primary) {
      say(QStringLiteral("no node of the pair takes writes"));
      return 1;
    }
    fleetCommand.setup.pgHost = primary->host;
    fleetCommand.setup.pgPort = primary->port;
    fleetCommand.setup.pgPorts.clear();
    say(QStringLiteral("primary of the pair: %1:%2").arg(primary->host).arg(primary->port));
  }
  service::PoolerFleet poolers;
  try {
    poolers.start(fleetCommand, prepared);
  } catch (const std::exception& e) {
    say(QStringLiteral("pooler: %1").arg(QString::fromLocal8Bit(e.what())));
    return 1;
  }
  service::PrimaryFollower follower;
  if (primary && !poolers.ports().empty())
    follower.start(command->setup, *primary, [&poolers](const service::ServerNode& node) {
      try {
        poolers.repoint(node);
        say(QStringLiteral("poolers follow the new primary %1:%2").arg(node.host).arg(node.port));
      } catch (const std::exception& e) {
        say(QStringLiteral("poolers not moved: %1").arg(QString::fromLocal8Bit(e.what())));
      }
    });
  for (const quint16 poolerPort : poolers.ports())
    say(QStringLiteral("PgBouncer (transaction mode) on 127.0.0.1:%1").arg(poolerPort));
  if (prepared.dialect == Dialect::PostgreSql)
    say(QStringLiteral("role %1: at most %2 direct connections; poolers as %3: at most %4")
            .arg(command->setup.clientRole)
            .arg(prepared.clientConnectionLimit)
            .arg(prepared.poolerRole.isEmpty() ? QStringLiteral("-") : prepared.poolerRole)
            .arg(command->setup.poolerConnections));
  // Clients reach the database through the poolers when there are any.
  const QStringList clientStrings = poolers.connectionStrings().isEmpty()
                                        ? QStringList{prepared.connectionString}
                                        : poolers.connectionStrings();

  testsites::SiteServer server;
  server.setMaxBodyBytes(64 * 1024);
  server.setKeepRequests(false);
  // The bootstrap keeps workers of its own: held or slow requests to the simulated sites must
  // never keep a client from its connection data.
  server.reservePath(QStringLiteral("/geturl/dataurl.php"));
  if (!server.start(command->port)) {
    say(QStringLiteral("cannot listen on 127.0.0.1:%1 (taken?)").arg(command->port));
    return 1;
  }
  if (!service::registerBootstrapAndSites(server, *command, clientStrings, &error)) {
    say(error);
    return 1;
  }

  if (command->printPort) {
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
  }
  say(QStringLiteral("%1 backend%2; listening on http://127.0.0.1:%3")
          .arg(dialectName(prepared.dialect),
               command->setup.guarded
                   ? QStringLiteral(" (guarded)")
                   : QStringLiteral(" (open deployment: for trusted clients only)"))
          .arg(server.port()));

  int signalNumber = 0;
  sigwait(&stopSignals, &signalNumber);
  say(QStringLiteral("signal %1, stopping").arg(signalNumber));
  server.stop();
  follower.stop();
  poolers.stop();
  watchdog.stop();
  return 0;
}
