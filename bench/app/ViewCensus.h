#pragma once

#include <QSet>
#include <QString>
#include <vector>

class QWebEngineView;

// The browser views (QWebEngineView) of the process, sampled at named moments: each view is
// listed with the first moment it was seen and the time of that moment since main().
class ViewCensus {
 public:
  explicit ViewCensus(qint64 originNs) : originNs_(originNs) {}

  // Records the views that exist now; returns how many there are.
  int sample(const QString& moment);
  // One line per view: name, where it sits, first moment, time, its renderer's pid now (0: a page
  // without a renderer, -1: no page) and the renderer's resident size.
  void print() const;

 private:
  struct Entry {
    const QWebEngineView* view;
    QString name;
    QString place;
    QString moment;
    double ms;
  };
  qint64 originNs_;
  QSet<const QWebEngineView*> seen_;
  std::vector<Entry> entries_;
};
