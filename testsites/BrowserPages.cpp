/*
 * Builds the HTML of the browser facade's test pages and registers each one on a SiteServer under
 * the given host. Every page goes through the page() wrapper. Most routes get a Response built
 * once, at registration. Only /late and /result are handlers that read the query on each request.
 * largePageHtml builds the 10,000-paragraph text that /large serves.
 */
#include "testsites/BrowserPages.h"

namespace testsites {

namespace {

// Uses the three-argument arg, which fills %1, %2 and %3 in a single pass, so a "%1" inside head
// or body is left as written rather than substituted again. Nothing is escaped here, so callers
// pass ready markup.
QString page(const QString& title, const QString& head, const QString& body) {
  return QStringLiteral(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>%2</head>"
             "<body>%3</body></html>")
      .arg(title, head, body);
}

}  // namespace

QString largePageHtml() {
  QString body;
  // Each paragraph is about 134 characters once i has four digits; for example, i = 1234 gives 78
  // characters of filler plus markup. The reservation covers most of the roughly 1.3 million
  // total, so the loop rarely reallocates.
  body.reserve(1200000);
  const QString filler = QStringLiteral("seo text block with some words to read ");
  // The chained arg first fills both %1 slots with the filler and then fills every %2 with i. For
  // example, i = 7 yields href "/l/7", title "t7" and text "anchor 7". The filler holds no '%', so
  // the second arg finds only %2.
  for (int i = 0; i < 10000; ++i) {
    body += QStringLiteral("<p>%1%1 <a href=\"/l/%2\" title=\"t%2\">anchor %2</a></p>\n")
                .arg(filler)
                .arg(i);
  }
  return page(QStringLiteral("large"), QString(), body);
}

void registerBrowserPages(SiteServer& server, const QString& host) {
  server.route(host, QStringLiteral("/plain"),
               Response::html(page(
                   QStringLiteral("Plain page"),
                   QStringLiteral("<meta name=\"Description\" content=\"a plain page\">"
                                  "<meta name=\"keywords\" content=\"seo,test\">"),
                   QStringLiteral(
                       "<h1 id=\"head\">Hello plain</h1><p id=\"para\" style=\"visibility:hidden\">"
                       "hidden para</p><a id=\"rel\" href=\"/result?wd=rel\" title=\"Rel\">relative"
                       " <b>link</b></a> <a href=\"http://other.localhost/x\">2</a>"
                       " <a name=\"noaddr\">no address</a>"
                       "<input name=\"q\" value=\"v1\"><textarea name=\"ta\">t</textarea>"))));

  // The delay comes from ?ms= through boundedQuery, with 600 as the default and 0 and 60000 as the
  // limits passed. The value goes straight into the setTimeout call.
  server.route(host, QStringLiteral("/late"), [](const Request& r) {
    const int ms = r.boundedQuery(QStringLiteral("ms"), 600, 0, 60000);
    return Response::html(
        page(QStringLiteral("Late"), QString(),
             QStringLiteral(
                 "<div id=\"box\">waiting</div><script>setTimeout(function () {"
                 " var p = document.createElement('p'); p.id = 'late';"
                 " p.textContent = 'baidu late content arrived'; document.body.appendChild(p);"
                 " }, %1);</script>")
                 .arg(ms)));
  });

  // One silent Response serves both /never and /neverimg. Because /stalled's image points at
  // /neverimg, that page's load hangs the same way /never does.
  Response never;
  never.silent = true;
  server.route(host, QStringLiteral("/never"), never);
  server.route(host, QStringLiteral("/neverimg"), never);
  server.route(
      host, QStringLiteral("/stalled"),
      Response::html(page(QStringLiteral("Stalled"), QString(),
                          QStringLiteral("<p>stalled body text</p><img src=\"/neverimg\">"))));

  // The script runs while the page is parsing, so document.write inserts the #out paragraph in
  // place. The output shows what confirm returned and what prompt returned; prompt's default
  // answer is 'x'.
  server.route(
      host, QStringLiteral("/dialogs"),
      Response::html(page(
          QStringLiteral("Dialogs"), QString(),
          QStringLiteral("<script>alert('hello alert');"
                         " var c = confirm('sure?');"
                         " var p = prompt('name?', 'x');"
                         " document.write('<p id=\"out\">confirm=' + c + ' prompt=' + p + '</p>');"
                         " console.log('quiet please');</script>"))));

  // The call to an undefined function ends only that script. Parsing goes on, so #after still
  // appears before the second script throws its own Error.
  server.route(host, QStringLiteral("/throws"),
               Response::html(page(QStringLiteral("Throws"), QString(),
                                   QStringLiteral("<script>undefinedFunction(); </script>"
                                                  "<p id=\"after\">content after the error</p>"
                                                  "<script>throw new Error('boom');</script>"))));

  // The two openings differ only in the w query value (1 for window.open, 2 for the target=_blank
  // link), which tells the resulting windows apart.
  server.route(
      host, QStringLiteral("/popup"),
      Response::html(page(
          QStringLiteral("Popup"), QString(),
          QStringLiteral("<button id=\"open\" onclick=\"window.open('/plain?w=1')\">open</button>"
                         " <a id=\"blank\" href=\"/plain?w=2\" target=\"_blank\">blank</a>"))));

  server.route(
      host, QStringLiteral("/form"),
      Response::html(page(
          QStringLiteral("Form"), QString(),
          QStringLiteral(
              "<form id=\"f\" action=\"/result\" method=\"get\">"
              "<input name=\"wd\" value=\"ok\"><input type=\"submit\" name=\"submit\" value=\"go\">"
              "</form>"))));

  // A missing wd gives an empty string, so the page shows "result:". Only '<' is replaced, so
  // wd=<b> is echoed as "result:&lt;b>" and no tag opens.
  server.route(host, QStringLiteral("/result"), [](const Request& r) {
    QString wd = r.query.value(QStringLiteral("wd"));
    wd.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return Response::html(page(QStringLiteral("Result"), QString(),
                               QStringLiteral("<p id=\"r\">result:%1</p>").arg(wd)));
  });

  // The mousedown handler rewrites href before the click navigates. A real click therefore reaches
  // /result?wd=md, while the href as first served still reads wd=plain. The same handler changes
  // #s from "up" to "down".
  server.route(
      host, QStringLiteral("/mousedown"),
      Response::html(page(QStringLiteral("Mousedown"), QString(),
                          QStringLiteral("<a id=\"m\" href=\"/result?wd=plain\""
                                         " onmousedown=\"this.href='/result?wd=md'; "
                                         "document.getElementById('s').textContent='down'\">"
                                         "link</a><p id=\"s\">up</p>"))));

  // Each anchor's onclick sets the global src or dst (both start as 'en'). go() shows the wait
  // image, reads InputText, and 300 ms later writes "[src>dst] text" and hides the image again.
  // For example, choosing 简体中文 then 法语 with input "hi" gives "[zh>fr] hi".
  server.route(
      host, QStringLiteral("/translator"),
      Response::html(page(
          QStringLiteral("Translator"), QString(),
          QStringLiteral(
              "<img id=\"AjaxWaitImage\" style=\"visibility:hidden\" alt=\"wait\">"
              "<a href=\"#\" ondragstart=\"return LS_FromDDL(1)\" onclick=\"src='en';return "
              "false\">英文</a>"
              "<a href=\"#\" ondragstart=\"return LS_FromDDL(2)\" onclick=\"src='zh';return "
              "false\">简体中文</a>"
              "<a href=\"#\" ondragstart=\"return LS_ToDDL(1)\" onclick=\"dst='en';return "
              "false\">英文</a>"
              "<a href=\"#\" ondragstart=\"return LS_ToDDL(3)\" onclick=\"dst='fr';return "
              "false\">法语</a>"
              "<div id=\"InputText\" contenteditable=\"true\"></div><div "
              "id=\"TranslationOutput\"></div>"
              "<button id=\"TranslateButton\" onclick=\"go()\">translate</button>"
              "<script>var src = 'en', dst = 'en'; function go() {"
              " var w = document.getElementById('AjaxWaitImage'); w.style.visibility = 'visible';"
              " var t = document.getElementById('InputText').innerText;"
              " setTimeout(function () { document.getElementById('TranslationOutput').innerText ="
              " '[' + src + '>' + dst + '] ' + t; w.style.visibility = 'hidden'; }, 300); "
              "}</script>"))));

  // The large text is built once, here, and the same Response serves every request.
  server.route(host, QStringLiteral("/large"), Response::html(largePageHtml()));

  // The if (v) guard makes a second click do nothing once the victim is gone.
  server.route(
      host, QStringLiteral("/remove"),
      Response::html(
          page(QStringLiteral("Remove"), QString(),
               QStringLiteral("<p id=\"victim\">victim</p>"
                              "<button id=\"rm\" onclick=\"var v=document.getElementById('victim');"
                              " if (v) v.remove();\">rm</button>"))));

  // The fixed bytes are decoded from base64 once and served as image/gif on every request to /img.
  Response gif = Response::text(
      QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"),
      "image/gif");
  server.route(host, QStringLiteral("/img"), gif);
}

}  // namespace testsites
