#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "web/PageVerdict.h"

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
  int place = 0;          // Found: its place among that page's organic entries (0: not read)
  int overall = 0;        // Found: its place in the whole list (0: a page before it was not shown)
  QString failedAddress;  // CouldNotCheck: the address that gave no answer
  Unchecked reason = Unchecked::NoAnswer;  // CouldNotCheck: why

  bool observed() const { return outcome != Outcome::CouldNotCheck; }
  // Takes the address and reason of a page that could not be checked.
  void setUnchecked(const PageVerdict& seen) {
    outcome = Outcome::CouldNotCheck;
    failedAddress = seen.address;
    reason = seen.reason;
  }
  // Takes what the page that ended the search showed: found there, not found (the list ended
  // or went on without the target), or could not check.
  void setFrom(const PageVerdict& seen) {
    if (!seen.answered()) {
      setUnchecked(seen);
    } else if (seen.isFound()) {
      outcome = Outcome::Found;
      page = seen.page;
      place = seen.place;
    } else {
      outcome = Outcome::NotFound;
    }
  }
};

// One box text naming every keyword that could not be checked, its address and why; empty when
// every verdict was observed.
QString couldNotCheckText(const QList<KeywordVerdict>& verdicts);

// One log line for a verdict: the engine (its name, or its address when no name is known), the
// keyword, the target and what was seen (found on page n, not found, could not check at address).
QString verdictLogText(const KeywordVerdict& verdict, const QString& engine = QString());

// One line per engine of which more than a third of the keywords checked in one pass ended
// "页面结构未识别": its results pages may have been redesigned. Empty when none.
QString engineHealthText(const QList<KeywordVerdict>& verdicts);

// Remembers, within one operation, the base addresses that gave no answer twice in a row: the
// remaining keywords of such an engine are "could not check" at once instead of costing a page
// bound each.
class SilentEngines {
 public:
  static constexpr int kNoAnswersToGiveUp = 2;
  // True when base has given up: the keyword is not asked.
  bool givenUp(const QString& base) const;
  // What a keyword's search ended with on base.
  void note(const QString& base, const KeywordVerdict& verdict);

 private:
  QHash<QString, int> noAnswers_;  // consecutive no-answers per base address
};

}  // namespace web
