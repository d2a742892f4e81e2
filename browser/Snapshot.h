#pragma once

// What a snapshot of a page holds: every element of the document in document.all order, read in
// one script call (browser::Browser::snapshot; the transfer in browser/SnapshotTransfer.h). Plain
// data, so that the facade and the transfer both build on it without including each other.

#include <QList>
#include <QString>
#include <QUrl>

namespace browser {

// One element of the document, as the browser reports it (document.all order).
struct Element {
  int index = -1;   // position in Snapshot::elements (and in document.all)
  QString tagName;  // upper case for HTML elements ("A", "INPUT", "META", "TITLE")
  QString name;     // Name: the name property, else the name attribute
  QString value;    // value property (inputs, textareas, selects, buttons), else ""
  QString href;     // href as the browser resolves it (A, AREA, LINK, BASE), else ""
  // innerText (rendered text; textContent for non-HTML elements) and innerHTML are left empty on
  // <html> and <body>, where they are the whole page: html() and bodyText() read that.
  QString innerText;
  QString innerHTML;
  QString title;        // Title: the title property/attribute
  QString content;      // content attribute (META)
  QString onDragStart;  // text of the ondragstart attribute
  QString id;
};

// Fields a snapshot reads (all by default). Fewer fields make a snapshot of a large page cheaper.
enum Field : unsigned {
  TagName = 1,
  Name = 2,
  Value = 4,
  Href = 8,
  InnerText = 16,
  InnerHTML = 32,
  Title = 64,
  Content = 128,
  OnDragStart = 256,
  Id = 512,
  AllFields = 1023
};

struct Snapshot {
  quint64 generation = 0;  // actions carry it; a newer snapshot or a new document makes it stale
  QUrl url;                // location when taken
  QList<Element> elements;
  int size() const { return int(elements.size()); }
  const Element& operator[](int i) const { return elements[i]; }
};

}  // namespace browser
