/*
 * Registers the target sites and the address-echo page as routes on a SiteServer. The target sites
 * are a catch-all page naming its host and path, a page that keeps opening windows, and a path
 * that never answers. The echo page is a set of fixed answers: a plain address, another address, a
 * failure status, an HTML page instead of an address, and a silent one.
 */
#include "testsites/ExchangeSites.h"

namespace testsites {

namespace {

// Host and path come from the request, so both are HTML-escaped before they go into the title and
// body.
Response targetPage(const Request& request) {
  return Response::html(
      QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                     "<body><h1>%1</h1><p>欢迎访问本站：%2</p></body></html>")
          .arg(request.host.toHtmlEscaped(), request.path.toHtmlEscaped()));
}

}  // namespace

void registerTargetSites(SiteServer& server) {
  const QString hosts = QStringLiteral("*.site.localhost");
  // Registered first on purpose: dispatch tries the newest route first, so the later "/storm*" and
  // "/never*" routes take their paths and every other path falls through to this one.
  server.route(hosts, QStringLiteral("*"), targetPage);
  server.route(hosts, QStringLiteral("/storm*"),
               Response::html(QStringLiteral(
                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>storm</title></head>"
                   "<body><p>弹窗页面</p><script>var n = 0; setInterval(function () {"
                   " window.open('/popup?n=' + (++n)); }, 150);</script></body></html>")));
  // A default Response with only silent set: the server holds the connection up to its hold limit
  // and then closes it without writing a byte.
  Response never;
  never.silent = true;
  server.route(hosts, QStringLiteral("/never*"), never);
}

QString targetSiteUrl(const QString& name, quint16 port, const QString& path) {
  return QStringLiteral("http://www.%1.site.localhost:%2%3").arg(name).arg(port).arg(path);
}

void registerEchoPage(SiteServer& server) {
  // An empty host pattern matches every host, so these paths answer on any name that reaches the
  // server.
  server.route(QString(), QStringLiteral("/ip.php"), Response::text("127.0.0.1"));
  server.route(QString(), QStringLiteral("/ip-other.php"), Response::text("203.0.113.7\r\n"));
  Response fail = Response::text("internal error");
  fail.status = 500;
  server.route(QString(), QStringLiteral("/ip-fail.php"), fail);
  server.route(QString(), QStringLiteral("/ip-garbage.php"),
               Response::html(QStringLiteral("<html><body><h1>您的IP地址查询</h1><p>请稍后"
                                             "</p></body></html>")));
  Response silent;
  silent.silent = true;
  server.route(QString(), QStringLiteral("/ip-silent.php"), silent);
}

}  // namespace testsites
