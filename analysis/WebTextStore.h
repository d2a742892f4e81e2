#pragma once

#include <QString>

#include "common/StopFlag.h"

class ServiceDatabase;

// The digest of an analysed page kept in lwebtext.
namespace analysis {

struct WebTextRow {
  QString url;
  QString title;        // at most 50 characters
  QString keywords;     // at most 20
  QString description;  // at most 200
  QString body;         // at most 4000
};

// The first n characters of text (a surrogate pair is never cut in half).
QString leftCharacters(const QString& text, int n);

// Each value trimmed and cut to its stored length.
WebTextRow prepareWebText(const QString& url, const QString& title, const QString& keywords,
                          const QString& description, const QString& body);

// A page is kept only when it says enough: address over 3 characters, a title, description over 3,
// keywords over 2 and body over 200.
bool isWorthStoring(const WebTextRow& row);

// "'" becomes "^^" in title, keywords, description and body: stored rows and the programs that read
// them rely on it (the values are bound as parameters all the same).
WebTextRow withCarets(WebTextRow row);

enum class StoreResult { NotWorthStoring, Stopped, Inserted, Updated, Failed };

// Inserts the row, or updates the first row already kept for its address. Runs on the shared
// recordset without connecting first, and only while the stop flag is clear; a database error
// gives Failed (the analysis goes on without a message).
StoreResult storeWebText(ServiceDatabase& db, const WebTextRow& prepared, StopFlag& stop);

}  // namespace analysis
