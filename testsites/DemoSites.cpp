#include "testsites/DemoSites.h"

#include <atomic>
#include <memory>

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

// The service's own web pages that the configuration row points at (link buttons, help), so that
// what the client opens in the system browser shows a page instead of a 404.
struct ServicePage {
  const char* path;
  const char* title;
};
constexpr ServicePage kServicePages[] = {
    {"/web/", "网页版"},
    {"/web/download/help.asp", "使用帮助"},
    {"/download.html", "下载最新版本"},
    {"/mail.html", "联系客服邮箱"},
    {"/qq.html", "在线客服"},
    {"/shop.html", "演示小店"},
    {"/buy.html", "购买说明"},
    {"/links.html", "友情链接"},
    {"/whois.html", "域名查询"},
    {"/ipmess.html", "IP信息"},
    {"/getpass.html", "找回密码"},
    {"/cndns.html", "域名注册"},
    {"/pay.php", "在线支付"},
};

Response servicePage(const QString& title) {
  return Response::html(
      QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                     "<body><h1>%1</h1><p>演示服务的页面。</p></body></html>")
          .arg(title));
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

int poolerFor(const QString& account, int count) {
  if (count <= 1) return 0;
  // FNV-1a over the UTF-8 bytes: stable across processes and runs (qHash is seeded per process).
  quint32 hash = 2166136261u;
  for (const char c : account.toUtf8()) {
    hash ^= quint8(c);
    hash *= 16777619u;
  }
  return int(hash % quint32(count));
}

void registerDemoSites(SiteServer& server, const DemoSiteOptions& options) {
  server.route(QString(), QStringLiteral("/"), Response::html(homePage(options)));
  for (const ServicePage& page : kServicePages)
    server.route(QString(), QLatin1String(page.path), servicePage(QString::fromUtf8(page.title)));
  registerTranslatorPage(server, QStringLiteral("translator.localhost"));
  registerAnalysisPages(server);  // /seo/... pages and /link/... answers on any host
  registerDemoEngines(server, options.engineScenarioFile, options.port);
  registerTargetSites(server);
  registerEchoPage(server);
  auto turn = std::make_shared<std::atomic<int>>(0);
  server.route(
      QString(), QStringLiteral("/geturl/dataurl.php"), [options, turn](const Request& request) {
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
        DemoSiteOptions chosen = options;
        if (!options.lineChoices.isEmpty()) {
          const int count = int(options.lineChoices.size());
          const QString account = form.value(QStringLiteral("account"));
          const int index =
              account.isEmpty() ? turn->fetch_add(1) % count : poolerFor(account, count);
          chosen.line1 = options.lineChoices.at(index).first;
          chosen.line2 = options.lineChoices.at(index).second;
        }
        const QByteArray answer = bootstrapAnswer(chosen);
        if (answer.isEmpty()) return Response::text(noConnectionData(), "text/html; charset=utf-8");
        return Response::text(answer, "text/html; charset=utf-8");
      });
}

}  // namespace testsites
