/*
 * Builds the page-side JavaScript that decides which elements are an engine's organic entries and
 * whether an entry shows a site, and evaluates it in the shown page. entryQuery turns an engine
 * row into the JSON object q that both functions read. sitesShown and markTargetEntries add their
 * own keys to q, then splice q, the shows function and the organic function into one immediately
 * invoked wrapper. Each sends that wrapper to Browser::evaluate once. They answer nullopt when the
 * row has no entry patterns or the reply does not have the expected shape. pageText reads the
 * document's HTML the same way.
 */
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
  var links = Array.prototype.slice.call(e.querySelectorAll('a[href]'));
  if (e.matches('a[href]')) links.push(e);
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

// The organic entries of the page: the row's patterns in order, the first that yields an entry
// wins; ads (an ad block, an entry carrying an ad label) and the side column never count. An
// entry inside another counts once. {pattern: name, entries: [elements]}.
constexpr auto kOrganicEntriesJs = R"JS(function (q) {
  var all = function (sel, root) {
    if (!sel) return [];
    try { return Array.prototype.slice.call((root || document).querySelectorAll(sel)); }
    catch (x) { return []; }
  };
  var apart = all(q.side).concat(all(q.ads));
  var setApart = function (e) {
    for (var i = 0; i < apart.length; i++) if (apart[i] === e || apart[i].contains(e)) return true;
    return false;
  };
  var labelled = function (e) {
    var leaves = e.getElementsByTagName('*');
    for (var i = 0; i < leaves.length; i++) {
      if (leaves[i].children.length > 0) continue;
      var t = String(leaves[i].textContent || '').trim();
      if (t.length <= 12 && q.adLabels.indexOf(t) >= 0) return true;
    }
    return false;
  };
  var organic = function (list) {
    var out = [];
    for (var i = 0; i < list.length; i++) {
      var e = list[i], nested = false;
      if (setApart(e) || labelled(e) || !(e.matches('a[href]') || e.querySelector('a[href]')))
        continue;
      for (var k = 0; k < out.length && !nested; k++) nested = out[k].contains(e) || e.contains(out[k]);
      if (!nested) out.push(e);
    }
    return out;
  };
  var heads = 'h2, h3';
  // The blocks of the containers that each hold one heading with a link around, inside or
  // before it.
  var headed = function (containers) {
    var blocks = [];
    for (var c = 0; c < containers.length; c++) {
      var root = containers[c], hs = all(heads, root);
      for (var i = 0; i < hs.length; i++) {
        var h = hs[i], b = h;
        while (b.parentElement && b.parentElement !== root &&
               b.parentElement.querySelectorAll(heads).length === 1)
          b = b.parentElement;
        var link = h.closest('a[href]') || h.querySelector('a[href]');
        if (!link) {
          var ls = all('a[href]', b);
          for (var k = 0; k < ls.length && !link; k++)
            if (ls[k].compareDocumentPosition(h) & Node.DOCUMENT_POSITION_FOLLOWING) link = ls[k];
        }
        if (link && blocks.indexOf(b) < 0) blocks.push(b);
      }
    }
    return blocks;
  };
  for (var p = 0; p < q.patterns.length; p++) {
    var pat = q.patterns[p];
    var found = organic(pat.heading ? headed(all(pat.sel)) : all(pat.sel));
    if (found.length) return {pattern: pat.name, entries: found};
  }
  return {pattern: '', entries: []};
})JS";

// Match strings of a site; none for an empty one (they would be the bare schemes).
QJsonArray matchOf(const QString& site) {
  // With an empty array the page's names() never succeeds, so an empty site is placed 0 and marks
  // nothing.
  return QJsonArray::fromStringList(site.trimmed().isEmpty() ? QStringList()
                                                             : web::TargetMatchStrings(site));
}

