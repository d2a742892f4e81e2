#pragma once

#include <QDateTime>
#include <QString>

namespace history {

// What one check of a keyword's results pages showed.
enum class Outcome {
  Found,      // the target stands on `page`
  NotFound,   // results pages were shown, the target was on none of them (within 100 pages)
  Unchecked,  // no answer, a failed load or a bound reached: says nothing about the rank
};

// Why a check said nothing about the rank.
enum class UncheckedReason {
  NoAnswer,        // no page, a failed load or a bound reached
  Verification,    // the engine's verification, consent or block page
  NotResultsPage,  // a page, but not the keyword's results page
};

// Where the check was made.
enum class Source { RankUpdate, Upload, Change };

struct RankRecord {
  QDateTime time;
  QString account;       // lcode_disc of the signed-in account
  qint64 keywordId = 0;  // lid; 0 when not known yet (a keyword being uploaded)
  QString keyword;
  QString target;
  QString engine;  // the engine's display name
  Outcome outcome = Outcome::Unchecked;
  int page = 0;                                        // only meaningful for Found
  UncheckedReason reason = UncheckedReason::NoAnswer;  // only meaningful for Unchecked
  Source source = Source::RankUpdate;

  bool isRank() const { return outcome == Outcome::Found && page > 0; }
};

// The text shown in the history table and written to CSV.
QString outcomeText(const RankRecord& record);
QString sourceText(Source source);

// Receives every verdict a rank update, upload or change decided. The operations that observe
// results pages hold a pointer to one, which may be null (no history this run).
class VerdictSink {
 public:
  virtual ~VerdictSink() = default;
  virtual void record(const RankRecord& record) = 0;
};

}  // namespace history
