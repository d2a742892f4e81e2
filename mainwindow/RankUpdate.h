#pragma once

#include <QString>
#include <functional>

#include "mainwindow/KeywordContext.h"
#include "mainwindow/ResultWalker.h"

// The rank update: for each keyword that takes part, finds the results page on which its target
// stands now, from the stored page s down to 1, then from s + 1 (or from 1 when the list proved
// shorter than s pages) up to page 100, and stores the page, or suspends the keyword when the
// target is not found.
class RankUpdate {
 public:
  static constexpr int kLastPage = 100;

  RankUpdate(KeywordContext& context, walker::PageChecker check, std::function<void()> showList)
      : ctx_(context), check_(std::move(check)), showList_(std::move(showList)) {}

  void UpdateRanks();

 private:
  enum class Outcome { Done, Stopped };
  Outcome updateOne(int number, int count);
  int checkPage(int page, int number, int count, const QString& keyword, const QString& target,
                const QString& base);

  KeywordContext& ctx_;
  walker::PageChecker check_;
  std::function<void()> showList_;
};
