#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "mainwindow/KeywordContext.h"
#include "mainwindow/ResultWalker.h"
#include "mainwindow/VerdictRecording.h"
#include "web/KeywordVerdict.h"

class RankExtras;

// The rank update: for each keyword that takes part, finds the results page on which its target
// stands now, from the stored page s down to 1, then from s + 1 (or from 1 when the list proved
// shorter than s pages) up to page 100, and stores the page, or suspends the keyword when the
// target is not found. A keyword whose engine gave no results page is left as it is and named to
// the user with the address that failed; an engine that gave no answer twice in a row is not
// asked again in the same update.
//
// With lanes (setLanes), each engine's keywords go in a lane of their own, with the engine's own
// page and pause, side by side with the other engines' (mainwindow/RankLanes.h); each keyword is
// searched and written exactly as one after the other, the writes in the order the searches end.
class RankUpdate {
 public:
  static constexpr int kLastPage = 100;

  RankUpdate(KeywordContext& context, mainwindow::walker::PageChecker check,
             std::function<void()> showList)
      : ctx_(context), check_(std::move(check)), showList_(std::move(showList)) {}

  // What an update came to, for a run nobody watches (the schedule): no box is shown, this goes
  // to the reporter instead.
  struct Summary {
    QString done;         // the closing box's text (doneText)
    QString unchecked;    // the keywords not checked, with address and reason; empty when none
    QStringList changes;  // one line per rank change: "关键词：第2页 → 第3页"
    QString failure;      // the error that ended the update early
    bool noKeywords = false;
    bool stopped = false;  // the stop flag ended it inside a keyword: nothing more was written
  };

  // attended: started by the user, who is told at the end in boxes. Otherwise no box at all: the
  // summary goes to the reporter.
  void UpdateRanks(bool attended = true);
  void setReporter(std::function<void(const Summary&)> report) { report_ = std::move(report); }
  // The keyword being checked now (0 between keywords) and its owner (lcode_disc).
  qint64 currentKeywordId() const { return currentKeywordId_; }
  const QString& currentAccount() const { return currentAccount_; }
  // The one line of a summary for the status line, the log and the tray.
  static QString summaryLine(const Summary& summary);
  // One keyword of the update (a retry), checked and written exactly as the update would, with
  // no closing box; the list is rebuilt after it. Nothing when the keyword no longer takes part
  // (then *gone is set), the stop flag ended the check or a statement failed.
  std::optional<web::KeywordVerdict> updateOne(qint64 keywordId, bool* gone = nullptr);
  // Only the keywords this accepts (by lid) take part in the next updates; none: every keyword.
  // Used to update one group.
  void setOnly(std::function<bool(qint64 keywordId)> only) { only_ = std::move(only); }
  // Each keyword's device (kept by the client), and the switch of the pages' device before its
  // pages are asked; after the keyword the pages go back to the desktop. A phone keyword's
  // verdict is kept in the local history only: the service's row keeps its desktop page.
  void setDevices(std::function<history::Device(qint64 keywordId)> deviceOf,
                  std::function<void(history::Device)> switchTo) {
    deviceOf_ = std::move(deviceOf);
    switchTo_ = std::move(switchTo);
  }
  // Keeps the page each verdict was drawn from and the competitors' ranks (null: none).
  void setExtras(RankExtras* extras) { extras_ = extras; }

  // What one engine's lane searches with: its page's checker, the switch of that page's device,
  // its extras (null: none).
  struct Lane {
    mainwindow::walker::PageChecker check;
    std::function<void(history::Device)> switchTo;
    RankExtras* extras = nullptr;
    std::function<void(qint64 keywordId, const QString& account)> starting;  // a keyword starts
  };
  // open: made when the engine's first keyword starts (engine: lkind); close: once its last
  // keyword is done. Without: one lane, the constructor's checker, the keywords in list order.
  void setLanes(std::function<Lane(const QString& engine)> open,
                std::function<void(const QString& engine)> close) {
    openLane_ = std::move(open);
    closeLane_ = std::move(close);
  }

  // The verdicts of the last update, one per keyword searched to the end, in order.
  const QList<web::KeywordVerdict>& verdicts() const { return verdicts_; }

  // The closing box: "更新完成" and how many keywords were checked, changed rank (moved or newly
  // suspended) and could not be checked.
  static QString doneText(const QList<web::KeywordVerdict>& verdicts, int rankChanges);

 private:
  // A keyword as the list query gave it (read before the searches: the lanes share no cursor).
  struct Row {
    qint64 id = 0;
    QString keyword, target, base, account, kind;
    QVariant stored;  // lnowpage
    bool wasSuspended = false;
  };
  // What a search came to, kept for its write.
  struct Checked {
    web::KeywordVerdict verdict;
    mainwindow::verdicts::CheckFindings findings;
  };
  // The keywords that take part (all of the list, or the one asked).
  QList<Row> readRows(qint64 onlyId);
  // Searches the rows side by side (or one after the other) and writes each; false when the
  // stop flag or a statement ended the pass.
  bool pass(const QList<Row>& rows);
  // Nothing when the stop flag ended the search.
  std::optional<Checked> searchOne(const Row& row, Lane& lane, int number, int count);
  // Writes what the verdict observed; a keyword that could not be checked is not written.
  bool record(const Row& row, const Checked& checked);
  web::PageVerdict checkPage(Lane& lane, int page, int number, int count, const QString& keyword,
                             const QString& target, const QString& base);

  KeywordContext& ctx_;
  mainwindow::walker::PageChecker check_;
  std::function<void()> showList_;
  QList<web::KeywordVerdict> verdicts_;
  web::SilentEngines silent_;
  int rankChanges_ = 0;
  QStringList changes_;
  qint64 currentKeywordId_ = 0;
  QString currentAccount_;
  RankExtras* extras_ = nullptr;
  std::function<void(const Summary&)> report_;
  std::function<bool(qint64)> only_;
  std::function<history::Device(qint64)> deviceOf_;
  std::function<void(history::Device)> switchTo_;
  std::function<Lane(const QString&)> openLane_;
  std::function<void(const QString&)> closeLane_;
  bool laneProgress_ = false;  // the status shows the lanes, not the page asked
};
