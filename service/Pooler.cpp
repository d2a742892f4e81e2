#include "service/Pooler.h"

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <stdexcept>

#include "database/Timeouts.h"

namespace service {
namespace {

[[noreturn]] void fail(const QString& text) {
  throw std::runtime_error(text.toStdString());
}

quint16 freePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0))
    fail(QStringLiteral("no free port for the pooler"));
  return probe.serverPort();
}

bool accepts(quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  return socket.waitForConnected(500);
}

QString quotedEntry(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + t + QLatin1Char('"');
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush())
    fail(QStringLiteral("cannot write %1").arg(path));
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString pgbouncerBinary() {
  const QString found = QStandardPaths::findExecutable(QStringLiteral("pgbouncer"));
  if (!found.isEmpty()) return found;
  if (QFile::exists(QStringLiteral("/usr/sbin/pgbouncer")))
    return QStringLiteral("/usr/sbin/pgbouncer");
  fail(QStringLiteral("pgbouncer not found (apt-get install pgbouncer)"));
}

// Many clients need as many descriptors, in this process and the pooler it starts.
void raiseDescriptorLimit(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_max < wanted && geteuid() == 0) limit.rlim_max = wanted;
  limit.rlim_cur = std::min<rlim_t>(std::max(limit.rlim_cur, wanted), limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

QString poolerConfiguration(const PoolerOptions& o, quint16 port, const QString& folder) {
  return QStringLiteral(
             "[databases]\n"
             "%1 = host=%2 port=%3 dbname=%1%12\n"
             "\n"
             "[pgbouncer]\n"
             "listen_addr = 127.0.0.1\n"
             "listen_port = %4\n"
             "listen_backlog = 4096\n"
             "unix_socket_dir =\n"
             "auth_type = scram-sha-256\n"
             "auth_file = %5/userlist.txt\n"
             "pool_mode = transaction\n"
             "default_pool_size = %6\n"
             "max_client_conn = %7\n"
             "query_wait_timeout = %8\n"
             // Recovery: a failed server login (the server restarting) is retried after 1 s,
             // not PgBouncer's 15; an unanswered connection attempt gives up after 5 s.
             "server_login_retry = 1\n"
             "server_connect_timeout = 5\n"
             // Limits no client setting can lift: a transaction left idle, a query running on
             // past the server's own statement bound.
             "idle_transaction_timeout = %9\n"
             "query_timeout = %10\n"
             // No session state outlives a pooled transaction: a client's SET (read-only
             // transactions, a 1 ms statement bound) would otherwise reach the next clients.
             "server_reset_query = %11\n"
             "server_reset_query_always = 1\n"
             // The log goes to a file of its own, never to a pipe that could fill and stop
             // PgBouncer in write(); connections are not logged, so a flood of them does not
             // fill the disk (failed logins still are).
             "logfile = %5/pgbouncer.log\n"
             "syslog = 0\n"
             "log_connections = 0\n"
             "log_disconnections = 0\n"
             "pidfile = %5/pgbouncer.pid\n")
      .arg(o.database, o.serverSocketDir.isEmpty() ? o.serverHost : o.serverSocketDir)
      .arg(o.serverPort)
      .arg(port)
      .arg(folder)
      .arg(o.poolSize)
      .arg(o.maxClients)
      .arg(o.queryWaitSeconds)
      .arg(database::timeouts::kIdleInTransactionSeconds)
      .arg(database::timeouts::kStatementSeconds * 2)
      .arg(QLatin1String(kServerResetQuery))
      .arg(o.serverRole.isEmpty()
               ? QString()
               : QStringLiteral(" user=%1 password=%2").arg(o.serverRole, o.serverPassword));
}

Pooler::~Pooler() {
  stop();
}

void Pooler::start(const PoolerOptions& o) {
  stop();
  options_ = o;
  dir_ =
      std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("seo-pooler-XXXXXX")));
  if (!dir_->isValid()) fail(QStringLiteral("cannot make the pooler's folder"));
  const QString folder = dir_->path();
  port_ = o.listenPort ? o.listenPort : freePort();
  writeFile(folder + QStringLiteral("/pgbouncer.ini"),
            poolerConfiguration(o, port_, folder).toUtf8());
  // The client role's password in clear: PgBouncer needs it to log in to the server for it.
  writeFile(folder + QStringLiteral("/userlist.txt"),
            (quotedEntry(o.role) + QLatin1Char(' ') + quotedEntry(o.password) + QLatin1Char('\n'))
                .toUtf8());
  raiseDescriptorLimit(rlim_t(o.maxClients) + 1024);

  QString program = pgbouncerBinary();
  // Quiet: PgBouncer writes its log to the log file only.
  QStringList arguments{QStringLiteral("-q"), folder + QStringLiteral("/pgbouncer.ini")};
  if (geteuid() == 0) {
    const passwd* pg = getpwnam("postgres");
    if (!pg) fail(QStringLiteral("PgBouncer does not run as root and there is no postgres user"));
    for (const QString& f :
         {QString(), QStringLiteral("/pgbouncer.ini"), QStringLiteral("/userlist.txt")})
      if (chown(QFile::encodeName(folder + f).constData(), pg->pw_uid, pg->pw_gid) != 0)
        fail(QStringLiteral("cannot hand the pooler's folder to postgres"));
    // runuser starts from the default descriptor limit: raise it on the far side.
    arguments = QStringList{QStringLiteral("-u"),
                            QStringLiteral("postgres"),
                            QStringLiteral("--"),
                            QStringLiteral("sh"),
                            QStringLiteral("-c"),
                            QStringLiteral("ulimit -n \"$(ulimit -Hn)\"; exec \"$0\" \"$@\""),
                            program} +
                arguments;
    program = QStringLiteral("runuser");
  }
  process_ = std::make_unique<QProcess>();
  // Whatever is still written to the standard channels (runuser's complaints) goes to a file:
  // nobody reads a pipe while the service waits for its stop signal, and a full pipe would stop
  // PgBouncer.
  const QString outputFile = folder + QStringLiteral("/pgbouncer.out");
  process_->setProcessChannelMode(QProcess::MergedChannels);
  process_->setStandardOutputFile(outputFile);
  // Ends with this process even when it is killed. seo-service blocks the stop signals in all
  // its threads (it waits for them with sigwait) and a blocked mask survives exec: unblocked here,
  // or PgBouncer would hear neither SIGTERM nor the SIGHUP that reloads it.
  process_->setChildProcessModifier([] {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
  });
  process_->start(program, arguments);
  if (!process_->waitForStarted(10000)) fail(QStringLiteral("pgbouncer did not start"));
  QElapsedTimer clock;
  clock.start();
  while (!accepts(port_)) {
    if (process_->state() != QProcess::Running || clock.elapsed() > 15000) {
      QFile log(folder + QStringLiteral("/pgbouncer.log"));
      log.open(QIODevice::ReadOnly);
      QFile output(outputFile);
      output.open(QIODevice::ReadOnly);
      const QString why =
          QString::fromLocal8Bit(output.readAll().right(2000) + log.readAll().right(2000));
      stop();
      fail(QStringLiteral("pgbouncer did not come up: ") + why);
    }
    QThread::msleep(100);
  }
}

