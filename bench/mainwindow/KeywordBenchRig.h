#pragma once

#include <QLabel>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "common/StopFlag.h"
#include "database/ServiceDatabase.h"
#include "mainwindow/KeywordPage.h"
#include "mainwindow/StatusPanel.h"
#include "testsites/Engines.h"
#include "testsites/SiteServer.h"

// The keyword tab over the simulated Baidu, as the rank-update benchmarks drive it: N keywords
// "<prefix>0" … whose targets "www.<host>-k.example.com" stand at one position of a result list,
// stored on one page, in a fresh SQLite database, with the window shown and the browser warmed up.
struct KeywordBenchSetup {
  int keywords = 5;
  QString keywordPrefix;  // keyword k is prefix + k
  QString targetHost;     // target k is www.<targetHost>-k.example.com
  int resultPages = 15;   // pages of each keyword's result list
  int position = 95;      // the target's rank position (10 a page)
  int storedPage = 0;     // lnowpage of every keyword
  bool warmUp = true;     // one navigation first, so that the browser's processes run
};

class KeywordBenchRig {
 public:
  explicit KeywordBenchRig(const KeywordBenchSetup& setup);
  ~KeywordBenchRig() { server.stop(); }
  bool ready() const { return ready_; }
  QString keyword(int k) const { return setup_.keywordPrefix + QString::number(k); }
  // Results pages the simulated Baidu served, over every keyword, since the last clearServed().
  int pagesServed() const;
  void clearServed() { engines_->clearServed(); }

 private:
  // Declared before what uses them, so that they go last.
  KeywordBenchSetup setup_;
  QTemporaryDir dir_;
  std::unique_ptr<testsites::SimulatedEngines> engines_;
  QLabel busy_{QStringLiteral("0")};
  bool ready_ = false;

 public:
  const QString code = QStringLiteral("S0900002");
  QString base;  // the simulated Baidu's base address
  testsites::SiteServer server;
  StopFlag stop;
  ServiceDatabase db{stop};
  QWidget window;
  StatusPanel* status = nullptr;  // owned by window
  std::unique_ptr<KeywordPage> kw;
};
