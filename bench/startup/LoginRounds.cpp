#include "bench/startup/LoginRounds.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSqlDatabase>
#include <QWindow>
#include <optional>

#include "bench/support/ClientFolder.h"
#include "bench/support/Figures.h"
#include "bench/support/ServiceProcess.h"
#include "common/AccountContext.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "database/ConnectionString.h"
#include "database/ServiceDatabase.h"
#include "startup/Bootstrap.h"
#include "startup/fload.h"

namespace startupbench {

namespace {

const QString kBareConnection = QStringLiteral("bench_bare");

// One POST with a fresh manager, as the bootstrap makes it; the body is not decoded.
double barePost(const QString& url, const QByteArray& body) {
  const qint64 t = bench::monotonicNs();
  QNetworkAccessManager manager;
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QStringLiteral("application/x-www-form-urlencoded"));
  QNetworkReply* reply = manager.post(request, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  reply->readAll();
  delete reply;
  return bench::msSince(t);
}

// A Qt SQL open of the target the client chose; -1 when it fails.
double bareOpen(const ConnectionTarget& target) {
  double ms = -1;
  {
    const qint64 t = bench::monotonicNs();
    QSqlDatabase db = QSqlDatabase::addDatabase(target.driver, kBareConnection);
    db.setDatabaseName(target.databaseName);
    db.setHostName(target.host);
    if (target.port > 0) db.setPort(target.port);
    db.setUserName(target.user);
    db.setPassword(target.password);
    if (db.open()) ms = bench::msSince(t);
    db.close();
  }
  QSqlDatabase::removeDatabase(kBareConnection);
  return ms;
}

}  // namespace

LoginFigures measureLogin(const QString& backend, const QString& folder, int rounds) {
  LoginFigures f;
  bench::ServiceProcess service;
  if (!service.start(backend, folder, &f.error)) return f;
  if (!bench::writeClientFolder(folder, service.port())) {
    f.error = QStringLiteral("cannot write the client folder");
    return f;
  }
  const ClientSettings settings = bench::standInSettings(service.port());

  common::dialogs::DialogCapture capture;  // a message box would block the run
  StopFlag stop;
  ServiceDatabase db(stop);
  AccountContext account;
  fload login(db, account, nullptr, folder, settings);
  Bootstrap bootstrap(db, login, settings);
  qint64 pressNs = 0;
  double openMs = -1, signedInMs = -1;
  db.setConnector([&] {
    bootstrap.lconnrun();
    if (db.isOpen()) openMs = bench::msSince(pressNs);
  });
  QObject::connect(&login, &fload::signedIn, &login, [&] { signedInMs = bench::msSince(pressNs); });

  std::optional<ConnectionTarget> target;
  for (int round = 0; round <= rounds; ++round) {
    db.close();  // every press connects anew, as at a program start
    login.show();
    common::wait::until([&] { return login.windowHandle() && login.windowHandle()->isExposed(); },
                        10000);
    login.lname->setText(QStringLiteral("demo1234"));
    login.lpass->setText(QStringLiteral("demo1234"));
    openMs = signedInMs = -1;
    pressNs = bench::monotonicNs();
    login.llogin->click();  // signs in synchronously, in local event loops
    const QString messages = capture.takeMessages();
    if (openMs < 0 || signedInMs < 0) {
      f.error = QStringLiteral("sign-in failed: %1").arg(messages);
      return f;
    }
    if (!target) {
      QString why;
      target = connectionTargetFor(bootstrap.connectionString(), &why);
      if (!target) {
        f.error = why;
        return f;
      }
    }
    const double post = barePost(service.endpoint(), bootstrap.formBody());
    const double open = bareOpen(*target);
    if (open < 0) {
      f.error = QStringLiteral("the bare open failed");
      return f;
    }
    if (round == 0) {  // the cold press: drivers and network stack load here
      f.firstPressToOpenMs = openMs;
      continue;
    }
    f.pressToOpenMs.push_back(openMs);
    f.pressToSignedInMs.push_back(signedInMs);
    f.barePostMs.push_back(post);
    f.bareOpenMs.push_back(open);
    f.bareMs.push_back(post + open);
  }
  db.close();
  return f;
}

}  // namespace startupbench
