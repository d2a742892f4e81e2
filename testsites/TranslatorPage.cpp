/*
 * Builds the simulated translator page as one static HTML string and registers it as a fixed
 * answer on a SiteServer. translatorPageHtml fills the page template with two language lists from
 * anchors, a busy image and the script, whose BUSY and NEVER values come from TranslatorOptions;
 * registerTranslatorPage serves the result.
 */
#include "testsites/TranslatorPage.h"

namespace testsites {

namespace {

// Page script. pick() finds a list's anchors by the marker in their ondragstart text. go() reads
// the selected languages once, when clicked, so a change during the wait does not affect the
// answer. It also logs the history entry before the NEVER check, so the never variant still
// records each start.
const char kScript[] = R"JS(
var from = '英文', to = '简体中文';
var BUSY = %1, NEVER = %2;
var ZH = [['我们', '咱们'], ['非常', '十分'], ['很', '挺'], ['可以', '能够'], ['因为', '由于'],
          ['但是', '不过'], ['网站', '站点'], ['文章', '文稿'], ['的', '之']];
var EN = [['very', 'quite'], ['good', 'fine'], ['big', 'large'], ['help', 'assist'],
          ['fast', 'quick'], ['important', 'essential'], ['website', 'site'], ['article', 'piece']];
function LS_FromDDL(a) { return false; }
function LS_ToDDL(a) { return false; }
function pick(list, a) {
  var marker = list === 'from' ? '_FromDDL' : '_ToDDL';
  var all = document.getElementsByTagName('a');
  for (var i = 0; i < all.length; i++)
    if ((all[i].getAttribute('ondragstart') || '').indexOf(marker) >= 0) all[i].className = '';
  a.className = 'sel';
  if (list === 'from') from = a.innerHTML; else to = a.innerHTML;
  return false;
}
function reword(t, lang) {
  if (lang === '简体中文') {
    for (var i = 0; i < ZH.length; i++) t = t.split(ZH[i][0]).join(ZH[i][1]);
  } else if (lang === '英文') {
    for (var j = 0; j < EN.length; j++) t = t.replace(new RegExp('\\b' + EN[j][0] + '\\b', 'g'), EN[j][1]);
  }
  return t;
}
function translate(t, f, d) {
  if (f === d) return t;
  var m = /^〔([^〕]*)〕/.exec(t);
  if (m) return reword(t.substring(m[0].length), d);
  if (d === '英文' || d === '简体中文') return reword(t, d);
  return '〔' + d + '〕' + t;
}
function go() {
  var w = document.getElementById('AjaxWaitImage');
  var out = document.getElementById('TranslationOutput');
  var t = document.getElementById('InputText').innerText;
  var f = from, d = to;
  var li = document.createElement('li');
  li.textContent = f + '>' + d;
  document.getElementById('history').appendChild(li);
  w.style.visibility = 'visible';
  if (NEVER) return;
  setTimeout(function () {
    out.innerText = translate(t, f, d);
    w.style.visibility = 'hidden';
  }, BUSY);
}
)JS";

// The %4 slot sits just after href so the selected language's anchor gets class "sel" in the
// served HTML. The anchor then looks chosen before any click, matching the script's initial from
// and to values.
QString anchors(const QString& marker, const QString& list, const QString& selected) {
  QString out;
  // Both lists offer the same names in this order, and only the marker and the list name passed to
  // pick() differ.
  for (const QString& name : translatorLanguages()) {
    out += QStringLiteral(
               "<a href=\"#\"%4 ondragstart=\"return LS_%1(this)\" onclick=\"return pick('%2', "
               "this)\">%3</a> ")
               .arg(marker, list, name,
                    name == selected ? QStringLiteral(" class=\"sel\"") : QString());
  }
  return out;
}

}  // namespace

