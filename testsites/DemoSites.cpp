/*
 * Registers every demo route on one server. These are a home page, fixed service pages, the
 * translator, analysis, engine, target and echo sites, and the bootstrap POST endpoint. The
 * endpoint parses the urlencoded body with parseFormBody and checks both credential fields through
 * fieldMatches, which accepts a decoded or a raw match. It then answers with bootstrapAnswer,
 * which joins head, line1 and line2 with "|data|" and encodes the result in the number-text code.
 * When lineChoices is set, everyAddress first merges each pooler's Server and Port values into one
 * string per line.
 */
#include "testsites/DemoSites.h"

#include "testsites/Engines.h"

#include <QList>
#include <QRegularExpression>
#include <QUrl>

#include "common/NumberTextCode.h"
#include "testsites/AnalysisPages.h"
#include "testsites/ExchangeSites.h"
#include "testsites/TranslatorPage.h"

namespace testsites {
namespace {

// '+' becomes a space before percent-decoding, so an encoded plus survives: "a+b%2Bc" decodes to
// "a b+c".
QString formDecode(QByteArray value) {
  value.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

// The raw field too: the client sends its fixed body as it stands, unencoded.
bool fieldMatches(const QByteArray& body, const QMap<QString, QString>& form, const QString& name,
                  const QString& expected) {
  // A value such as "a+b" sent unencoded decodes to "a b" and fails the decoded check. The raw
  // comparison below still matches it. eq > 0 skips pairs that have no '=' or an empty name.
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

// The title fills both the TITLE element and the H1 through the one %1.
Response servicePage(const QString& title) {
  return Response::html(
      QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                     "<body><h1>%1</h1><p>演示服务的页面。</p></body></html>")
          .arg(title));
}

}  // namespace

// Empty pairs, such as those from "&&" or a trailing '&', are skipped. A name with no '=' gets a
// null value, and for duplicate names the first one wins. For example, "a=1&a=2&b" gives a="1" and
// b="".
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

namespace {

// The strings of several poolers as one that lists every address, "Server=h1,h2;Port=p1,p2" in
// their order (a value they all share written once); the rest as the first string has it.
QString everyAddress(const QStringList& strings) {
  // Needs a non-empty list; the only caller passes one built from a non-empty lineChoices.
  QString out = strings.first();
  for (const QString& key : {QStringLiteral("Server"), QStringLiteral("Port")}) {
    const QRegularExpression pattern(key + QStringLiteral("=([^;]*)"),
                                     QRegularExpression::CaseInsensitiveOption);
    QStringList values;
    for (const QString& s : strings) values << pattern.match(s).captured(1);
    // When every string has the same value, that value stays once, as the first string writes it.
    if (values.count(values.first()) == values.size()) continue;
    // The match runs on out after any earlier Server rewrite, so the offsets are current. For
    // example, "Server=h1;Port=1433" and "Server=h2;Port=1433" give "Server=h1,h2;Port=1433". A
    // string that lacks the key adds an empty entry to the join.
    const QRegularExpressionMatch first = pattern.match(out);
    if (first.hasMatch())
      out.replace(first.capturedStart(1), first.capturedLength(1), values.join(QLatin1Char(',')));
  }
  return out;
}

}  // namespace

QByteArray bootstrapAnswer(const DemoSiteOptions& options, QString* error) {
  QString line1 = options.line1;
  QString line2 = options.line2;
  if (!options.lineChoices.isEmpty()) {
    QStringList firsts, seconds;
    for (const auto& [first, second] : options.lineChoices) {
      firsts << first;
      seconds << second;
    }
    line1 = everyAddress(firsts);
    line2 = everyAddress(seconds);
  }
  const QString plain =
      options.head + QStringLiteral("|data|") + line1 + QStringLiteral("|data|") + line2;
  // On a character the code cannot write, encode reports through error and returns nothing, and
  // the answer is empty.
  const auto encoded = common::numbertext::encode(plain, error);
  if (!encoded) return {};
  return encoded->toLatin1();
}

void registerDemoSites(SiteServer& server, const DemoSiteOptions& options) {
  // The empty host registers these routes for any host name.
  server.route(QString(), QStringLiteral("/"), Response::html(homePage(options)));
  for (const ServicePage& page : kServicePages)
    server.route(QString(), QLatin1String(page.path), servicePage(QString::fromUtf8(page.title)));
  registerTranslatorPage(server, QStringLiteral("translator.localhost"));
  registerAnalysisPages(server);  // /seo/... pages and /link/... answers on any host
  registerDemoEngines(server, options.engineScenarioFile, options.port);
  registerTargetSites(server);
  registerEchoPage(server);
  // options is captured by value, so the handler keeps its own copy after registerDemoSites
  // returns.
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
    // No error pointer is passed, so when encoding fails only the empty answer shows it, and the
    // client gets the same short reply as a wrong form pair.
    const QByteArray answer = bootstrapAnswer(options);
    if (answer.isEmpty()) return Response::text(noConnectionData(), "text/html; charset=utf-8");
    return Response::text(answer, "text/html; charset=utf-8");
  });
}

}  // namespace testsites
