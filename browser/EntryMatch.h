#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/StopFlag.h"
#include "web/Engines.h"

namespace browser {

class Browser;

// The page-side rule of whether one result entry shows a site, shared by the judge of a results
// page, the competitors' check and the stored page's highlighting: a JavaScript function
// expression `function (entry, match, display)` that is true when one of the entry's links, its
// displayed address (the elements `display` selects inside it) or its mu / data- attributes
// contain one of the `match` strings (web::TargetMatchStrings).
QString entryShowsJs();

// The page-side rule of which elements are the organic result entries of an engine's page,
// shared by the same three: a JavaScript function expression `function (q)` with q =
// entryQuery(row), giving {pattern, entries}. The row's patterns are tried in order (the last one
// the structural fallback inside the results container); ads and the side column are never
// entries.
QString organicEntriesJs();
QJsonObject entryQuery(const web::EngineRow& row);

// Where each of the sites stands on the page shown: the place (from 1) of the first organic entry
// that shows it, 0 when none does; one answer per site, in one script call; nullopt when the page
// cannot be read.
std::optional<QList<int>> sitesShown(Browser& browser, const web::EngineRow& row,
                                     const QStringList& sites, StopFlag& stop);

// Marks the result entries of the page shown that show the target (a frame and a background set
// by the client, the page's own scripts play no part); the number marked, nullopt when the page
// cannot be read.
std::optional<int> markTargetEntries(Browser& browser, const web::EngineRow& row,
                                     const QString& target, StopFlag& stop);

// The HTML of the page shown, at most maxChars of it, with its whole length and address.
struct PageText {
  QString html;
  qint64 length = 0;
  QString address;
};
std::optional<PageText> pageText(Browser& browser, qint64 maxChars, StopFlag& stop);

}  // namespace browser
