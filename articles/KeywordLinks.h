#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The keyword link list's entries ("keyword|address") and their insertion into an article as HTML
// links at random places.
namespace articles {

inline constexpr int kLinkWindow = 100;  // characters in one window, and the step between windows
inline constexpr int kMaxWindows = 1000;
inline constexpr int kMaxLinks = 11;  // links inserted in one run

// The entry text of a keyword and an address.
QString makeEntry(const QString& keyword, const QString& address);

// The link of an entry: <a href="ADDRESS" title="KEYWORD">KEYWORD</a>, keyword and address being
// the text before and after the first "|" (text after a second "|" is ignored). Quotes, angle
// brackets and ampersands in them are written as HTML entities so that an entry can never break
// out of the attribute or the anchor. Empty for an entry without "|".
QString makeLink(const QString& entry);

// The links of the entries that contain "|", in the entries' order.
QStringList linkPool(const QStringList& entries);

// Chooses an index in [0, size).
using PickIndex = std::function<int(int size)>;
// Uniform choice from the global generator.
int randomIndex(int size);

struct InsertResult {
  QString text;
  int inserted = 0;
};

// Inserts links from the pool into an article held with CR LF line breaks. Window k (k = 1, 2, ...)
// is the 100 characters from character k*100 (1-based) of the text as it has grown so far; the
// run ends when a window would pass 100 characters before the end of the text. A window with none
// of < > : & / and no line break receives one link: after its first blank, as " link ", or, without
// a blank, directly before the window. At most 11 links. An empty pool changes nothing.
InsertResult insertKeywordLinks(const QString& article, const QStringList& pool,
                                const PickIndex& pick = randomIndex);

}  // namespace articles
