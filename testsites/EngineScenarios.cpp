#include "testsites/EngineScenarios.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/FileSave.h"

namespace testsites {

namespace {

EngineScenario::Block blockFrom(const QString& text) {
  if (text == QLatin1String("once")) return EngineScenario::Block::Once;
  if (text == QLatin1String("always")) return EngineScenario::Block::Always;
  return EngineScenario::Block::None;
}

QString blockName(EngineScenario::Block b) {
  switch (b) {
    case EngineScenario::Block::Once:
      return QStringLiteral("once");
    case EngineScenario::Block::Always:
      return QStringLiteral("always");
    case EngineScenario::Block::None:
      break;
  }
  return QStringLiteral("none");
}

}  // namespace

QString EngineScenario::resultAt(int position) const {
  const auto it = placed.constFind(position);
  if (it != placed.constEnd()) return *it;
  if (position >= 1 && position <= results.size()) return results[position - 1];
  return QStringLiteral("http://result-%1.example.net/page.html").arg(position);
}

QList<EngineScenario> engineTestScenarios() {
  QList<EngineScenario> all;
  auto add = [&](const QString& keyword, int pages, QMap<int, QString> placed) -> EngineScenario& {
    EngineScenario s;
    s.keyword = keyword;
    s.pages = pages;
    s.placed = std::move(placed);
    all.append(s);
    return all.last();
  };
  // The target stands on page 3 of every engine.
  add(QStringLiteral("seo优化"), 10, {{23, QStringLiteral("http://www.target-a.example.com/")}});
  // Page 7 of 10 (a keyword stored on page 5 has moved down).
  add(QStringLiteral("排名变化"), 10,
      {{65, QStringLiteral("http://target-b.example.com/shop/item.html")}});
  // A list of 8 pages, the target on page 2.
  add(QStringLiteral("短列表"), 8, {{15, QStringLiteral("http://www.target-c.example.com/")}});
  // Results and the engine's footer added by a script after 800 ms.
  add(QStringLiteral("延迟结果"), 3, {{4, QStringLiteral("http://www.target-d.example.com/")}})
      .scriptDelayMs = 800;
  // The server answers after 1.5 s.
  add(QStringLiteral("慢速应答"), 3, {{12, QStringLiteral("http://target-e.example.com/")}})
      .answerDelayMs = 1500;
  // The target only as an https link.
  add(QStringLiteral("安全链接"), 2, {{6, QStringLiteral("https://www.target-f.example.com/")}});
  // Two pages, no target: the last page has no next-page link.
  add(QStringLiteral("无目标"), 2, {});
  // Two targets on page 1: two keywords ask the same results address in a row.
  add(QStringLiteral("同一地址"), 5,
      {{2, QStringLiteral("http://www.target-g.example.com/")},
       {7, QStringLiteral("http://www.target-h.example.com/")}});
  // Google's block page on the first request, then the results.
  auto& once =
      add(QStringLiteral("封锁一次"), 3, {{3, QStringLiteral("http://www.target-i.example.com/")}});
  once.block = EngineScenario::Block::Once;
  once.engines = {QStringLiteral("google")};
  // Google's block page on every request.
  auto& always =
      add(QStringLiteral("一直封锁"), 3, {{3, QStringLiteral("http://www.target-i.example.com/")}});
  always.block = EngineScenario::Block::Always;
  always.engines = {QStringLiteral("google")};
  // A result list that never ends: every page has a next page.
  add(QStringLiteral("无尽列表"), 1000, {});
  // Quotes, percent signs and apostrophes in the keyword; the target on page 2.
  add(QStringLiteral("他说\"好\" 100%'s"), 4,
      {{11, QStringLiteral("http://www.target-j.example.com/")}});
  // Characters an address gives a meaning of its own: sent as they are, "C++ 培训" would reach the
  // engine as "C   培训", "A&B 对比" as "A", and "C#教程" would lose its page number.
  add(QStringLiteral("C++ 培训"), 10,
      {{14, QStringLiteral("http://www.target-plus.example.com/")}});
  add(QStringLiteral("A&B 对比"), 10, {{25, QStringLiteral("http://www.target-amp.example.com/")}});
  add(QStringLiteral("C#教程"), 10, {{23, QStringLiteral("http://www.target-hash.example.com/")}});
  add(QStringLiteral("50%折扣 a=b/c?"), 10,
      {{12, QStringLiteral("http://www.target-pct.example.com/")}});
  // Upper-case and slash-less links of the target on pages 1 and 2; the exact link on page 3.
  add(QStringLiteral("大小写链接"), 5,
      {{3, QStringLiteral("HTTP://WWW.TARGET-CASE.EXAMPLE.COM/")},
       {13, QStringLiteral("http://target-case.example.com")},
       {24, QStringLiteral("http://www.target-case.example.com/")}});
  // Sponsored entries before the results on every page; the target on page 2.
  add(QStringLiteral("广告在前"), 5, {{16, QStringLiteral("http://www.target-ad.example.com/")}})
      .sponsored = {QStringLiteral("http://ad-one.example.org/"),
                    QStringLiteral("http://ad-two.example.org/")};
  // Pages real engines show instead of results: each keyword's target stands on page 3.
  for (const QString& shown :
       {QStringLiteral("verification"), QStringLiteral("consent"), QStringLiteral("error503"),
        QStringLiteral("home"), QStringLiteral("late-entries")})
    add(QStringLiteral("页面-") + shown, 5,
        {{23, QStringLiteral("http://www.target-k.example.com/")}})
        .shown = shown;
  // Shapes of results pages: each keyword's target stands on page 3 (position 23).
  for (const QString& shown :
       {QStringLiteral("current-markup"), QStringLiteral("renamed"), QStringLiteral("unrecognised"),
        QStringLiteral("unrecognised-nopager"), QStringLiteral("pager-first"),
        QStringLiteral("english"), QStringLiteral("hanging-image"),
        QStringLiteral("verification-en"), QStringLiteral("verification-de"),
        QStringLiteral("soft-block")})
    add(QStringLiteral("形态-") + shown, 5,
        {{23, QStringLiteral("http://www.target-k.example.com/")}})
        .shown = shown;
  // The English interface, the target on page 4 of 6.
  add(QStringLiteral("形态-english-4"), 6,
      {{33, QStringLiteral("http://www.target-k.example.com/")}})
      .shown = QStringLiteral("english");
  // No results at all, while the side column's card links to the target.
  add(QStringLiteral("侧栏卡片"), 0, {}).sideCard =
      QStringLiteral("http://www.target-k.example.com/");
  // Results without the target; the side column's card links to it.
  add(QStringLiteral("侧栏卡片-结果"), 2, {}).sideCard =
      QStringLiteral("http://www.target-k.example.com/");
  // An ad, styled as an entry, links to the target on every page; its organic entry is on page 3.
  add(QStringLiteral("广告链接目标"), 5, {{23, QStringLiteral("http://www.target-k.example.com/")}})
      .sponsored = {QStringLiteral("http://www.target-k.example.com/landing")};
  // The engine check's known query (browser/EngineCheck.h): an ordinary list.
  add(QStringLiteral("天气"), 5, {});
  // Result links through the engine's redirect address; the target on page 3.
  add(QStringLiteral("跳转链接"), 5, {{23, QStringLiteral("http://www.target-l.example.com/")}})
      .redirectLinks = true;
  // A keyword that holds its own target's address: the search box echoes it, the list is empty.
  add(QStringLiteral("http://www.target-m.example.com/ 评测"), 0, {});
  // A one-page list (no page "2"), the target on page 1.
  add(QStringLiteral("一页列表"), 1, {{4, QStringLiteral("http://www.target-n.example.com/")}});
  return all;
}

QList<EngineScenario> scenariosFromJson(const QByteArray& bytes, QString* error) {
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
    if (error) *error = parseError.errorString();
    return {};
  }
  QList<EngineScenario> out;
  for (const QJsonValue& v : doc.object().value(QLatin1String("scenarios")).toArray()) {
    const QJsonObject o = v.toObject();
    EngineScenario s;
    s.keyword = o.value(QLatin1String("keyword")).toString();
    for (const QJsonValue& e : o.value(QLatin1String("engines")).toArray())
      s.engines << e.toString();
    s.pages = o.value(QLatin1String("pages")).toInt(10);
    for (const QJsonValue& r : o.value(QLatin1String("results")).toArray())
      s.results << r.toString();
    const QJsonObject placed = o.value(QLatin1String("placed")).toObject();
    for (auto it = placed.begin(); it != placed.end(); ++it) {
      bool ok = false;
      const int position = it.key().toInt(&ok);
      if (ok && position > 0) s.placed.insert(position, it.value().toString());
    }
    s.scriptDelayMs = o.value(QLatin1String("scriptDelayMs")).toInt();
    s.answerDelayMs = o.value(QLatin1String("answerDelayMs")).toInt();
    s.block = blockFrom(o.value(QLatin1String("block")).toString());
    s.newWindow = o.value(QLatin1String("newWindow")).toBool();
    for (const QJsonValue& a : o.value(QLatin1String("sponsored")).toArray())
      s.sponsored << a.toString();
    s.shown = o.value(QLatin1String("shown")).toString(QStringLiteral("results"));
    s.redirectLinks = o.value(QLatin1String("redirectLinks")).toBool();
    s.sideCard = o.value(QLatin1String("sideCard")).toString();
    if (!s.keyword.isEmpty()) out.append(s);
  }
  return out;
}

