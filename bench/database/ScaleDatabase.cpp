#include "bench/database/ScaleDatabase.h"

#include <QDir>
#include <QFile>

#include "database/ConnectionString.h"
#include "database/GuardedApi.h"
#include "database/Schema.h"
#include "tests/support/TestDatabases.h"

namespace scalebench {

ScaleDatabase::~ScaleDatabase() {
  if (!adminAdo_.isEmpty()) testsupport::dropPostgresDatabase(adminAdo_);
}

bool ScaleDatabase::create(int accounts, QString* why, bool guarded) {
  accounts_ = accounts;
  const auto ado = testsupport::createPostgresDatabase(why);
  if (!ado) return false;
  adminAdo_ = *ado;
  const auto target = connectionTargetFor(adminAdo_, why);
  if (!target) return false;
  database_ = target->databaseName;
  host_ = target->host;
  QStringList sql;
  sql << QStringLiteral(
             "insert into luser_domain(lcode_disc,lusername) select 'p'||i,'promoter'||i from "
             "generate_series(0,%1) i")
             .arg(kPromoters - 1);
  sql << QStringLiteral(
             "insert into luser_domain(lcode_disc,lusername,lcode_disc_from,lmoneynow,lpass) "
             "select "
             "'c'||i,'client'||i,'p'||(i % %1),%2,'%4' from generate_series(0,%3) i")
             .arg(kPromoters)
             .arg(kBalance, 0, 'f', 0)
             .arg(accounts - 1)
             .arg(QLatin1String(kDigest));
  sql << QStringLiteral(
             "insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lkind,lstate,lmemtimeend) "
             "select 'c'||i,'关键词'||i||'-'||k,'http://site'||i||'.cn/','百度','激活',"
             "LOCALTIMESTAMP(0) - interval '3 days' from generate_series(0,%1) i, "
             "generate_series(1,%2) k")
             .arg(accounts - 1)
             .arg(kKeywordsEach);
  sql << QStringLiteral("insert into lconfig_all(lmoneyone_seo) values (%1)").arg(kPrice);
  sql << database::schema::postgresClientRoleStatements(QStringLiteral("seo_client"),
                                                        QStringLiteral("bench"), database_);
  // The guarded objects are made under the owner role a SET ROLE among them names: one
  // connection for all of them.
  if (guarded)
    sql << database::guarded::setupStatements(QStringLiteral("seo_client"))
               .join(QStringLiteral(";\n"));
  for (const QString& s : sql) {
    const QString error = testsupport::exec(adminAdo_, s);
    if (!error.isEmpty()) {
      if (why) *why = error;
      return false;
    }
  }
  guarded_ = guarded;
  return true;
}

QString ScaleDatabase::clientAdo(const QList<int>& ports) const {
  QStringList list;
  for (const int port : ports) list << QString::number(port);
  return QStringLiteral(
             "Provider=PostgreSQL;Server=%1;Port=%2;Database=%3;User ID=seo_client;Password=bench")
             .arg(host_, list.join(QLatin1Char(',')), database_) +
         (guarded_ ? QStringLiteral(";Service Mode=Guarded") : QString());
}

MoneyAndDays ScaleDatabase::read(const QDate& today) const {
  MoneyAndDays m;
  const QString day = today.toString(Qt::ISODate);
  auto number = [&](const QString& sql) { return testsupport::scalar(adminAdo_, sql).toDouble(); };
  m.balances = number(QStringLiteral(
      "select coalesce(sum(lmoneynow),0) from luser_domain where lcode_disc like 'c%'"));
  m.earned = number(QStringLiteral(
      "select coalesce(sum(lmoneyfromall),0) from luser_domain where lcode_disc like 'p%'"));
  m.recorded =
      number(QStringLiteral("select coalesce(sum(CAST(lmoney AS numeric)),0) from lrecord"));
  m.records = qint64(number(QStringLiteral("select count(*) from lrecord")));
  m.paidDays = qint64(number(QStringLiteral("select coalesce(sum(CAST(lmemtimeend AS date) - "
                                            "DATE '%1'),0) from lkeyrecordsql where "
                                            "lmemtimeend >= DATE '%1'")
                                 .arg(day)));
  return m;
}

namespace {

// The parent process of pid (the fourth field of /proc/PID/stat, after the command in brackets).
int parentOf(int pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  return fields.size() > 1 ? fields.at(1).toInt() : 0;
}

}  // namespace

int postmasterOf(const QString& adminAdo) {
  return parentOf(testsupport::scalar(adminAdo, QStringLiteral("select pg_backend_pid()")).toInt());
}

double serverMemoryMiB(int postmaster) {
  if (postmaster <= 0) return 0;
  double kib = 0;
  const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
  for (const QString& pid : pids) {
    if (pid.toInt() <= 0 || (pid.toInt() != postmaster && parentOf(pid.toInt()) != postmaster))
      continue;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : rollup.readAll().split('\n'))
      if (line.startsWith("Pss:")) kib += line.mid(4).trimmed().split(' ').first().toDouble();
  }
  return kib / 1024;
}

}  // namespace scalebench
