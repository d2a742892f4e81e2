#include "bench/account/PurchaseDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <functional>

#include "database/Schema.h"

namespace purchasebench {
namespace {

QString host() {
  return qEnvironmentVariable("SEO_PG_HOST");
}
QString port() {
  return qEnvironmentVariable("SEO_PG_PORT");
}
QString user() {
  return qEnvironmentVariable("SEO_PG_USER", QStringLiteral("postgres"));
}

// Runs statements on one short-lived connection to database; returns the error or nothing.
QString runOn(const QString& database, const QStringList& statements,
              const std::function<void(QSqlQuery&)>& onLast = {}) {
  const QString name =
      QStringLiteral("purchasebench_") + QUuid::createUuid().toString(QUuid::Id128);
  QString error;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(host());
    db.setPort(port().toInt());
    db.setUserName(user());
    db.setDatabaseName(database);
    if (!db.open()) {
      error = db.lastError().text();
    } else {
      for (const QString& sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
          error = q.lastError().text() + QStringLiteral(" in: ") + sql;
          break;
        }
        if (onLast && &sql == &statements.last()) onLast(q);
      }
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return error;
}

QStringList seedStatements(const Seed& seed) {
  const QString yesterday = seed.today.addDays(-1).toString(Qt::ISODate) + " 00:00:00";
  QStringList sql{
      QStringLiteral("insert into lconfig_all(lmoneyone_seo) values (%1)").arg(seed.price)};
  for (int i = 0; i < seed.accounts; ++i) {
    const QString n = QString::number(i);
    sql << QStringLiteral(
               "insert into luser_domain(lcode_disc,lusername,lemail,lpass) values "
               "('p%1','promoter%1','p%1@x.cn','-')")
               .arg(n)
        << QStringLiteral(
               "insert into luser_domain(lcode_disc,lusername,lemail,lpass,"
               "lcode_disc_from,lmoneynow) values ('b%1','buyer%1','b%1@x.cn','-',"
               "'p%1',%2)")
               .arg(n)
               .arg(seed.balance, 0, 'f', 2)
        << QStringLiteral(
               "insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lmemtimeend) "
               "values ('b%1','seo%1','http://a%1.cn/','%2')")
               .arg(n, yesterday);
  }
  return sql;
}

}  // namespace

PurchaseDatabase::~PurchaseDatabase() {
  drop();
}

bool PurchaseDatabase::create(const Seed& seed, QString* why) {
  if (host().isEmpty() || port().isEmpty()) {
    *why = QStringLiteral("SEO_PG_HOST/SEO_PG_PORT not set (scripts/pg-cluster.sh start)");
    return false;
  }
  const QString name =
      QStringLiteral("b_purchase_") + QUuid::createUuid().toString(QUuid::Id128).left(20);
  QString error = runOn(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE ") + name});
  if (!error.isEmpty()) {
    *why = QStringLiteral("PostgreSQL unreachable: ") + error;
    return false;
  }
  name_ = name;
  error = runOn(name_, schemaStatements(Dialect::PostgreSql) + seedStatements(seed));
  if (!error.isEmpty()) {
    *why = QStringLiteral("schema or seed failed: ") + error;
    return false;
  }
  ado_ = QStringLiteral("Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=%4")
             .arg(host(), port(), name_, user());
  return true;
}

void PurchaseDatabase::drop() {
  if (name_.isEmpty()) return;
  runOn(QStringLiteral("postgres"), {QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name_)});
  name_.clear();
  ado_.clear();
}

qint64 PurchaseDatabase::keywordId(int account) const {
  qint64 id = 0;
  runOn(name_,
        {QStringLiteral("select lid from lkeyrecordsql where lcode_disc='b%1'").arg(account)},
        [&](QSqlQuery& q) {
          if (q.next()) id = q.value(0).toLongLong();
        });
  return id;
}

}  // namespace purchasebench
