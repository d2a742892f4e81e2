#pragma once

#include <QDialog>
#include <memory>

#include "common/StopFlag.h"
#include "history/Evidence.h"
#include "history/KeywordTags.h"

class QLabel;
class QWebEngineView;
namespace browser {
class Browser;
}

// "为什么是这个排名": the results page a verdict was drawn from, as it was kept, shown read-only:
// no script of the page runs and nothing is loaded from the network (links and forms go
// nowhere). The client marks the entries that show the target by the engine's own entry
// selectors and the verdict's target rule before the user sees it.
class EvidenceView : public QDialog {
  Q_OBJECT
 public:
  EvidenceView(const QString& keyword, QWidget* parent = nullptr);
  ~EvidenceView() override;

  // Shows the page and marks the target's entries (by the device's results pages' selectors);
  // false when the page could not be shown.
  bool showPage(const history::EvidencePage& page, const QString& engine, const QString& target,
                history::Device device = history::Device::Desktop);
  // Entries marked as the target's (-1 before a page was shown or when they could not be read).
  int markedEntries() const { return marked_; }
  browser::Browser& browser() { return *browser_; }

  QLabel* levidenceinfo = nullptr;
  QWebEngineView* levidencepage = nullptr;

 private:
  StopFlag stop_;
  std::unique_ptr<browser::Browser> browser_;
  int marked_ = -1;
};