QByteArray scenariosToJson(const QList<EngineScenario>& scenarios) {
  QJsonArray list;
  for (const auto& s : scenarios) {
    QJsonObject o;
    o.insert(QLatin1String("keyword"), s.keyword);
    if (!s.engines.isEmpty())
      o.insert(QLatin1String("engines"), QJsonArray::fromStringList(s.engines));
    o.insert(QLatin1String("pages"), s.pages);
    if (!s.results.isEmpty())
      o.insert(QLatin1String("results"), QJsonArray::fromStringList(s.results));
    QJsonObject placed;
    for (auto it = s.placed.begin(); it != s.placed.end(); ++it)
      placed.insert(QString::number(it.key()), it.value());
    o.insert(QLatin1String("placed"), placed);
    if (s.scriptDelayMs > 0) o.insert(QLatin1String("scriptDelayMs"), s.scriptDelayMs);
    if (s.answerDelayMs > 0) o.insert(QLatin1String("answerDelayMs"), s.answerDelayMs);
    if (s.newWindow) o.insert(QLatin1String("newWindow"), true);
    if (!s.sponsored.isEmpty())
      o.insert(QLatin1String("sponsored"), QJsonArray::fromStringList(s.sponsored));
    if (s.block != EngineScenario::Block::None)
      o.insert(QLatin1String("block"), blockName(s.block));
    if (s.shown != QLatin1String("results")) o.insert(QLatin1String("shown"), s.shown);
    if (s.redirectLinks) o.insert(QLatin1String("redirectLinks"), true);
    if (!s.sideCard.isEmpty()) o.insert(QLatin1String("sideCard"), s.sideCard);
    list.append(o);
  }
  QJsonObject root;
  root.insert(QLatin1String("about"),
              QStringLiteral(
                  "Simulated engines: keyword -> results, ten a page. \"placed\" maps a "
                  "rank position (page = (position-1)/10+1) to an address; change or "
                  "remove it to move or drop a target. \"shown\": results, verification, consent, "
                  "error503, home, late-entries, current-markup, renamed, unrecognised, "
                  "unrecognised-nopager, pager-first, english, hanging-image, verification-en, "
                  "verification-de, soft-block or mobile-unrecognised (the mobile pages only); "
                  "\"sideCard\": an address linked from the side "
                  "column. Read again on every request."));
  root.insert(QLatin1String("scenarios"), list);
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool saveScenarioFile(const QString& path, const QList<EngineScenario>& scenarios, QString* error) {
  return common::filesave::saveWholeFile(path, scenariosToJson(scenarios), error);
}

QList<EngineScenario> demoEngineScenarios(quint16 port) {
  QList<EngineScenario> all;
  auto add = [&](const QString& keyword, int pages, QMap<int, QString> placed) {
    EngineScenario s;
    s.keyword = keyword;
    s.pages = pages;
    s.placed = std::move(placed);
    all.append(s);
  };
  // With a port, the targets are sites the same server serves, so a clicked result shows a page.
  auto site = [port](const QString& name, bool www, const QString& path) {
    if (port == 0)
      return QStringLiteral("http://%1%2.example.com%3")
          .arg(www ? QStringLiteral("www.") : QString(), name, path);
    return QStringLiteral("http://%1%2.site.localhost:%3%4")
        .arg(www ? QStringLiteral("www.") : QString(), name)
        .arg(port)
        .arg(path);
  };
  add(QStringLiteral("网站优化"), 12,
      {{25, site(QStringLiteral("demo-shop"), true, QStringLiteral("/"))}});
  add(QStringLiteral("关键词排名"), 10,
      {{8, site(QStringLiteral("demo-shop"), true, QStringLiteral("/news/"))}});
  add(QStringLiteral("SEO服务"), 10,
      {{44, site(QStringLiteral("promoter-site"), true, QStringLiteral("/"))}});
  add(QStringLiteral("推广外包"), 10,
      {{13, site(QStringLiteral("promoter-site"), false, QStringLiteral("/service/"))}});
  add(QStringLiteral("新品上市"), 6,
      {{31, site(QStringLiteral("demo-shop"), true, QStringLiteral("/new/"))}});
  // A keyword with "+" and a space: ranked on page 2 only when it reaches the engine encoded.
  add(QStringLiteral("C++ 培训"), 10,
      {{14, site(QStringLiteral("demo-shop"), true, QStringLiteral("/cpp/"))}});
  // The engine check's known query (seo-client --check-engines).
  add(QStringLiteral("天气"), 5, {});
  // One keyword per engine behind its verification page, cleared by the page's button.
  for (const char* engine : {"google", "baidu", "sogou"}) {
    add(QStringLiteral("验证演示-") + QLatin1String(engine), 10,
        {{12, site(QStringLiteral("demo-shop"), true, QStringLiteral("/"))}});
    all.last().engines = {QLatin1String(engine)};
    all.last().shown = QStringLiteral("verification");
  }
  return all;
}

}  // namespace testsites