QStringList translatorLanguages() {
  // Built once on first call. The first two entries are the defaults that the page marks selected
  // and that the script's reword() knows.
  static const QStringList names = {
      QStringLiteral("英文"),         QStringLiteral("简体中文"),
      QStringLiteral("阿拉伯语"),     QStringLiteral("爱沙尼亚语"),
      QStringLiteral("保加利亚语"),   QStringLiteral("波兰语"),
      QStringLiteral("朝鲜语"),       QStringLiteral("丹麦语"),
      QStringLiteral("德语"),         QStringLiteral("俄语"),
      QStringLiteral("法语"),         QStringLiteral("繁体中文"),
      QStringLiteral("芬兰语"),       QStringLiteral("海地克里奥尔语"),
      QStringLiteral("荷兰语"),       QStringLiteral("加泰隆语"),
      QStringLiteral("越南语"),       QStringLiteral("捷克语"),
      QStringLiteral("拉脱维亚语"),   QStringLiteral("立陶宛语"),
      QStringLiteral("罗马尼亚"),     QStringLiteral("挪威语"),
      QStringLiteral("葡萄牙语"),     QStringLiteral("日语"),
      QStringLiteral("瑞典语"),       QStringLiteral("斯洛伐克语"),
      QStringLiteral("斯洛文尼亚语"), QStringLiteral("泰语"),
      QStringLiteral("土耳其语"),     QStringLiteral("乌克兰语"),
      QStringLiteral("西班牙语"),     QStringLiteral("希伯来语"),
      QStringLiteral("希腊语"),       QStringLiteral("匈牙利语"),
      QStringLiteral("意大利语"),     QStringLiteral("印地语"),
      QStringLiteral("印度尼西亚语"),
  };
  return names;
}

QString translatorPageHtml(const TranslatorOptions& options) {
  const QString busyImage = QStringLiteral(
      "data:image/svg+xml;utf8,%3Csvg xmlns='http://www.w3.org/2000/svg' width='16' height='16'%3E"
      "%3Ccircle cx='8' cy='8' r='6' fill='none' stroke='%2336c' stroke-width='3'/%3E%3C/svg%3E");
  // The four-argument arg() substitutes in one pass, so the %3C and %23 escapes in the image URL,
  // and anything in the script, are never taken for placeholders. The script is filled first with
  // chained arg() calls, which is safe only while it holds no other %n.
  return QStringLiteral(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>在线翻译</title><style>"
             "body{font-family:sans-serif;font-size:13px} a{margin-right:4px;color:#036}"
             " a.sel{background:#036;color:#fff} .box{border:1px solid #999;min-height:60px;"
             "padding:4px;margin:4px 0;white-space:pre-wrap}</style></head><body>"
             "<div>源语言：%1</div><div>目标语言：%2</div>"
             "<div id=\"InputText\" class=\"box\" contenteditable=\"true\"></div>"
             "<button id=\"TranslateButton\" onclick=\"go()\">翻译</button> "
             "<img id=\"AjaxWaitImage\" src=\"%3\" alt=\"\" style=\"visibility:hidden\">"
             "<div id=\"TranslationOutput\" class=\"box\"></div>"
             "<ol id=\"history\" style=\"display:none\"></ol><script>%4</script></body></html>")
      .arg(anchors(QStringLiteral("FromDDL"), QStringLiteral("from"), QStringLiteral("英文")),
           anchors(QStringLiteral("ToDDL"), QStringLiteral("to"), QStringLiteral("简体中文")),
           busyImage,
           QString::fromUtf8(kScript)
               .arg(options.busyMs)
               .arg(options.never ? QStringLiteral("true") : QStringLiteral("false")));
}

// The page is rendered once here into a fixed Response, so options changed after registration have
// no effect.
void registerTranslatorPage(SiteServer& server, const QString& host, const QString& path,
                            const TranslatorOptions& options) {
  server.route(host, path, Response::html(translatorPageHtml(options)));
  // Only a page at the root gets the "/never" sibling. It keeps busyMs and sets only never, so its
  // busy image stays visible for good.
  if (path == QLatin1String("/")) {
    TranslatorOptions never = options;
    never.never = true;
    server.route(host, QStringLiteral("/never"), Response::html(translatorPageHtml(never)));
  }
}

}  // namespace testsites
