/*
 * Serves a fixed bootstrap answer on loopback and, on the client side, opens a ServiceDatabase
 * through that same form request. The constructor builds the answer once, with both lines set to
 * the given connection string, routes the path to it and counts each request. openThroughBootstrap
 * posts the form, picks a connection from the answer and opens the database, throwing DbError when
 * there is no answer or no connection.
 */
#include "bench/database/BootstrapEndpoint.h"

#include "database/ServiceDatabase.h"
#include "startup/Bootstrap.h"
#include "startup/BootstrapAnswer.h"
#include "testsites/DemoSites.h"
#include "web/HttpGet.h"

namespace scalebench {

BootstrapEndpoint::BootstrapEndpoint(const QString& connection) {
  testsites::DemoSiteOptions options;
  options.line1 = connection;
  options.line2 = connection;
  const QByteArray answer = testsites::bootstrapAnswer(options);
  server_.setKeepRequests(false);
  server_.setMaxConnections(4096);
  server_.setMaxWorkers(16);
  // The handler holds its own copy of the shared atomic counter, so each request served by the
  // server's workers adds to the one count that requests() reads.
  server_.route(QString(), kPath, [answer, count = requests_](const testsites::Request&) {
    ++*count;
    return testsites::Response::text(answer);
  });
  server_.start();
}

QString BootstrapEndpoint::url() const {
  return server_.baseUrl() + kPath;
}

void openThroughBootstrap(ServiceDatabase& db, const QString& url) {
  const testsites::DemoSiteOptions form;
  web::HttpRequest request;
  request.method = "POST";
  request.body = "usernamewith=" + form.formUser.toLatin1() +
                 "&passwith=" + QUrl::toPercentEncoding(form.formPass);
  request.timeoutMs = Bootstrap::kTimeoutMs;
  request.maxBodyBytes = Bootstrap::kMaxBodyBytes;
  request.stop = &db.stopFlag();
  const web::HttpResult answer = web::sendRequest(url, request);
  if (!answer.answered()) throw DbError(QStringLiteral("bootstrap: ") + answer.error);
  // Index 0 selects the first network line of the answer.
  const auto choice = startup::bootstrapanswer::choose(
      Bootstrap::BytesToBstr(answer.body, QStringLiteral("utf-8")), 0);
  if (choice.outcome != startup::bootstrapanswer::Outcome::Chosen)
    throw DbError(QStringLiteral("bootstrap: no connection data ") + choice.error);
  db.open(choice.connection);
}

}  // namespace scalebench
