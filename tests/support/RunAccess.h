#pragma once

#include <QString>

#include "database/ServiceDatabase.h"
#include "startup/LoginStatements.h"
#include "tests/support/TestDatabases.h"

namespace testsupport {

// A test's two ways into a run database: the client's connection, on which the system's
// statements run, and rows(), for fixture rows and checks. In the open deployment rows() is the
// client's connection itself; on a guarded database, whose client role reads no table, it is the
// administrator's, and the client signs in as one account the way the login does.
class RunAccess {
 public:
  explicit RunAccess(ServiceDatabase& client) : client_(client) {}

  void open(const QString& ado) {
    client_.open(ado);
    if (client_.guarded()) admin_.open(administratorOf(ado));
  }

  ServiceDatabase& rows() { return client_.guarded() ? admin_ : client_; }

  // The guarded client signs in as the account with code; the account is made (or given a
  // digest) when the fixtures left it none. True at once in the open deployment.
  bool signIn(const QString& code) {
    if (!client_.guarded()) return true;
    ServiceDatabase& r = rows();
    r.query(r.rsmain,
            Statement(QStringLiteral("select lpass from luser_domain where lcode_disc=:c"))
                .bind(QStringLiteral("c"), code));
    const bool exists = r.rsmain.recordCount() > 0;
    QString digest;
    if (exists) {
      r.rsmain.moveFirst();
      digest = r.rsmain.text(QStringLiteral("lpass"));
    }
    r.rsmain.close();
    if (digest.isEmpty()) {
      digest = QStringLiteral("0123456789abcdef");
      if (exists)
        r.execute(Statement(QStringLiteral("update luser_domain set lpass=:p where lcode_disc=:c"))
                      .bind(QStringLiteral("p"), digest)
                      .bind(QStringLiteral("c"), code));
      else
        r.execute(
            Statement(QStringLiteral("insert into luser_domain(lcode_disc,lusername,lemail,"
                                     "lpass) values (:c,:u,:e,:p)"))
                .bind(QStringLiteral("c"), code)
                .bind(QStringLiteral("u"), QString(QStringLiteral("u") + code.toLower()))
                .bind(QStringLiteral("e"), QString(code.toLower() + QStringLiteral("@run.test")))
                .bind(QStringLiteral("p"), digest));
    }
    client_.query(client_.rslist, loginsql::findAccount(2, code, digest));
    const bool in = client_.rslist.recordCount() == 1;
    client_.rslist.close();
    return in;
  }

 private:
  ServiceDatabase& client_;
  StopFlag adminStop_;
  ServiceDatabase admin_{adminStop_};
};

}  // namespace testsupport
