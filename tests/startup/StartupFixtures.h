/*
 * Test fixtures for the startup tests. RecordingHost stands in for the bootstrap's host: it
 * records each status text shown and returns a network line that tests set. The free helpers build
 * SQLite connection strings, encode bootstrap answers and create the schema on a ServiceDatabase.
 * PgDatabase creates a uniquely named PostgreSQL database on the server named by
 * SEO_PG_HOST/PORT/USER, hands out its connection string and drops it. REQUIRE_PG makes a test
 * fail or skip when that server is not configured.
 */
#pragma once

#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTest>

#include "common/NumberTextCode.h"
#include "common/StatusBox.h"
#include "database/ConnectionString.h"
#include "database/Schema.h"
#include "database/ServiceDatabase.h"
#include "startup/BootstrapHost.h"

namespace fixtures {

// Builds the provider string for a SQLite file, e.g. "t1.db" gives "Provider=SQLite;Data
// Source=t1.db".
inline QString sqliteAdo(const QString& file) {
  return QStringLiteral("Provider=SQLite;Data Source=") + file;
}

// The bootstrap answer for the two network lines, in the number-text code.
inline QByteArray encodedAnswer(const QString& plain) {
  const auto encoded = common::numbertext::encode(plain);
  // An encoding that fails yields an empty byte array rather than an error, so the test sees an
  // empty answer.
  return encoded ? encoded->toLatin1() : QByteArray();
}

// A status panel and network line for bootstrap tests that run without the login window.
class RecordingHost : public BootstrapHost, public StatusBox {
 public:
  // Returned as the network line; tests set it directly.
  int line = 0;
  // Every text shown, oldest first; hiding the box keeps this history.
  QStringList shown;
  bool visible = false;
  int networkLine() const override { return line; }
  StatusBox& statusPanel() override { return *this; }
  void showText(const QString& text) override {
    shown << text;
    visible = true;
  }
  void hideBox() override { visible = false; }
  // The last text shown; with none shown, QList::value's out-of-range default gives an empty
  // string.
  QString text() const override { return shown.value(shown.size() - 1); }
};

// The schema on db's database. A PostgreSQL connection is the client's own (libpq's), not Qt's:
// there the statements go through a Qt connection of their own to ado.
inline void createSchema(ServiceDatabase& db, const QString& ado = {}) {
  const QString name = QStringLiteral("fixture_schema");
  // Only PostgreSQL needs the separate connection, registered under name so it can be removed at
  // the end.
  const bool own = db.dialect() == Dialect::PostgreSql;
  if (own) {
    const auto target = connectionTargetFor(ado, nullptr);
    if (!target) QFAIL("createSchema: no PostgreSQL connection string");
    QSqlDatabase pg = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    pg.setHostName(target->host);
    pg.setPort(target->port);
    pg.setUserName(target->user);
    pg.setPassword(target->password);
    pg.setDatabaseName(target->databaseName);
    if (!pg.open()) QFAIL(qPrintable(pg.lastError().text()));
  }
  {
    // The connection is opened by the steps above for PostgreSQL, or by the caller otherwise;
    // false tells Qt not to open it here. The enclosing block destroys this handle before
    // removeDatabase, so Qt does not find the connection still in use.
    QSqlDatabase conn = QSqlDatabase::database(own ? name : db.connectionName(), false);
    for (const QString& sql : database::schema::schemaStatements(db.dialect())) {
      QSqlQuery q(conn);
      // The first failing statement ends the test with the driver's error and the statement's
      // text.
      if (!q.exec(sql)) QFAIL(qPrintable(q.lastError().text() + QStringLiteral(" in ") + sql));
    }
  }
  if (own) QSqlDatabase::removeDatabase(name);
}

// A throwaway PostgreSQL database on the test server named by SEO_PG_HOST/PORT/USER.
class PgDatabase {
 public:
  static bool configured() {
    const auto env = QProcessEnvironment::systemEnvironment();
    return !env.value(QStringLiteral("SEO_PG_HOST")).isEmpty() &&
           !env.value(QStringLiteral("SEO_PG_PORT")).isEmpty() &&
           !env.value(QStringLiteral("SEO_PG_USER")).isEmpty();
  }
  static bool required() {
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("CI")) ==
           QLatin1String("true");
  }

  bool create(QString* error) {
    const auto env = QProcessEnvironment::systemEnvironment();
    host_ = env.value(QStringLiteral("SEO_PG_HOST"));
    port_ = env.value(QStringLiteral("SEO_PG_PORT")).toInt();
    user_ = env.value(QStringLiteral("SEO_PG_USER"));
    // Unique per process and moment, e.g. pid 4321 with a millisecond count ending in 123456 gives
    // seo_startup_4321_123456.
    name_ = QStringLiteral("seo_startup_%1_%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QDateTime::currentMSecsSinceEpoch() % 1000000);
    return admin(QStringLiteral("CREATE DATABASE ") + name_, error);
  }
  void drop() {
    // FORCE: a pooler may still hold server connections to it.
    if (!name_.isEmpty())
      admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_), nullptr);
    // Clearing the name makes a second drop do nothing, as does a drop after a SQLite row that
    // never created a database.
    name_.clear();
  }
  QString ado() const {
    // The chained arg calls fill %1 with the host and %2 with the port, then the last call fills
    // %3 and %4 with the name and user.
    return QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4")
        .arg(host_)
        .arg(port_)
        .arg(name_, user_);
  }

 private:
  // Runs one statement on the server's postgres maintenance database over a connection named
  // pg_admin, which is created and removed on each call. It returns whether the statement ran, and
  // fills error from the open or the query when a pointer is given.
  bool admin(const QString& sql, QString* error) {
    bool ok = false;
    {
      QSqlDatabase db =
          QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pg_admin"));
      db.setHostName(host_);
      db.setPort(port_);
      db.setUserName(user_);
      db.setDatabaseName(QStringLiteral("postgres"));
      if (db.open()) {
        QSqlQuery q(db);
        ok = q.exec(sql);
        if (!ok && error) *error = q.lastError().text();
        db.close();
      } else if (error) {
        *error = db.lastError().text();
      }
    }
    // Only after the block above has destroyed db can the connection be removed without Qt
    // reporting it as still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("pg_admin"));
    return ok;
  }
  QString host_, user_, name_;
  int port_ = 0;
};

}  // namespace fixtures

// PostgreSQL is required under CI=true; elsewhere its absence skips.
#define REQUIRE_PG()                                                            \
  do {                                                                          \
    if (!fixtures::PgDatabase::configured()) {                                  \
      if (fixtures::PgDatabase::required()) QFAIL("SEO_PG_* not set under CI"); \
      QSKIP("SEO_PG_HOST/SEO_PG_PORT/SEO_PG_USER not set");                     \
    }                                                                           \
  } while (0)
