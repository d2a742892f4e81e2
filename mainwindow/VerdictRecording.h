#pragma once

#include <QString>

#include "history/RankRecord.h"

// Hands what a check of results pages showed to the rank history, when one is kept (sink not
// null). A walker result 1…900 is the page found; 0 and above 900 mean "not within 100 pages".
namespace verdicts {

struct Checked {
  QString account;  // lcode_disc
  qint64 keywordId = 0;
  QString keyword;
  QString target;
  QString engine;  // lkind
};

void recordWalkerResult(history::VerdictSink* sink, history::Source source, const Checked& what,
                        int walkerResult);
// A verdict already sorted into found (page), not found, or not checked.
void recordOutcome(history::VerdictSink* sink, history::Source source, const Checked& what,
                   history::Outcome outcome, int page);
// No results page could be judged (no answer, a failed load, a bound reached).
void recordUnchecked(history::VerdictSink* sink, history::Source source, const Checked& what);

}  // namespace verdicts
