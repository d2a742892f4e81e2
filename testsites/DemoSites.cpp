#include "testsites/DemoSites.h"

#include "testsites/Engines.h"

#include <QList>
#include <QUrl>

#include "common/NumberTextCode.h"
#include "testsites/AnalysisPages.h"
#include "testsites/ExchangeSites.h"
#include "testsites/TranslatorPage.h"

namespace testsites {
namespace {

QString formDecode(QByteArray value) {
  value.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

// The raw field too: the client sends its fixed body as it stands, unencoded.
bool fieldMatches(const QByteArray& body, const QMap<QString, QString>& form, const QString& name,
                  const QString& expected) {
  if (form.value(name) == expected) return true;
  for (const QByteArray& pair : body.split('&')) {
    const qsizetype eq = pair.indexOf('=');
    if (eq > 0 && QString::fromUtf8(pair.left(eq)) == name &&
        QString::fromUtf8(pair.mid(eq + 1)) == expected)
      return true;
  }
  return false;
}

QString homePage(const DemoSiteOptions& options) {
  return QStringLiteral(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>演示服务</title></head>"
             "<body><h1>演示服务</h1><p>This stand-in serves the connection bootstrap and the "
             "simulated sites of the demo on port %1.</p></body></html>")
      .arg(options.port);
}

}  // namespace

QMap<QString, QString> parseFormBody(const QByteArray& body) {
  QMap<QString, QString> out;
  for (const QByteArray& pair : body.split('&')) {
    if (pair.isEmpty()) continue;
    const qsizetype eq = pair.indexOf('=');
    const QString key = formDecode(eq < 0 ? pair : pair.left(eq));
    if (!out.contains(key)) out.insert(key, eq < 0 ? QString() : formDecode(pair.mid(eq + 1)));
  }
  return out;
}

QByteArray bootstrapAnswer(const DemoSiteOptions& options, QString* error) {
  const QString plain = options.head + QStringLiteral("|data|") + options.line1 +
                        QStringLiteral("|data|") + options.line2;
  const auto encoded = numbertext::encode(plain, error);
  if (!encoded) return {};
  return encoded->toLatin1();
}

void registerDemoSites(SiteServer& server, const DemoSiteOptions& options) {
  server.route(QString(), QStringLiteral("/"), Response::html(homePage(options)));
  registerTranslatorPage(server, QStringLiteral("translator.localhost"));
  registerAnalysisPages(server);  // /seo/... pages and /link/... answers on any host
  registerDemoEngines(server, options.engineScenarioFile);
  registerTargetSites(server);
  registerEchoPage(server);
  server.route(QString(), QStringLiteral("/geturl/dataurl.php"), [options](const Request& request) {
    if (request.method != "POST") {
      Response r = Response::text("method not allowed");
      r.status = 405;
      r.headers.append(qMakePair(QByteArray("Allow"), QByteArray("POST")));
      return r;
    }
    const auto form = parseFormBody(request.body);
    if (!fieldMatches(request.body, form, QStringLiteral("usernamewith"), options.formUser) ||
        !fieldMatches(request.body, form, QStringLiteral("passwith"), options.formPass))
      return Response::text(noConnectionData(), "text/html; charset=utf-8");
    const QByteArray answer = bootstrapAnswer(options);
    if (answer.isEmpty()) return Response::text(noConnectionData(), "text/html; charset=utf-8");
    return Response::text(answer, "text/html; charset=utf-8");
  });
}

}  // namespace testsites
