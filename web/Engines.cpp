#include "web/Engines.h"

#include <QUrl>

namespace web {

namespace {

QList<EngineRow> makeTable() {
  QList<EngineRow> table;
  EngineRow google;
  google.engine = Engine::Google;
  google.id = QStringLiteral("google");
  google.displayName = QStringLiteral("谷歌");
  google.hostMarker = QStringLiteral(".google.");
  google.addressKeys = {QStringLiteral("google_url"), QStringLiteral("google_fr_url")};
  google.resultsPath = QStringLiteral("/search");
  google.queryKey = QStringLiteral("q");
  google.pagingKey = QStringLiteral("&start=");
  google.formInput = QStringLiteral("q");
  google.formId = QStringLiteral("f");
  google.entryPatterns = {
      {QStringLiteral("google-g"), QStringLiteral("#rso div.g, #search div.g")},
      // Today's markup: no class on the entries, a link around an h3 in #rso.
      {QStringLiteral("google-rso"), QStringLiteral("#rso"), true},
      {QStringLiteral("structure"), QStringLiteral("#search, #center_col"), true}};
  google.entryDisplay = QStringLiteral("cite");
  google.sideColumn = QStringLiteral("#rhs, [role=complementary]");
  google.adBlocks = QStringLiteral("#tads, #tadsb, #bottomads, [data-text-ad]");
  google.pagerSelector = QStringLiteral("#navcnt, #botstuff [role=navigation], #foot, #page");
  google.nextSelector = QStringLiteral("#pnnext");
  google.noResults = {
      QStringLiteral("找不到和您查询的"), QStringLiteral("did not match any documents"),
      QStringLiteral("ne correspond à aucun document"), QStringLiteral("找不到和您的查詢")};
  google.verificationPaths = {QStringLiteral("/sorry/")};
  google.verificationHosts = {QStringLiteral("consent.google.")};
  google.verificationTexts = {QStringLiteral("unusual traffic"), QStringLiteral("异常流量"),
                              QStringLiteral("異常流量"), QStringLiteral("trafic exceptionnel")};
  google.verificationHtml = {blockMarker(), QStringLiteral("/httpservice/retry/enablejs"),
                             QStringLiteral("recaptcha")};
  google.mobile = {
      QStringLiteral("/search"),
      QStringLiteral("q"),
      {{QStringLiteral("google-mobile"), QStringLiteral("#rso .MjjYud, #rso div.g")},
       {QStringLiteral("structure"), QStringLiteral("#rso, #main"), true}},
      QStringLiteral("cite, .qzEoUe"),
      QStringLiteral("#botstuff [role=navigation], #foot, #page"),
      QStringLiteral("#pnnext, a[aria-label='更多结果'], a[aria-label='More results']")};
  table << google;

  EngineRow baidu;
  baidu.engine = Engine::Baidu;
  baidu.id = QStringLiteral("baidu");
  baidu.displayName = QStringLiteral("百度");
  baidu.hostMarker = QStringLiteral(".baidu.");
  baidu.addressKeys = {QStringLiteral("baidu_url")};
  baidu.resultsPath = QStringLiteral("/s");
  baidu.queryKey = QStringLiteral("wd");
  baidu.pagingKey = QStringLiteral("&pn=");
  baidu.addressTail = QStringLiteral("&usm=2");
  baidu.formInput = QStringLiteral("wd");
  baidu.formId = QStringLiteral("f");
  baidu.clickByMouseDown = true;
  baidu.entryPatterns = {
      {QStringLiteral("baidu-c-container"),
       QStringLiteral("#content_left .result.c-container, #content_left .result-op.c-container, "
                      "#content_left .c-container")},
      {QStringLiteral("baidu-result"), QStringLiteral("#content_left .result")},
      {QStringLiteral("structure"), QStringLiteral("#content_left, #container"), true}};
  baidu.entryDisplay = QStringLiteral(".c-showurl, cite");
  baidu.sideColumn = QStringLiteral("#content_right, [role=complementary]");
  baidu.adBlocks = QStringLiteral("[data-tuiguang]");
  baidu.pagerSelector = QStringLiteral("#page");
  baidu.nextSelector = QStringLiteral("#page a.n");
  baidu.noResults = {QStringLiteral("抱歉，未找到相关结果"), QStringLiteral("抱歉没有找到与"),
                     QStringLiteral("很抱歉，没有找到与"), QStringLiteral("找不到和您查询的")};
  baidu.verificationPaths = {QStringLiteral("/static/captcha"), QStringLiteral("wappass")};
  baidu.verificationHosts = {QStringLiteral("wappass.baidu.")};
  baidu.verificationTexts = {QStringLiteral("百度安全验证"),
                             QStringLiteral("请完成下方验证后继续操作")};
  baidu.verificationHtml = {QStringLiteral("wappass.baidu."), QStringLiteral("/static/captcha")};
  baidu.mobile = {QStringLiteral("/s"),
                  QStringLiteral("word"),
                  {{QStringLiteral("baidu-mobile"), QStringLiteral("#results .c-result")},
                   {QStringLiteral("structure"), QStringLiteral("#results, #page-bd"), true}},
                  QStringLiteral(".c-showurl, .c-color-source, cite"),
                  QStringLiteral("#page-controller, .new-pagenav"),
                  QStringLiteral("a.new-nextpage-only, a.new-nextpage")};
  table << baidu;

  EngineRow sogou;
  sogou.engine = Engine::Sogou;
  sogou.id = QStringLiteral("sogou");
  sogou.displayName = QStringLiteral("搜狗");
  sogou.hostMarker = QStringLiteral(".sogou.");
  sogou.addressKeys = {QStringLiteral("sogou_url")};
  sogou.resultsPath = QStringLiteral("/web");
  sogou.queryKey = QStringLiteral("query");
  sogou.pagingKey = QStringLiteral("&page=");
  sogou.pagesByNumber = true;
  sogou.formInput = QStringLiteral("query");
  sogou.formId = QStringLiteral("sf");
  sogou.entryPatterns = {
      {QStringLiteral("sogou-vrwrap"), QStringLiteral(".results .vrwrap, .results .rb")},
      {QStringLiteral("structure"), QStringLiteral(".results, #main"), true}};
  sogou.entryDisplay = QStringLiteral("cite");
  sogou.sideColumn = QStringLiteral("#right, [role=complementary]");
  sogou.adBlocks = QStringLiteral("#promotion_adv_container, .sponsored");
  sogou.pagerSelector = QStringLiteral("#pagebar_container, #page");
  sogou.nextSelector = QStringLiteral("#sogou_next");
  sogou.noResults = {QStringLiteral("抱歉，没有找到与"), QStringLiteral("找不到和您查询的")};
  sogou.verificationPaths = {QStringLiteral("/antispider")};
  sogou.verificationTexts = {QStringLiteral("验证码"), QStringLiteral("antispider")};
  sogou.verificationHtml = {QStringLiteral("/antispider")};
  sogou.mobile = {QStringLiteral("/web/searchList.jsp"),
                  QStringLiteral("keyword"),
                  {{QStringLiteral("sogou-mobile"), QStringLiteral("#mainBody .vrResult")},
                   {QStringLiteral("structure"), QStringLiteral("#mainBody, .results"), true}},
                  QStringLiteral(".citeurl, cite"),
                  QStringLiteral("#pagebar_container, .pagebar"),
                  QStringLiteral("#ajax_next_page, #sogou_next")};
  table << sogou;
  return table;
}

}  // namespace

const QList<EngineRow>& engineTable() {
  static const QList<EngineRow> table = makeTable();
  return table;
}

const EngineRow& rowOf(Engine engine) {
  static const EngineRow none;
  for (const EngineRow& s : engineTable())
    if (s.engine == engine) return s;
  return none;
}

const EngineRow& rowOfAddress(const QString& baseAddress) {
  return rowOf(EngineOf(baseAddress));
}

const EngineRow& rowOfName(const QString& displayName) {
  for (const EngineRow& s : engineTable())
    if (s.displayName == displayName) return s;
  return rowOf(Engine::Unknown);
}

const QStringList& nextPageCaptions() {
  static const QStringList captions{
      QStringLiteral("下一页"),    QStringLiteral("下一頁"),        QStringLiteral("next"),
      QStringLiteral("next page"), QStringLiteral("suivant"),       QStringLiteral("page suivante"),
      QStringLiteral("weiter"),    QStringLiteral("nächste seite"), QStringLiteral("nächste")};
  return captions;
}

const QStringList& previousPageCaptions() {
  static const QStringList captions{
      QStringLiteral("上一页"),         QStringLiteral("上一頁"), QStringLiteral("previous"),
      QStringLiteral("previous page"),  QStringLiteral("prev"),   QStringLiteral("précédent"),
      QStringLiteral("précédente"),     QStringLiteral("zurück"), QStringLiteral("vorherige"),
      QStringLiteral("vorherige seite")};
  return captions;
}

const QStringList& adLabels() {
  static const QStringList labels{
      QStringLiteral("广告"),    QStringLiteral("廣告"),    QStringLiteral("推广"),
      QStringLiteral("赞助商"),  QStringLiteral("赞助"),    QStringLiteral("贊助商"),
      QStringLiteral("Ad"),      QStringLiteral("Ads"),     QStringLiteral("Sponsored"),
      QStringLiteral("Anzeige"), QStringLiteral("Annonce"), QStringLiteral("Sponsorisé")};
  return labels;
}

QString captchaSelector() {
  return QStringLiteral(
      "iframe[src*='captcha' i], iframe[title*='captcha' i], .g-recaptcha, "
      "form[action*='captcha' i], img[src*='captcha' i], img[src*='seccode' i], "
      "input[name*='captcha' i], [id*='captcha' i], [class*='captcha' i], [class*='vcode' i]");
}

QString challengeScriptSelector() {
  return QStringLiteral("script[src*='challenge' i], script[src*='captcha' i]");
}

QStringList patternNames(const EngineRow& row) {
  QStringList names;
  for (const EntryPattern& p : row.entryPatterns) names << p.name;
  return names;
}

EngineRow mobileRowOf(const EngineRow& row) {
  EngineRow m = row;
  if (row.mobile.resultsPath.isEmpty()) return m;  // no engine: nothing to swap
  m.resultsPath = row.mobile.resultsPath;
  m.queryKey = row.mobile.queryKey;
  m.entryPatterns = row.mobile.entryPatterns;
  m.entryDisplay = row.mobile.entryDisplay;
  m.pagerSelector = row.mobile.pagerSelector;
  m.nextSelector = row.mobile.nextSelector;
  return m;
}

QString blockMarker() {
  return QStringLiteral("/sorry/image");
}

QString encodeKeyword(const QString& keyword) {
  return QString::fromLatin1(QUrl::toPercentEncoding(keyword));
}

int pageValue(const EngineRow& row, int page) {
  return row.pagesByNumber ? page : (page - 1) * 10;
}

QString resultsPathOf(const EngineRow& row, const QString& keyword, int page) {
  if (row.engine == Engine::Unknown) return {};
  // Typed into the engine's own form, "C++ 培训" reaches it as "C%2B%2B%20%E5%9F%B9%E8%AE%AD";
  // inserted as it is, the engine would read "C   培训", and "A&B" or "C#" would lose their tail.
  return row.resultsPath + QLatin1Char('?') + row.queryKey + QLatin1Char('=') +
         encodeKeyword(keyword) + row.pagingKey + QString::number(pageValue(row, page)) +
         row.addressTail;
}

QString resultsAddress(const QString& base, const QString& keyword, int page) {
  const QString path = resultsPathOf(rowOfAddress(base), keyword, page);
  return path.isEmpty() ? QString() : QString(base + path);
}

QString mobileResultsAddress(const QString& base, const QString& keyword, int page) {
  const QString path = resultsPathOf(mobileRowOf(rowOfAddress(base)), keyword, page);
  return path.isEmpty() ? QString() : QString(base + path);
}

namespace {
// Only the marker's first occurrence counts: at the very first character it gives no engine, even
// when the marker comes again later (".google.x.google.com").
bool markerAfterFirst(const QString& address, const QString& marker) {
  return address.indexOf(marker, 0, Qt::CaseSensitive) >= 1;
}
}  // namespace

Engine EngineOf(const QString& baseAddress) {
  for (const EngineRow& row : engineTable())
    if (markerAfterFirst(baseAddress, row.hostMarker)) return row.engine;
  return Engine::Unknown;
}

}  // namespace web