// A value that is neither array nor object is written as an empty object, "{}".
QString json(const QJsonValue& v) {
  return QString::fromUtf8(v.isArray()
                               ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

}  // namespace

QString entryShowsJs() {
  return QLatin1String(kEntryShowsJs);
}

QString organicEntriesJs() {
  return QLatin1String(kOrganicEntriesJs);
}

// Patterns keep the row's order because the organic function returns the first one that yields any
// entry. Ad labels mark an entry when one of its leaf elements has trimmed text of at most 12
// characters equal to a label.
QJsonObject entryQuery(const web::EngineRow& row) {
  QJsonArray patterns;
  for (const web::EntryPattern& p : row.entryPatterns) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), p.name);
    o.insert(QStringLiteral("sel"), p.selector);
    // With heading set, the selector names containers. Each entry is the widest ancestor of an
    // h2/h3 that still holds only that heading, kept when a link wraps it, sits inside it or
    // precedes it.
    o.insert(QStringLiteral("heading"), p.byHeading);
    patterns.append(o);
  }
  QJsonObject q;
  q.insert(QStringLiteral("patterns"), patterns);
  q.insert(QStringLiteral("display"), row.entryDisplay);
  q.insert(QStringLiteral("side"), row.sideColumn);
  q.insert(QStringLiteral("ads"), row.adBlocks);
  q.insert(QStringLiteral("adLabels"), QJsonArray::fromStringList(web::adLabels()));
  return q;
}

// Every site is placed in one script call against the same list of organic entries. For example,
// sites [a, b] where only the third entry shows a give [3, 0].
std::optional<QList<int>> sitesShown(Browser& browser, const web::EngineRow& row,
                                     const QStringList& sites, StopFlag& stop) {
  // Without patterns the organic function could find nothing, so the page is treated as
  // unreadable.
  if (row.entryPatterns.isEmpty()) return std::nullopt;
  QJsonObject q = entryQuery(row);
  QJsonArray matches;
  for (const QString& site : sites) matches.append(matchOf(site));
  q.insert(QStringLiteral("sites"), matches);
  const QString js = QStringLiteral(R"JS((function (q, shows, organic) {
  var entries = organic(q).entries, out = [];
  for (var s = 0; s < q.sites.length; s++) {
    var place = 0;
    for (var i = 0; i < entries.length && !place; i++)
      if (shows(entries[i], q.sites[s], q.display)) place = i + 1;
    out.push(place);
  }
  return out;
})(%1, %2, %3))JS")
                         .arg(json(q), entryShowsJs(), organicEntriesJs());
  const auto v = browser.evaluate(js, stop);
  if (!v || v->typeId() != QMetaType::QVariantList) return std::nullopt;
  const QVariantList list = v->toList();
  // A reply of another length could not be paired with the sites by position.
  if (list.size() != sites.size()) return std::nullopt;
  QList<int> out;
  for (const QVariant& place : list) out << place.toInt();
  return out;
}

// Every matching entry is marked, not only the first. The outline and background are set as
// important inline styles so the page's own stylesheets cannot override them.
std::optional<int> markTargetEntries(Browser& browser, const web::EngineRow& row,
                                     const QString& target, StopFlag& stop) {
  if (row.entryPatterns.isEmpty()) return std::nullopt;
  QJsonObject q = entryQuery(row);
  q.insert(QStringLiteral("match"), matchOf(target));
  const QString js = QStringLiteral(R"JS((function (q, shows, organic) {
  var entries = organic(q).entries, n = 0;
  for (var i = 0; i < entries.length; i++) {
    if (!shows(entries[i], q.match, q.display)) continue;
    entries[i].setAttribute('data-seo-target', '1');
    entries[i].style.setProperty('outline', '3px solid #d62728', 'important');
    entries[i].style.setProperty('background-color', '#fff3b0', 'important');
    n++;
  }
  return n;
})(%1, %2, %3))JS")
                         .arg(json(q), entryShowsJs(), organicEntriesJs());
  const auto v = browser.evaluate(js, stop);
  // Only an invalid reply is refused; any other value is read with toInt.
  if (!v || !v->isValid()) return std::nullopt;
  return v->toInt();
}

// maxChars is written into the script as a number literal. The script returns [address, full
// length, HTML cut to max]. length stays the whole length, so the caller can tell a cut: a
// 250000-character document with maxChars 100000 gives 100000 characters of HTML and length
// 250000.
std::optional<PageText> pageText(Browser& browser, qint64 maxChars, StopFlag& stop) {
  const QString js = QStringLiteral(R"JS((function (max) {
  var d = document.documentElement, h = d ? String(d.outerHTML) : '';
  return [String(location.href), h.length, h.length > max ? h.substring(0, max) : h];
})(%1))JS")
                         .arg(maxChars);
  const auto v = browser.evaluate(js, stop);
  if (!v || v->typeId() != QMetaType::QVariantList) return std::nullopt;
  const QVariantList r = v->toList();
  // The array order differs from PageText's field order, so the fields are taken by index.
  if (r.size() != 3) return std::nullopt;
  return PageText{r.at(2).toString(), r.at(1).toLongLong(), r.at(0).toString()};
}

}  // namespace browser
