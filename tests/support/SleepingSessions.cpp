/*
 * Opens count libpq sessions one after another, each sending pg_sleep asynchronously and never
 * reading its answer, so each stays busy on the server until it is closed. Every session is
 * finished by the destructor.
 */
#include "tests/support/SleepingSessions.h"

#include <libpq-fe.h>

#include "database/ConnectionString.h"

namespace testsupport {

SleepingSessions::~SleepingSessions() {
  for (void* s : sessions_) PQfinish(static_cast<PGconn*>(s));
}

bool SleepingSessions::start(const QString& adoConnectionString, int count, int seconds,
                             QString* why) {
  const auto target = connectionTargetFor(adoConnectionString, why);
  if (!target) return false;
  const QByteArray options = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 connect_timeout=30")
                                 .arg(target->host)
                                 .arg(target->port)
                                 .arg(target->databaseName, target->user)
                                 .toUtf8();
  const QByteArray sleep = QStringLiteral("select pg_sleep(%1)").arg(seconds).toUtf8();
  for (int i = 0; i < count; ++i) {
    PGconn* conn = PQconnectdb(options.constData());
    // Stored before the status check, so a connection that failed is still finished by the
    // destructor. Sessions opened before a false return stay open and sleeping.
    sessions_.push_back(conn);
    if (PQstatus(conn) != CONNECTION_OK || !PQsendQuery(conn, sleep.constData())) {
      if (why) *why = QString::fromUtf8(PQerrorMessage(conn));
      return false;
    }
  }
  return true;
}

}  // namespace testsupport
