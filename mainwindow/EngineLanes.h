#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "common/StopFlag.h"
#include "mainwindow/RankUpdate.h"

namespace browser {
class Browser;
}
namespace history {
class HistoryStore;
}
class RankExtras;
class ResultWalker;

// The pages of a rank update's lanes: one window-less page per engine (the default profile, shared
// by all), made when the engine's first keyword starts and given back when its keywords are done,
// each with its own walker, pause (client.ini's pace_min_ms_<engine>) and extras.
class EngineLanes {
 public:
  // What a lane's page reports to the tab: the engine (lkind), the keyword (lid, owner, words)
  // being checked there.
  struct Checking {
    QString engine;
    qint64 keywordId = 0;
    QString account;
    QString keyword;
  };
  using Verifier = std::function<bool(const Checking& checking, const QUrl& shown)>;
  using BlockHandler = std::function<void(const Checking& checking)>;

  EngineLanes(StopFlag& stop, Verifier verifier, BlockHandler block);
  ~EngineLanes();

  void setStore(history::HistoryStore* store) { store_ = store; }
  // The pause of one engine's lane (min, max), by the engine's id ("baidu"); none without.
  void setPacing(std::function<std::pair<int, int>(const QString& engineId)> pacing) {
    pacing_ = std::move(pacing);
  }

  RankUpdate::Lane open(const QString& engine);
  void close(const QString& engine);
  // Pages alive now (each made at its engine's first keyword, gone after its last).
  int pagesOpen() const { return int(lanes_.size()); }

 private:
  struct Page;
  StopFlag& stop_;
  Verifier verifier_;
  BlockHandler block_;
  history::HistoryStore* store_ = nullptr;
  std::function<std::pair<int, int>(const QString&)> pacing_;
  std::map<QString, std::unique_ptr<Page>> lanes_;
};