void Pooler::repoint(const QString& host, int port) {
  if (!process_ || !dir_) fail(QStringLiteral("the pooler does not run"));
  options_.serverHost = host;
  options_.serverPort = port;
  const QString folder = dir_->path();
  writeFile(folder + QStringLiteral("/pgbouncer.ini"),
            poolerConfiguration(options_, port_, folder).toUtf8());
  QFile pidFile(folder + QStringLiteral("/pgbouncer.pid"));
  const pid_t pid =
      pidFile.open(QIODevice::ReadOnly) ? pid_t(pidFile.readAll().trimmed().toInt()) : 0;
  if (pid <= 1 || ::kill(pid, SIGHUP) != 0)
    fail(QStringLiteral("pgbouncer could not be told to reload"));
}

void Pooler::stop() {
  if (process_) {
    if (process_->state() != QProcess::NotRunning) {
      // runuser passes the signal on; the pid file names PgBouncer itself when it does not.
      QFile pidFile(dir_->path() + QStringLiteral("/pgbouncer.pid"));
      if (pidFile.open(QIODevice::ReadOnly)) {
        const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
        if (pid > 1) ::kill(pid, SIGTERM);
      }
      process_->terminate();
      if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(5000);
      }
    }
    process_.reset();
  }
  dir_.reset();
  port_ = 0;
}

}  // namespace service
