#include "bench/account/PurchaseDatabase.h"

#include "tests/support/TestDatabases.h"

namespace purchasebench {
namespace {

QStringList seedStatements(const Seed& seed) {
  const QString yesterday =
      seed.today.addDays(-1).toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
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
  const auto ado = testsupport::createPostgresDatabase(why);
  if (!ado) return false;
  ado_ = *ado;
  const QString error = testsupport::exec(ado_, seedStatements(seed).join(QStringLiteral(";\n")));
  if (!error.isEmpty()) {
    *why = QStringLiteral("seed failed: ") + error;
    drop();
    return false;
  }
  return true;
}

void PurchaseDatabase::drop() {
  if (ado_.isEmpty()) return;
  testsupport::dropPostgresDatabase(ado_);
  ado_.clear();
}

qint64 PurchaseDatabase::keywordId(int account) const {
  return testsupport::scalar(
             ado_,
             QStringLiteral("select lid from lkeyrecordsql where lcode_disc='b%1'").arg(account))
      .toLongLong();
}

}  // namespace purchasebench
