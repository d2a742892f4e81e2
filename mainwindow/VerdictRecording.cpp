#include "mainwindow/VerdictRecording.h"

#include "mainwindow/ResultWalker.h"

namespace verdicts {

namespace {
history::RankRecord recordOf(history::Source source, const Checked& what) {
  history::RankRecord r;
  r.time = QDateTime::currentDateTimeUtc();
  r.account = what.account;
  r.keywordId = what.keywordId;
  r.keyword = what.keyword;
  r.target = what.target;
  r.engine = what.engine;
  r.source = source;
  return r;
}
}  // namespace

void recordWalkerResult(history::VerdictSink* sink, history::Source source, const Checked& what,
                        int walkerResult) {
  if (!sink) return;
  history::RankRecord r = recordOf(source, what);
  if (walkerResult > 0 && walkerResult < walker::kFoundThreshold) {
    r.outcome = history::Outcome::Found;
    r.page = walkerResult;
  } else {
    r.outcome = history::Outcome::NotFound;
  }
  sink->record(r);
}

void recordOutcome(history::VerdictSink* sink, history::Source source, const Checked& what,
                   history::Outcome outcome, int page) {
  if (!sink) return;
  history::RankRecord r = recordOf(source, what);
  r.outcome = outcome;
  r.page = outcome == history::Outcome::Found ? page : 0;
  sink->record(r);
}

void recordUnchecked(history::VerdictSink* sink, history::Source source, const Checked& what) {
  if (!sink) return;
  history::RankRecord r = recordOf(source, what);
  r.outcome = history::Outcome::Unchecked;
  sink->record(r);
}

}  // namespace verdicts
