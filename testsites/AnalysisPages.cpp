#include "testsites/AnalysisPages.h"

#include <QUrl>

namespace testsites {

namespace {

// What a query may ask of these pages: a page of links, or an answer held back for a while.
constexpr int kMaxLinks = 5000;
// Upper limits for what a query may ask: the link count n on /seo/many, and the delay ms on
// /link/slow.
constexpr int kMaxDelayMs = 60000;

// Twelve copies of one sentence, long enough for analysis that needs a body of real text.
QString longChineseText() {
  const QString sentence = QStringLiteral(
      "网站优化是让搜索引擎更好地理解页面内容的工作，关键词应当自然地出现在标题、描述和正文之中。");
  QString text;
  for (int i = 0; i < 12; ++i) text += sentence;
  return text;  // well over 400 characters
}

quint16 portOf(const Request& request) {
  const QByteArray host = request.header("Host");
  const qsizetype colon = host.lastIndexOf(':');
  return colon < 0 ? 80 : quint16(host.mid(colon + 1).toUInt());
}

// A null href leaves the attribute out, which differs from an empty one; %PORT% is replaced before
// escaping. The link text is inserted unescaped so it can hold markup such as <b>, and the title
// is added only when it is non-empty.
QString anchorHtml(const AnalysisAnchor& a, quint16 port) {
  QString attrs;
  if (!a.href.isNull())
    attrs += QStringLiteral(" href=\"%1\"")
                 .arg(QString(a.href)
                          .replace(QLatin1String("%PORT%"), QString::number(port))
                          .toHtmlEscaped());
  if (!a.title.isEmpty()) attrs += QStringLiteral(" title=\"%1\"").arg(a.title.toHtmlEscaped());
  return QStringLiteral("<a%1>%2</a>\n").arg(attrs, a.html);
}

// Every page declares utf-8 in a meta tag, in addition to the charset its response header carries.
QString document(const QString& head, const QString& body) {
  return QStringLiteral(
             "<!DOCTYPE html>\n<html><head><meta "
             "charset=\"utf-8\">%1</head>\n<body>%2</body></html>")
      .arg(head, body);
}

// Sets the status after building a 200 text answer, so the 404 and 500 links still carry an HTML
// body.
Response linkAnswer(int status, const QByteArray& body) {
  Response r = Response::text(body, "text/html; charset=utf-8");
  r.status = status;
  return r;
}

}  // namespace

const QList<AnalysisPage>& analysisPages() {
  // A function-local static built by a lambda, so the table is built once, on the first call.
  static const QList<AnalysisPage> pages = [] {
    const QString text = longChineseText();
    QList<AnalysisPage> p;
    // The keywords meta uses upper-case NAME and KEYWORDS, a full-width comma and an empty item
    // between two commas. Its anchors cover a relative link, a missing link, no href, mailto,
    // javascript, https, and an absolute link whose %PORT% is filled per request.
    p.append(
        {QStringLiteral("known"),
         {QStringLiteral("网站优化测试页")},
         QStringLiteral("<meta name=\"Description\" content=\"网站优化的描述文字，介绍本页内容\">\n"
                        "<meta NAME=\"KEYWORDS\" content=\"网站优化, SEO，关键词,,排名\">"),
         text,
         {{QStringLiteral("首页 <b>优化</b>"), QStringLiteral("回到首页"),
           QStringLiteral("/link/ok")},
          {QStringLiteral("失效页面"), QString(), QStringLiteral("/link/missing")},
          {QStringLiteral("没有地址"), QString(), QString()},
          {QStringLiteral("写信"), QString(), QStringLiteral("mailto:info@example.com")},
          {QStringLiteral("脚本"), QString(), QStringLiteral("javascript:void(0)")},
          {QStringLiteral("安全链接"), QString(),
           QStringLiteral("https://127.0.0.1:%PORT%/link/ok")},
          {QStringLiteral("网站优化文章"), QString(),
           QStringLiteral("http://127.0.0.1:%PORT%/link/ok?from=known")}},
         QString()});
    // analysisPageHtml puts the first title in the head and the second in the body.
    p.append({QStringLiteral("twotitles"),
              {QStringLiteral("第一个标题"), QStringLiteral("第二个标题")},
              QStringLiteral("<meta name=\"description\" content=\"两个标题的页面\">"),
              text,
              {},
              QString()});
    p.append({QStringLiteral("bare"),
              {QStringLiteral("没有关键词")},
              QStringLiteral("<meta name=\"description\" content=\"没有关键词也没有链接的页面\">"),
              text,
              {},
              QString()});
    // Apostrophes and "^^" appear in the title, the meta tags and the text.
    p.append({QStringLiteral("quotes"),
              {QStringLiteral("O'Brien's ^^ 页面")},
              QStringLiteral("<meta name=\"description\" content=\"it's a page with ^^ marks\">\n"
                             "<meta name=\"keywords\" content=\"it's,网站\">"),
              QStringLiteral("Don't panic ^^ it's fine. ") + text,
              {},
              QString()});
    // No meta, text or anchors, so the head holds only the title.
    p.append(
        {QStringLiteral("empty"), {QStringLiteral("空")}, QString(), QString(), {}, QString()});
    // The body paragraph is short; 700 ms after the script runs, it appends a paragraph that
    // starts "LATE:" followed by the long text.
    p.append(
        {QStringLiteral("late"),
         {QStringLiteral("稍后内容")},
         QStringLiteral("<meta name=\"description\" content=\"内容由脚本稍后加入\">"),
         QStringLiteral("正在加载更多内容，请稍候片刻再看。这一段先出现。"),
         {},
         QStringLiteral("setTimeout(function () { var p = document.createElement('p');"
                        " p.textContent = 'LATE:' + '%1'; document.body.appendChild(p); }, 700);")
             .arg(text)});
    // Error answers that still carry a whole page, as many sites send for a missing address.
    const QList<AnalysisAnchor> errorPageAnchors = {
        {QStringLiteral("返回首页"), QString(), QStringLiteral("/link/ok")},
        {QStringLiteral("网站地图"), QStringLiteral("地图"), QStringLiteral("/link/missing")}};
    // The eighth field is the answer status: a 404 that still carries a full page with meta tags
    // and anchors.
    AnalysisPage notFound{
        QStringLiteral("notfound"),
        {QStringLiteral("页面不存在")},
        QStringLiteral("<meta name=\"description\" content=\"您访问的页面不存在\">\n"
                       "<meta name=\"keywords\" content=\"网站优化,页面\">"),
        QStringLiteral("很抱歉，您要找的页面已经删除或者从未存在。") + text,
        errorPageAnchors,
        QString(),
        404};
    p.append(notFound);
    // The same as notFound, but with status 500.
    AnalysisPage failing{
        QStringLiteral("failing"),
        {QStringLiteral("服务器忙")},
        QStringLiteral("<meta name=\"description\" content=\"服务器暂时无法处理\">\n"
                       "<meta name=\"keywords\" content=\"网站优化,服务器\">"),
        QStringLiteral("服务器暂时出了点问题，请稍后再来。") + text,
        errorPageAnchors,
        QString(),
        500};
    p.append(failing);
    return p;
  }();
  return pages;
}

// A linear search of the static table; it returns nullptr when no page has the name.
const AnalysisPage* findAnalysisPage(const QString& name) {
  for (const auto& p : analysisPages())
    if (p.name == name) return &p;
  return nullptr;
}

// Each case pairs an address with the label the link check should give it; only the http cases on
// this server, and the one on the closed port, set the last field.
QList<LinkCase> linkCases(quint16 port) {
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  const QString valid = QStringLiteral("有效"), dead = QStringLiteral("死链"),
                failed = QStringLiteral("连接失败"), unknown = QStringLiteral("未知");
  return {
      {QStringLiteral("ok"), base + QStringLiteral("/link/ok"), valid, true},
      {QStringLiteral("missing 404"), base + QStringLiteral("/link/missing"), dead, true},
      {QStringLiteral("server error 500"), base + QStringLiteral("/link/error"), valid, true},
      {QStringLiteral("Content-Length 404"), base + QStringLiteral("/link/len404"), valid, true},
      {QStringLiteral("404 in a date"), base + QStringLiteral("/link/expires404"), valid, true},
      {QStringLiteral("redirect to ok"), base + QStringLiteral("/link/redirect"), valid, true},
      {QStringLiteral("redirect to 404"), base + QStringLiteral("/link/redirect404"), dead, true},
      {QStringLiteral("slow"), base + QStringLiteral("/link/slow?ms=1200"), valid, true},
      // Characters the browser leaves as they are in a query.
      {QStringLiteral("bar in the query"), base + QStringLiteral("/link/ok?q=a|b"), valid, true},
      {QStringLiteral("caret in the query"), base + QStringLiteral("/link/ok?q=a^b"), valid, true},
      {QStringLiteral("braces in the query"), base + QStringLiteral("/link/ok?q={a}"), valid, true},
      {QStringLiteral("backquote in the query"), base + QStringLiteral("/link/ok?q=a`b"), valid,
       true},
      {QStringLiteral("backslash in the query"), base + QStringLiteral("/link/ok?q=a\\b"), valid,
       true},
      {QStringLiteral("silent"), base + QStringLiteral("/link/silent"), failed, true},
      {QStringLiteral("refused port"),
       QStringLiteral("http://127.0.0.1:%1/link/ok").arg(SiteServer::closedPort()), failed, true},
      {QStringLiteral("https"), QStringLiteral("https://127.0.0.1:%1/link/ok").arg(port), unknown},
      {QStringLiteral("capital scheme"), QStringLiteral("HTTP://127.0.0.1:%1/link/ok").arg(port),
       unknown},
      {QStringLiteral("mail"), QStringLiteral("mailto:info@example.com"), unknown},
      {QStringLiteral("script"), QStringLiteral("javascript:void(0)"), unknown},
      {QStringLiteral("script holding an address"),
       QStringLiteral("javascript:location='%1/link/ok?via=script'").arg(base), unknown},
      {QStringLiteral("no address"), QString(), unknown},
  };
}

QString analysisPageHtml(const AnalysisPage& page, quint16 port) {
  QString head;
  if (!page.titles.isEmpty())
    head += QStringLiteral("<title>%1</title>\n").arg(page.titles.first().toHtmlEscaped());
  head += page.meta;
  QString body;
  // Titles after the first go into the body, the text is escaped, and the script is inserted raw.
  for (qsizetype i = 1; i < page.titles.size(); ++i)
    body += QStringLiteral("<title>%1</title>\n").arg(page.titles[i].toHtmlEscaped());
  if (!page.text.isEmpty()) body += QStringLiteral("<p>%1</p>\n").arg(page.text.toHtmlEscaped());
  for (const auto& a : page.anchors) body += anchorHtml(a, port);
  if (!page.script.isEmpty()) body += QStringLiteral("<script>%1</script>").arg(page.script);
  return document(head, body);
}

QString largeAnalysisPageHtml() {
  QString body;
  // Reserves room for 10000 paragraphs before appending, so the string does not grow in many
  // steps.
  body.reserve(1300000);
  const QString filler = QStringLiteral("网站优化 keyword density text for the large page, ");
  for (int i = 0; i < 10000; ++i)
    body += QStringLiteral("<p>%1%1 <a href=\"/link/ok?i=%2\" title=\"t%2\">链接 %2</a></p>\n")
                .arg(filler)
                .arg(i);
  return document(
      QStringLiteral("<title>大页面</title><meta name=\"description\" content=\"一个很大的页面\">"
                     "<meta name=\"keywords\" content=\"网站优化,keyword\">"),
      body);
}

void registerAnalysisPages(SiteServer& server, const QString& host) {
  for (const auto& page : analysisPages()) {
    // Each page is captured by value, and its status comes from the table, so the 404 and 500
    // pages answer with their own status.
    server.route(host, QStringLiteral("/seo/") + page.name, [page](const Request& r) {
      return Response::html(analysisPageHtml(page, portOf(r)), page.status);
    });
  }
  // A 404 with an empty HTML body.
  server.route(host, QStringLiteral("/seo/nobody"), Response::html(QString(), 404));
  server.route(host, QStringLiteral("/seo/links"), [](const Request& r) {
    QString body;
    for (const auto& c : linkCases(portOf(r)))
      body += anchorHtml({c.name.toHtmlEscaped(), QString(), c.href}, 0);
    return Response::html(document(QStringLiteral("<title>链接</title>"),
                                   QStringLiteral("<p>%1</p>").arg(longChineseText()) + body));
  });
  // A link that is delayed 30000 ms comes before a normal one.
  server.route(host, QStringLiteral("/seo/skip"), [](const Request& r) {
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(portOf(r));
    return Response::html(document(
        QStringLiteral("<title>跳过</title>"),
        QStringLiteral("<p>%1</p>").arg(longChineseText()) +
            anchorHtml(
                {QStringLiteral("很慢"), QString(), base + QStringLiteral("/link/slow?ms=30000")},
                0) +
            anchorHtml({QStringLiteral("正常"), QString(), base + QStringLiteral("/link/ok")}, 0)));
  });
  // The query keys t, d and k each add a title or meta tag only when present; b becomes the
  // escaped body, which is empty when b is missing.
  server.route(host, QStringLiteral("/seo/custom"), [](const Request& r) {
    QString head;
    if (r.query.contains(QStringLiteral("t")))
      head += QStringLiteral("<title>%1</title>")
                  .arg(r.query.value(QStringLiteral("t")).toHtmlEscaped());
    if (r.query.contains(QStringLiteral("d")))
      head += QStringLiteral("<meta name=\"description\" content=\"%1\">")
                  .arg(r.query.value(QStringLiteral("d")).toHtmlEscaped());
    if (r.query.contains(QStringLiteral("k")))
      head += QStringLiteral("<meta name=\"keywords\" content=\"%1\">")
                  .arg(r.query.value(QStringLiteral("k")).toHtmlEscaped());
    return Response::html(document(head, r.query.value(QStringLiteral("b")).toHtmlEscaped()));
  });
  server.route(host, QStringLiteral("/seo/large"), Response::html(largeAnalysisPageHtml()));
  server.route(host, QStringLiteral("/seo/many"), [](const Request& r) {
    // n defaults to 200 and is capped at kMaxLinks, so one query can ask for at most 5000 links.
    const int n = r.boundedQuery(QStringLiteral("n"), 200, 0, kMaxLinks);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(portOf(r));
    QString body = QStringLiteral("<p>%1</p>").arg(longChineseText());
    for (int i = 0; i < n; ++i)
      body += anchorHtml({QStringLiteral("链接%1").arg(i), QString(),
                          base + QStringLiteral("/link/ok?i=%1").arg(i)},
                         0);
    return Response::html(document(QStringLiteral("<title>很多链接</title>"), body));
  });

  server.route(host, QStringLiteral("/link/ok"), linkAnswer(200, "<html><body>ok</body></html>"));
  server.route(host, QStringLiteral("/link/missing"),
               linkAnswer(404, "<html><body>not found</body></html>"));
  server.route(host, QStringLiteral("/link/error"),
               linkAnswer(500, "<html><body>error</body></html>"));
  // A 200 answer whose body is 404 bytes long, so its Content-Length is 404.
  server.route(host, QStringLiteral("/link/len404"), linkAnswer(200, QByteArray(404, 'x')));
  Response expires = linkAnswer(200, "<html><body>fine</body></html>");
  // The number 404 appears in the Expires year, but the status stays 200.
  expires.headers.append(
      qMakePair(QByteArray("Expires"), QByteArray("Sat, 01 Jan 2404 00:00:00 GMT")));
  server.route(host, QStringLiteral("/link/expires404"), expires);
  server.route(host, QStringLiteral("/link/redirect"),
               Response::redirect(QStringLiteral("/link/ok")));
  server.route(host, QStringLiteral("/link/redirect404"),
               Response::redirect(QStringLiteral("/link/missing")));
  server.route(host, QStringLiteral("/link/slow"), [](const Request& r) {
    Response slow = linkAnswer(200, "<html><body>slow</body></html>");
    // The delay defaults to 1500 ms and is capped at kMaxDelayMs.
    slow.delayMs = r.boundedQuery(QStringLiteral("ms"), 1500, 0, kMaxDelayMs);
    return slow;
  });
  // An answer marked silent, for which the link cases expect the connection-failed label.
  Response silent;
  silent.silent = true;
  server.route(host, QStringLiteral("/link/silent"), silent);
}

}  // namespace testsites
