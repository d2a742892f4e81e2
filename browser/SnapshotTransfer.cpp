#include "browser/SnapshotTransfer.h"

#include <array>

namespace browser {

namespace {

// An element without attributes has empty name, href, title, content, ondragstart and id (they
// reflect attributes), except BASE, whose href then falls back to the document's address: those
// reads are skipped for it. HTML and BODY leave innerText and innerHTML empty: on them both are
// the whole page again (html() and bodyText() read it).
const char kSnapshotJs[] = R"JS((function (g, m) {
  var all = document.all || document.getElementsByTagName('*');
  var els = Array.prototype.slice.call(all);
  window.__seoSnap = { g: g, els: els };
  var root = document.documentElement, body = document.body, n = els.length, per = 0, k = 2;
  for (var b = 1; b < 1024; b <<= 1) if (m & b) per++;
  // Sized once: growing an array of a few hundred thousand strings costs more than filling it.
  var out = new Array(2 + n * per);
  out[0] = String(location.href);
  out[1] = String(n);
  for (var i = 0; i < n; i++) {
    var e = els[i], v, whole = e === root || e === body, a = e.hasAttributes();
    if (m & 1) out[k++] = e.tagName || '';
    if (m & 2) out[k++] = !a ? '' : typeof (v = e.name) === 'string' ? v : (e.getAttribute('name') || '');
    if (m & 4) out[k++] = typeof (v = e.value) === 'string' ? v : '';
    if (m & 8) out[k++] = !a && !(e instanceof HTMLBaseElement) ? '' : typeof (v = e.href) === 'string' ? v : '';
    if (m & 16) out[k++] = whole ? '' : typeof (v = e.innerText) === 'string' ? v : (e.textContent || '');
    if (m & 32) out[k++] = whole ? '' : typeof (v = e.innerHTML) === 'string' ? v : '';
    if (m & 64) out[k++] = !a ? '' : typeof (v = e.title) === 'string' ? v : (e.getAttribute('title') || '');
    if (m & 128) out[k++] = a ? (e.getAttribute('content') || '') : '';
    if (m & 256) out[k++] = a ? (e.getAttribute('ondragstart') || '') : '';
    if (m & 512) out[k++] = !a ? '' : typeof (v = e.id) === 'string' ? v : '';
  }
  return m & 1024 ? JSON.stringify(out) : out.join('\u0001');
})(%1, %2))JS";

// Element members in Field bit order.
constexpr std::array<QString Element::*, 10> kMembers = {
    &Element::tagName,     &Element::name,      &Element::value, &Element::href,
    &Element::innerText,   &Element::innerHTML, &Element::title, &Element::content,
    &Element::onDragStart, &Element::id};

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

}  // namespace

QString snapshotScript(quint64 generation, unsigned fields, SnapshotForm form) {
  const unsigned json = form == SnapshotForm::Json ? kAskJson : 0u;
  return QString::fromLatin1(kSnapshotJs).arg(generation).arg((fields & AllFields) | json);
}

bool readJsonStrings(QStringView json, const std::function<bool(QString&&)>& each) {
  const qsizetype n = json.size();
  const QChar* s = json.data();
  qsizetype i = 0;
  if (n < 2 || s[0] != u'[') return false;
  ++i;
  if (s[i] == u']') return i + 1 == n;
  for (;;) {
    if (i >= n || s[i] != u'"') return false;
    const qsizetype start = ++i;
    // Most strings hold no escape: they are copied in one piece.
    while (i < n && s[i] != u'"' && s[i] != u'\\') ++i;
    if (i >= n) return false;
    QString text;
    if (s[i] == u'"') {
      text = json.sliced(start, i - start).toString();
    } else {
      text.reserve(i - start + 16);
      text.append(s + start, i - start);
      while (i < n && s[i] != u'"') {
        if (s[i] != u'\\') {
          const qsizetype run = i;
          while (i < n && s[i] != u'"' && s[i] != u'\\') ++i;
          text.append(s + run, i - run);
          continue;
        }
        if (++i >= n) return false;
        switch (s[i].unicode()) {
          case u'"':
            text.append(u'"');
            break;
          case u'\\':
            text.append(u'\\');
            break;
          case u'/':
            text.append(u'/');
            break;
          case u'b':
            text.append(u'\b');
            break;
          case u'f':
            text.append(u'\f');
            break;
          case u'n':
            text.append(u'\n');
            break;
          case u'r':
            text.append(u'\r');
            break;
          case u't':
            text.append(u'\t');
            break;
          case u'u': {
            if (i + 4 >= n) return false;
            int code = 0;
            for (int k = 1; k <= 4; ++k) {
              const int d = hexDigit(s[i + k]);
              if (d < 0) return false;
              code = code * 16 + d;
            }
            text.append(QChar(char16_t(code)));
            i += 4;
            break;
          }
          default:
            return false;
        }
        ++i;
      }
      if (i >= n) return false;
    }
    ++i;  // the closing quote
    if (!each(std::move(text))) return false;
    if (i >= n) return false;
    if (s[i] == u']') return i + 1 == n;
    if (s[i] != u',') return false;
    ++i;
  }
}

