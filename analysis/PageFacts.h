#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "browser/Snapshot.h"
#include "common/StopFlag.h"

// What the page analysis reads from one snapshot of the page, and the keyword list it builds.
namespace analysis {

struct AnchorFact {
  QString innerHTML;
  QString title;
  QString href;  // as the browser resolved it; "" for an anchor without an address
};

struct PageFacts {
  QString title;              // inner HTML of the last TITLE element
  QString description;        // content of the last META named description (any letter case)
  QString keywords;           // content of the last META named keywords
  QList<AnchorFact> anchors;  // every A element in document order
  bool complete = true;       // false when the stop flag ended the walk
};

// The fields walkElements reads: a snapshot of these alone spares the page every element's
// rendered text, the dearest field of a large page.
inline constexpr unsigned kPageFactFields = browser::TagName | browser::Name | browser::Href |
                                            browser::InnerHTML | browser::Title | browser::Content;

// Walks the elements in document order. Tag names are compared as the browser reports them (upper
// case for HTML), META names after lower-casing. Yields now and then; the stop flag ends the walk.
PageFacts walkElements(const browser::Snapshot& snapshot, StopFlag& stop);

// The target keyword first, then the page's keywords: blanks removed, split at "," and "，", empty
// pieces skipped, repeats kept.
QStringList buildKeywordList(const QString& targetKeyword, const QString& metaKeywords);

}  // namespace analysis
