#pragma once

#include <QList>
#include <QString>

// How the simulated engines write a results list, by engine family ("google", "baidu", "sogou")
// and by the shape of the page a scenario asks for: the engine's usual markup, today's Google
// markup, the same list after a redesign that renamed the entries' classes, or one whose
// container and headings went as well.
namespace testsites::markup {

enum class Shape {
  Usual,         // Google div.g in #rso, Baidu "result c-container" in #content_left, Sogou
                 // .vrwrap in .results
  Current,       // Google today: classless blocks in #rso, a link around the h3
  Renamed,       // the entries' classes renamed, container and headings kept
  Unrecognised,  // classes renamed, no known container, no headings
};

// Shape by a scenario's "shown" value; Usual for any other.
Shape shapeOf(const QString& shown);

struct Entry {
  QString href;             // the link as written (may be the engine's redirect address)
  QString title;            // plain text
  QString shownAddress;     // the displayed address
  QString linkAttributes;   // extra attributes of the title link, written as they are
  QString entryAttributes;  // extra attributes of the entry's block
};

// The organic entries, with the ads (each labelled as the engine labels them) before them, inside
// the family's results container.
QString resultList(const QString& family, Shape shape, const QList<Entry>& entries,
                   const QList<Entry>& ads);
// The engine's "no results" block, in its current wording, inside its container.
QString noResults(const QString& family);
// The side column with one card linking to address.
QString sideCard(const QString& family, const QString& address);

struct PagerLink {
  int page = 0;
  QString href;
};
// The pager: previous, a window of page numbers (the current one not a link), next; the captions
// in the engine's interface language (nextCaption as the engine shows it, English when english).
QString pager(const QString& family, int current, const QList<PagerLink>& numbers,
              const QString& previousHref, const QString& nextHref, const QString& nextCaption,
              bool english);

// The engines' mobile results pages (asked with a phone's user agent): Google's blocks in #rso of
// #main, Baidu's .c-result in #results, Sogou's .vrResult in #mainBody; Shape::Unrecognised as on
// the desktop. The pager holds the mobile next-page link.
QString mobileResultList(const QString& family, Shape shape, const QList<Entry>& entries);
QString mobileNoResults(const QString& family);
QString mobilePager(const QString& family, const QString& nextHref);

}  // namespace testsites::markup
