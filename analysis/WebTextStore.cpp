#include "analysis/WebTextStore.h"

#include "analysis/AnalysisStatements.h"
#include "database/ServiceDatabase.h"

namespace analysis {

QString leftCharacters(const QString& text, int n) {
  qsizetype units = 0;
  for (int taken = 0; taken < n && units < text.size(); ++taken) {
    const bool pair = text[units].isHighSurrogate() && units + 1 < text.size() &&
                      text[units + 1].isLowSurrogate();
    units += pair ? 2 : 1;
  }
  return text.left(units);
}

WebTextRow prepareWebText(const QString& url, const QString& title, const QString& keywords,
                          const QString& description, const QString& body) {
  return {url.trimmed(), leftCharacters(title.trimmed(), 50),
          leftCharacters(keywords.trimmed(), 20), leftCharacters(description.trimmed(), 200),
          leftCharacters(body.trimmed(), 4000)};
}

bool isWorthStoring(const WebTextRow& row) {
  return row.url.size() > 3 && row.title.size() > 0 && row.description.size() > 3 &&
         row.keywords.size() > 2 && row.body.size() > 200;
}

WebTextRow withCarets(WebTextRow row) {
  const QString caret = QStringLiteral("^^");
  row.title.replace(QLatin1Char('\''), caret);
  row.keywords.replace(QLatin1Char('\''), caret);
  row.description.replace(QLatin1Char('\''), caret);
  row.body.replace(QLatin1Char('\''), caret);
  return row;
}

StoreResult storeWebText(ServiceDatabase& db, const WebTextRow& prepared, StopFlag& stop) {
  if (!isWorthStoring(prepared)) return StoreResult::NotWorthStoring;
  const WebTextRow row = withCarets(prepared);
  try {
    if (stop.isSet()) return StoreResult::Stopped;
    db.query(db.rsmain, analysissql::selectWebTextId(row.url), false);
    if (stop.isSet()) return StoreResult::Stopped;
    if (db.rsmain.recordCount() < 1) {
      const int stored = db.execute(
          analysissql::insertWebText(row.title, row.keywords, row.description, row.url, row.body),
          false);
      return stored == 1 ? StoreResult::Inserted : StoreResult::Failed;
    }
    db.rsmain.moveFirst();
    const qint64 lid = db.rsmain.value(QStringLiteral("lid")).toLongLong();
    const int stored = db.execute(
        analysissql::updateWebText(row.title, row.keywords, row.body, row.description, lid), false);
    return stored == 1 ? StoreResult::Updated : StoreResult::Failed;
  } catch (const DbError&) {
    return StoreResult::Failed;
  }
}

}  // namespace analysis
