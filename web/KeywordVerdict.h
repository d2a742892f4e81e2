#pragma once

#include <QList>
#include <QString>

// What one operation observed for one keyword on its engine. A keyword's row is written only from
// a verdict of Found or NotFound, that is from a results page that was really shown; a verdict of
// CouldNotCheck writes nothing and is reported to the user with the address that gave no answer.
namespace web {

struct KeywordVerdict {
  enum class Outcome { Found, NotFound, CouldNotCheck };

  qint64 keywordId = 0;  // lid; 0 for a keyword not stored yet (an upload)
  QString keyword;
  QString target;
  QString engineBase;  // lsearchurl
  Outcome outcome = Outcome::CouldNotCheck;
  int page = 0;           // Found: the results page that lists the target
  QString failedAddress;  // CouldNotCheck: the address that gave no answer

  bool observed() const { return outcome != Outcome::CouldNotCheck; }
};

// One box text naming every keyword that could not be checked and its address; empty when every
// verdict was observed.
QString CouldNotCheckText(const QList<KeywordVerdict>& verdicts);

// One log line for a verdict: the engine (its name, or its address when no name is known), the
// keyword, the target and what was seen (found on page n, not found, could not check at address).
QString VerdictLogText(const KeywordVerdict& verdict, const QString& engine = QString());

}  // namespace web
