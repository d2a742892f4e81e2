#include "mainwindow/VerdictRecording.h"

#include <QDateTime>

namespace mainwindow::verdicts {

void recordVerdict(history::VerdictSink* sink, history::Source source, const QString& account,
                   const QString& engine, const web::KeywordVerdict& verdict,
                   const CheckFindings& findings) {
  if (!sink) return;
  history::RankRecord r;
  r.time = QDateTime::currentDateTimeUtc();
  r.account = account;
  r.keywordId = verdict.keywordId;
  r.keyword = verdict.keyword;
  r.target = verdict.target;
  r.engine = engine;
  r.source = source;
  r.device = findings.device;
  switch (verdict.outcome) {
    case web::KeywordVerdict::Outcome::Found:
      r.outcome = history::Outcome::Found;
      r.page = verdict.page;
      r.place = verdict.place;
      r.overall = verdict.overall;
      break;
    case web::KeywordVerdict::Outcome::NotFound:
      r.outcome = history::Outcome::NotFound;
      break;
    case web::KeywordVerdict::Outcome::CouldNotCheck:
      r.outcome = history::Outcome::Unchecked;
      r.reason = verdict.reason == web::Unchecked::Verification
                     ? history::UncheckedReason::Verification
                 // The history keeps a page not understood as not a results page.
                 : verdict.reason == web::Unchecked::NotResultsPage ||
                         verdict.reason == web::Unchecked::NotUnderstood
                     ? history::UncheckedReason::NotResultsPage
                     : history::UncheckedReason::NoAnswer;
      break;
  }
  if (!verdict.observed()) {
    sink->record(r);
    return;
  }
  r.competitors = findings.competitors;
  if (findings.evidence)
    sink->recordWithEvidence(r, *findings.evidence);
  else
    sink->record(r);
}

}  // namespace mainwindow::verdicts
