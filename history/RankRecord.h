#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include "history/KeywordTags.h"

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

// Where a competitor's site stood in a check of the keyword: first seen on `page` (every page
// before it shown without it), or not within the first `pagesWalked` pages.
struct SiteRank {
  QString site;
  int page = 0;         // > 0: the page it was seen on
  int pagesWalked = 0;  // page 0: pages 1 to this were walked without it
  int place = 0;        // > 0: its place among that page's organic entries
  int overall = 0;      // > 0: its place in the whole list (every page before it was shown)
  bool isRank() const { return page > 0; }
};

struct RankRecord {
  QDateTime time;
  QString account;       // lcode_disc of the signed-in account
  qint64 keywordId = 0;  // lid; 0 when not known yet (a keyword being uploaded)
  QString keyword;
  QString target;
  QString engine;  // the engine's display name
  Outcome outcome = Outcome::Unchecked;
  int page = 0;     // only meaningful for Found
  int place = 0;    // Found: the place among the page's organic entries; 0 when not read
  int overall = 0;  // Found: the place in the whole list; 0 when not known
  UncheckedReason reason = UncheckedReason::NoAnswer;  // only meaningful for Unchecked
  Source source = Source::RankUpdate;
  Device device = Device::Desktop;  // the device whose results pages were asked
  QVector<SiteRank> competitors;    // the keyword's competitors in this check (observed checks)
  qint64 id = 0;                    // the store's row, once read back
  bool hasEvidence = false;         // the results page judged from is kept (read back)

  bool isRank() const { return outcome == Outcome::Found && page > 0; }
};

// The text shown in the history table and written to CSV.
QString outcomeText(const RankRecord& record);
QString sourceText(Source source);
// "第 n 页", or "第1–N页内未找到".
QString siteRankText(const SiteRank& rank);

// Receives every verdict a rank update, upload or change decided. The operations that observe
// results pages hold a pointer to one, which may be null (no history this run).
struct EvidencePage;
class VerdictSink {
 public:
  virtual ~VerdictSink() = default;
  virtual void record(const RankRecord& record) = 0;
  // The record with the results page it was judged from. A sink that keeps no pages records the
  // verdict alone; keeping the page never costs the verdict.
  virtual void recordWithEvidence(const RankRecord& record, const EvidencePage&) {
    this->record(record);
  }
};

}  // namespace history