namespace {

// The element count of a snapshot, checked before anything is reserved for it: each element
// needs at least `minChars` characters per field in this answer, and a count-only snapshot is
// capped.
qsizetype readCount(const QString& text, int perElement, qsizetype answerSize, int minChars) {
  bool number = false;
  const qsizetype count = text.toLongLong(&number);
  if (!number || count < 0 || count > kMaxSnapshotElements) return -1;
  if (perElement > 0 && count > answerSize / (qsizetype(minChars) * perElement)) return -1;
  return count;
}

std::optional<Snapshot> readSeparated(const QString& text, quint64 generation,
                                      const std::array<QString Element::*, 10>& members,
                                      int perElement) {
  const QChar* s = text.constData();
  const qsizetype n = text.size();
  qsizetype at = 0;
  // The next field, or false when the text holds no more.
  auto next = [&](QString& out) {
    if (at > n) return false;
    const qsizetype end = QStringView(text).indexOf(kSnapshotSeparator, at);
    const qsizetype stop = end < 0 ? n : end;
    if (stop > at) out = QString(s + at, stop - at);
    at = stop + 1;
    return true;
  };
  // A lone surrogate arrives as U+FFFD; so may one the page really holds. Either way only the
  // JSON form can tell.
  if (text.contains(kReplacementCharacter)) return std::nullopt;
  Snapshot snap;
  snap.generation = generation;
  QString url, countText;
  if (!next(url) || !next(countText)) return std::nullopt;
  snap.url = QUrl(url);
  const qsizetype count = readCount(countText, perElement, n, 1);
  if (count < 0) return std::nullopt;
  snap.elements.resize(count);
  for (qsizetype i = 0; i < count; ++i) {
    Element& e = snap.elements[i];
    e.index = int(i);
    for (int f = 0; f < perElement; ++f)
      if (!next(e.*members[f])) return std::nullopt;
  }
  // Every separator was one the page put between two fields.
  if (at != n + 1) return std::nullopt;
  return snap;
}

}  // namespace

bool isSeparatedAnswer(const QVariant& answer) {
  return answer.typeId() == QMetaType::QString && !answer.toString().startsWith(u'[');
}

std::optional<Snapshot> readSnapshot(const QVariant& answer, quint64 generation, unsigned fields) {
  if (answer.typeId() != QMetaType::QString) return std::nullopt;
  const QString json = answer.toString();
  fields &= AllFields;
  std::array<QString Element::*, 10> members{};
  int perElement = 0;
  for (int bit = 0; bit < int(kMembers.size()); ++bit)
    if (fields & (1u << bit)) members[perElement++] = kMembers[bit];
  if (!json.startsWith(u'[')) return readSeparated(json, generation, members, perElement);

  Snapshot snap;
  snap.generation = generation;
  qsizetype seen = 0, count = -1;
  int field = 0;
  const bool ok = readJsonStrings(json, [&](QString&& text) {
    if (seen == 0) {
      snap.url = QUrl(text);
    } else if (seen == 1) {
      // Each field is a string of three characters at least ("",).
      count = readCount(text, perElement, json.size(), 3);
      if (count < 0) return false;
      snap.elements.reserve(count);
    } else {
      if (field == 0) {
        if (snap.elements.size() >= count) return false;
        const int index = int(snap.elements.size());
        snap.elements.emplaceBack().index = index;
      }
      Element& e = snap.elements.last();
      e.*members[field] = std::move(text);
      if (++field == perElement) field = 0;
    }
    ++seen;
    return true;
  });
  if (!ok || count < 0 || field != 0) return std::nullopt;
  if (perElement == 0) {
    // Nothing but the count was asked for: the elements carry their index only.
    snap.elements.resize(count);
    for (qsizetype i = 0; i < count; ++i) snap.elements[i].index = int(i);
  } else if (snap.elements.size() != count) {
    return std::nullopt;
  }
  return snap;
}

}  // namespace browser
