#include "bench/app/ViewCensus.h"

#include <QApplication>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>

#include "bench/support/Figures.h"

namespace {

// The nearest named ancestor: the page or tab the view sits on.
QString placeOf(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (!p->objectName().isEmpty()) return p->objectName();
  return QStringLiteral("(top level)");
}

// The resident size of a process in MiB (VmRSS); 0 when it is gone.
double residentMiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (pid <= 0 || !status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

}  // namespace

int ViewCensus::sample(const QString& moment) {
  const double ms = bench::msSince(originNs_);
  int count = 0;
  QWidgetList widgets = QApplication::allWidgets();
  // allWidgets() has no order; by name keeps the listing stable from run to run.
  std::sort(widgets.begin(), widgets.end(),
            [](QWidget* a, QWidget* b) { return a->objectName() < b->objectName(); });
  for (QWidget* w : widgets) {
    const auto* view = qobject_cast<const QWebEngineView*>(w);
    if (!view) continue;
    ++count;
    if (seen_.contains(view)) continue;
    seen_.insert(view);
    const QString name =
        view->objectName().isEmpty() ? QStringLiteral("(unnamed)") : view->objectName();
    entries_.push_back({view, name, placeOf(view), moment, ms});
  }
  return count;
}

void ViewCensus::print() const {
  std::printf("  %-10s %-20s %-34s %9s %9s %9s\n", "view", "sits on", "first seen", "at ms",
              "renderer", "its MiB");
  for (const Entry& e : entries_) {
    // The view may be gone by now; only still-listed ones are asked for their renderer. A view
    // without a page is not asked for one: page() would make it (-1: no page).
    qint64 pid = -1;
    for (QWidget* w : QApplication::allWidgets()) {
      if (w != e.view) continue;
      if (const auto* page = e.view->findChild<QWebEnginePage*>()) pid = page->renderProcessPid();
    }
    std::printf("  %-10s %-20s %-34s %9.0f %9lld %9.1f\n", qPrintable(e.name), qPrintable(e.place),
                qPrintable(e.moment), e.ms, static_cast<long long>(pid), residentMiB(pid));
  }
}
