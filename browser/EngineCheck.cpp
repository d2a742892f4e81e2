/*
 * Checks, engine by engine, that the client still reads its results pages. For every address key
 * of every engine row, a fixed query's page-1 address is built from the configured base address.
 * That page is asked through askResultsPage only when the base belongs to that row's engine. Each
 * check keeps the verdict and the count of entries. printEngineChecks runs all checks in a Browser
 * of its own, prints each line, and tells whether all were recognised.
 */
#include "browser/EngineCheck.h"

#include <QTextStream>
#include <QUrl>

#include "browser/Browser.h"
#include "browser/ResultsPage.h"
#include "common/ClientSettings.h"
#include "web/Engines.h"

namespace browser {

// Three cases: with no answer the line gives the reason; with entries it gives their count and the
// pattern that found them; an answered page with zero entries is the no-results page.
QString EngineCheck::text() const {
  QString seen;
  if (!verdict.answered())
    seen = web::uncheckedText(verdict.reason);
  else if (entries > 0)
    seen = QStringLiteral("识别到%1条结果（%2）").arg(QString::number(entries), verdict.pattern);
  else
    seen = QStringLiteral("显示无结果页面");
  return QStringLiteral("%1 %2：%3").arg(engine, address, seen);
}

QString engineCheckQuery() {
  return QStringLiteral("天气");
}

bool printEngineChecks(const ClientSettings& settings, QTextStream& out) {
  Browser browser;
  StopFlag stop;
  bool all = true;
  for (const EngineCheck& check :
       checkEngines(browser, settings, engineCheckQuery(), stop, kEngineCheckBoundMs)) {
    out << check.text() << Qt::endl;
    // Every check is still printed after a failure, and a no-results page counts as a failure
    // because recognised() needs entries.
    all = all && check.recognised();
  }
  return all;
}

QList<EngineCheck> checkEngines(Browser& browser, const ClientSettings& settings,
                                const QString& query, StopFlag& stop, int pageBoundMs) {
  QList<EngineCheck> checks;
  // One check per address key, so an engine row with two keys gives two lines.
  for (const web::EngineRow& row : web::engineTable()) {
    for (const QString& key : row.addressKeys) {
      // A stop returns the checks made so far, which can be none.
      if (stop.isSet()) return checks;
      EngineCheck check;
      check.engine = row.displayName;
      const QString base = settings.value(key);
      check.address = web::resultsAddress(base, query, 1);
      // A base address of another engine (or none) is named as it is and not asked.
      const ResultsPage shown =
          web::EngineOf(base) == row.engine
              ? askResultsPage(browser, check.address, row, QString(), 1, stop, pageBoundMs)
              : ResultsPage{
                    web::PageVerdict::couldNotCheck(1, web::Unchecked::NoAnswer, base), -1, {}};
      // askResultsPage answers NoAnswer for an empty address, and the line then names the
      // configured base instead of nothing.
      if (check.address.isEmpty()) check.address = base;
      check.verdict = shown.verdict;
      check.entries = shown.entries;
      checks << check;
    }
  }
  return checks;
}

}  // namespace browser
