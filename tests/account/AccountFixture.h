#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <QtTest>

#include "common/AccountContext.h"
#include "common/PasswordDigest.h"
#include "database/ServiceDatabase.h"
#include "startup/LoginStatements.h"
#include "tests/support/TestDatabases.h"

// Accounts for the account tests: a promoter "p100" and a buyer "b200" recruited by it, the
// buyer's keyword and the keyword price.
namespace accountfixture {

inline const QString kBuyer = QStringLiteral("b200");
inline const QString kPromoter = QStringLiteral("p100");
inline const QString kPassword = QStringLiteral("secret1");

inline QString sqlDate(const QDate& d) {
  return d.toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
}

inline void run(const QString& ado, const QString& sql) {
  const QString error = testsupport::exec(ado, sql);
  if (!error.isEmpty()) qFatal("fixture: %s", qPrintable(error));
}

// One value read through the client's own database layer (as the administrator on a guarded
// database, whose client role reads no table).
inline QVariant scalar(const QString& ado, const QString& sql) {
  StopFlag stop;
  ServiceDatabase db(stop);
  db.open(testsupport::administratorOf(ado));
  db.query(db.rsmain, Statement(sql), false);
  if (db.rsmain.recordCount() < 1) return {};
  db.rsmain.moveFirst();
  return db.rsmain.value(db.rsmain.columns().first());
}

inline double number(const QString& ado, const QString& sql) {
  return scalar(ado, sql).toDouble();
}

// Seeds both accounts, the price row and one keyword of the buyer ending at keywordEnd.
inline void seed(const QString& ado, double balance, const QString& price,
                 const QDate& keywordEnd) {
  const QString digest = *common::passworddigest::digest(kPassword);
  run(ado, QStringLiteral("insert into luser_domain(lcode_disc,lusername,lemail,lpass) values "
                          "('%1','promoter','p@x.cn','%2')")
               .arg(kPromoter, digest));
  run(ado, QStringLiteral("insert into luser_domain(lcode_disc,lusername,lemail,lpass,"
                          "lcode_disc_from,lmoneynow) values ('%1','buyer','b@x.cn','%2','%3',%4)")
               .arg(kBuyer, digest, kPromoter)
               .arg(balance));
  if (!price.isNull())
    run(ado, QStringLiteral("insert into lconfig_all(lmoneyone_seo) values (%1)").arg(price));
  run(ado, QStringLiteral("insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lmemtimeend) "
                          "values ('%1','seo','http://a.cn/','%2')")
               .arg(kBuyer, sqlDate(keywordEnd)));
}

// The buyer as the login leaves it in the account context.
inline AccountContext buyerContext(const QString& ado) {
  AccountContext c;
  c.rowId = scalar(ado, QStringLiteral("select lid from luser_domain where lcode_disc='b200'"))
                .toString();
  c.code = kBuyer;
  c.digest = *common::passworddigest::digest(kPassword);
  c.userName = QStringLiteral("buyer");
  c.email = QStringLiteral("b@x.cn");
  return c;
}

inline qint64 keywordId(const QString& ado) {
  return scalar(ado, QStringLiteral("select lid from lkeyrecordsql")).toLongLong();
}

inline QDate keywordEnd(const QString& ado) {
  const QVariant v = scalar(ado, QStringLiteral("select lmemtimeend from lkeyrecordsql"));
  return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date()
                                            : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// Opens db on ado; on a guarded database it signs in as the account with code (seeded with
// kPassword), as the client's sign-in would.
inline void openAs(ServiceDatabase& db, const QString& ado, const QString& code) {
  db.open(ado);
  if (!db.guarded()) return;
  db.query(db.rslist, loginsql::findAccount(2, code, *common::passworddigest::digest(kPassword)),
           false);
  QCOMPARE(db.rslist.recordCount(), 1);
  db.rslist.close();
}

inline void addBackends() {
  QTest::addColumn<QString>("backend");
}

}  // namespace accountfixture
