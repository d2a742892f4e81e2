#include "browser/EntryMatch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "browser/Browser.h"
#include "web/TargetMatch.h"

namespace browser {

namespace {

constexpr auto kEntryShowsJs = R"JS(function (e, match, display) {
  var names = function (v) {
    v = String(v || '');
    for (var i = 0; i < match.length; i++) if (match[i] && v.indexOf(match[i]) >= 0) return true;
    return false;
  };
  var shown = function (t) {
    t = String(t || '').trim().split(/[\s\u203a]/)[0].replace(/^https?:\/\//i, '');
    return t !== '' && names('http://' + t);
  };
  var links = e.querySelectorAll('a[href]');
  for (var k = 0; k < links.length; k++) if (names(links[k].href)) return true;
  if (display) {
    var ds = e.querySelectorAll(display);
    for (var k = 0; k < ds.length; k++) if (shown(ds[k].innerText)) return true;
  }
  for (var k = 0; k < e.attributes.length; k++) {
    var a = e.attributes[k];
    if ((a.name === 'mu' || a.name.indexOf('data-') === 0) && names(a.value)) return true;
  }
  return false;
})JS";

// Match strings of a site; none for an empty one (they would be the bare schemes).
QJsonArray matchOf(const QString& site) {
  return QJsonArray::fromStringList(site.trimmed().isEmpty() ? QStringList()
                                                             : web::TargetMatchStrings(site));
}

QString json(const QJsonValue& v) {
  return QString::fromUtf8(v.isArray()
                               ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The selector of the entries and of their displayed address.
QJsonObject entryQuery(const web::EngineRow& row) {
  QJsonObject q;
  q.insert(QStringLiteral("entry"), row.entrySelector);
  q.insert(QStringLiteral("display"), row.entryDisplay);
  return q;
}

}  // namespace

QString entryShowsJs() {
  return QLatin1String(kEntryShowsJs);
}

std::optional<QList<bool>> sitesShown(Browser& browser, const web::EngineRow& row,
                                      const QStringList& sites, StopFlag& stop) {
  if (row.entrySelector.isEmpty()) return std::nullopt;
  QJsonObject q = entryQuery(row);
  QJsonArray matches;
  for (const QString& site : sites) matches.append(matchOf(site));
  q.insert(QStringLiteral("sites"), matches);
  const QString js = QStringLiteral(R"JS((function (q, shows) {
  var entries = document.querySelectorAll(q.entry), out = [];
  for (var s = 0; s < q.sites.length; s++) {
    var hit = false;
    for (var i = 0; i < entries.length && !hit; i++) hit = shows(entries[i], q.sites[s], q.display);
    out.push(hit);
  }
  return out;
})(%1, %2))JS")
                         .arg(json(q), entryShowsJs());
  const auto v = browser.evaluate(js, stop);
  if (!v || v->typeId() != QMetaType::QVariantList) return std::nullopt;
  const QVariantList list = v->toList();
  if (list.size() != sites.size()) return std::nullopt;
  QList<bool> out;
  for (const QVariant& b : list) out << b.toBool();
  return out;
}

std::optional<int> markTargetEntries(Browser& browser, const web::EngineRow& row,
                                     const QString& target, StopFlag& stop) {
  if (row.entrySelector.isEmpty()) return std::nullopt;
  QJsonObject q = entryQuery(row);
  q.insert(QStringLiteral("match"), matchOf(target));
  const QString js = QStringLiteral(R"JS((function (q, shows) {
  var entries = document.querySelectorAll(q.entry), n = 0;
  for (var i = 0; i < entries.length; i++) {
    if (!shows(entries[i], q.match, q.display)) continue;
    entries[i].setAttribute('data-seo-target', '1');
    entries[i].style.setProperty('outline', '3px solid #d62728', 'important');
    entries[i].style.setProperty('background-color', '#fff3b0', 'important');
    n++;
  }
  return n;
})(%1, %2))JS")
                         .arg(json(q), entryShowsJs());
  const auto v = browser.evaluate(js, stop);
  if (!v || !v->isValid()) return std::nullopt;
  return v->toInt();
}

std::optional<PageText> pageText(Browser& browser, qint64 maxChars, StopFlag& stop) {
  const QString js = QStringLiteral(R"JS((function (max) {
  var d = document.documentElement, h = d ? String(d.outerHTML) : '';
  return [String(location.href), h.length, h.length > max ? h.substring(0, max) : h];
})(%1))JS")
                         .arg(maxChars);
  const auto v = browser.evaluate(js, stop);
  if (!v || v->typeId() != QMetaType::QVariantList) return std::nullopt;
  const QVariantList r = v->toList();
  if (r.size() != 3) return std::nullopt;
  return PageText{r.at(2).toString(), r.at(1).toLongLong(), r.at(0).toString()};
}

}  // namespace browser
