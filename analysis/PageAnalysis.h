#pragma once

#include <QString>
#include <QStringList>

#include "analysis/WebTextStore.h"
#include "common/StopFlag.h"

class QLineEdit;
class QPlainTextEdit;
class ResultGrid;
class ServiceDatabase;
class StatusBox;

namespace browser {
class Browser;
}

// The page analysis behind the "SEO分析" button: loads the page in the embedded browser, reads its
// title, description, keywords, text and anchors from one snapshot, keeps a digest in lwebtext,
// builds the keyword list, then runs the keyword density and the dead-link check.
namespace history {
class ProgressSink;
}

namespace analysis {

class LinkChecker;

struct AnalysisControls {
  QLineEdit* lseourl = nullptr;
  QLineEdit* lseokeytarget = nullptr;
  browser::Browser* lseoweb = nullptr;
  QLineEdit* lseotitle = nullptr;
  QLineEdit* lseodescription = nullptr;
  QLineEdit* lseokey = nullptr;
  QPlainTextEdit* lseocontent = nullptr;
  ResultGrid* lseokeygrid = nullptr;
  ResultGrid* lseourlgrid = nullptr;
};

struct AnalysisOptions {
  // How long a page showing some text is given to reach 400 characters (scripts adding content).
  int moreTextBoundMs = 3000;
  // The progress line of the dead-link check, when shown.
  history::ProgressSink* deadLinkProgress = nullptr;
};

struct AnalysisOutcome {
  bool loaded = false;  // the page showed text (20 characters or more)
  StoreResult stored = StoreResult::NotWorthStoring;
};

struct PageFacts;

// Shows what the walk found: the three fields and one link-grid row per anchor.
void showPageFacts(const AnalysisControls& c, const PageFacts& facts);

// Adds one keyword-grid row per keyword (sequence number, keyword) below the reference row.
void fillKeywordGrid(ResultGrid& grid, const QStringList& keywords);

// The address the browser is sent to: the typed one, with "http://" put in front when it names no
// scheme ("www.example.com").
QString navigationAddress(const QString& typed);

// Clears the fields and grids, then runs every step on the UI thread with yields. The stop flag is
// cleared at the start and set at the end.
AnalysisOutcome runPageAnalysis(const AnalysisControls& c, ServiceDatabase& db, StopFlag& stop,
                                StatusBox& status, LinkChecker& checker,
                                const AnalysisOptions& options = {});

}  // namespace analysis
