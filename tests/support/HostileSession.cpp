/*
 * Drives one libpq connection for tests. open builds a keyword=value conninfo from the target that
 * connectionTargetFor reads out of the ADO string. run sends SQL and drains every result. keepBusy
 * polls the session from a worker thread. The destructor raises stop_ and joins that worker before
 * PQfinish, so the thread never uses a finished connection.
 */
#include "tests/support/HostileSession.h"

#include <libpq-fe.h>

#include <chrono>

#include "database/ConnectionString.h"

namespace testsupport {
namespace {

PGconn* pg(void* conn) {
  return static_cast<PGconn*>(conn);
}

// Wraps a conninfo value in single quotes, escaping backslashes before quotes so a quote's own
// escape is not doubled; e.g. it's becomes 'it\'s'.
QString quotedOption(const QString& value) {
  QString v = value;
  v.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
      .replace(QLatin1Char('\''), QLatin1String("\\'"));
  return QLatin1Char('\'') + v + QLatin1Char('\'');
}

}  // namespace

HostileSession::~HostileSession() {
  stop_ = true;
  if (busy_.joinable()) busy_.join();
  if (conn_) PQfinish(pg(conn_));
}

QString HostileSession::open(const QString& adoConnectionString, const QString& password) {
  QString why;
  const auto target = connectionTargetFor(adoConnectionString, &why);
  if (!target) return why;
  const QByteArray options =
      QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5 connect_timeout=30")
          .arg(target->host)
          .arg(target->port)
          .arg(target->databaseName, target->user,
               quotedOption(password.isEmpty() ? target->password : password))
          .toUtf8();
  conn_ = PQconnectdb(options.constData());
  // conn_ stays set even when the login fails, so a later run reports libpq's message and the
  // destructor still frees the connection.
  if (PQstatus(pg(conn_)) != CONNECTION_OK) return QString::fromUtf8(PQerrorMessage(pg(conn_)));
  return {};
}

QString HostileSession::run(const QString& sql) {
  // PQsendQuery rather than PQexec, so several statements each yield a result. The loop below
  // reads them until PQgetResult returns null, which also leaves the connection ready for the next
  // call.
  if (!conn_ || !PQsendQuery(pg(conn_), sql.toUtf8().constData()))
    return conn_ ? QString::fromUtf8(PQerrorMessage(pg(conn_))) : QStringLiteral("not open");
  QString error;
  while (PGresult* result = PQgetResult(pg(conn_))) {
    // Only the first fatal error is kept; later results are still read and cleared.
    if (PQresultStatus(result) == PGRES_FATAL_ERROR && error.isEmpty())
      error = QString::fromUtf8(PQresultErrorMessage(result));
    PQclear(result);
  }
  return error;
}

void HostileSession::keepBusy() {
  busy_ = std::thread([this] {
    while (!stop_) {
      PGresult* result = PQexec(pg(conn_), "select 1");
      // Any status other than returned rows counts as the server having ended the session,
      // including a failed result when the connection is gone.
      const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
      PQclear(result);
      if (!ok) {
        ended_ = true;
        return;
      }
      // Ten 100 ms naps make roughly a one-second period while letting the destructor's stop_ end
      // the wait within about 100 ms.
      for (int i = 0; i < 10 && !stop_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
}

}  // namespace testsupport
