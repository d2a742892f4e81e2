#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "analysis/DeadLinks.h"
#include "analysis/PageAnalysis.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWebEngineView;

class ResultGrid;
class ServiceDatabase;
class StatusBox;
class StopFlag;

namespace browser {
class Browser;
}

namespace analysis {

// The site-analysis page ("网站SEO分析"): lays its controls into the page widget it is given and
// runs the page analysis when lseoapply is pressed. lskiplink skips the link being checked.
class AnalysisPage : public QObject {
  Q_OBJECT
 public:
  AnalysisPage(QWidget* page, ServiceDatabase& db, StopFlag& stop, StatusBox& status);
  ~AnalysisPage() override;

  QWidget* page() const { return page_; }
  browser::Browser* browser() const { return web_; }
  LinkChecker& linkChecker() { return checker_; }
  AnalysisOptions& options() { return options_; }
  bool isRunning() const { return running_; }
  const AnalysisOutcome& lastOutcome() const { return outcome_; }

  // The "SEO分析" button's handler.
  void lseoapplyClicked();

 signals:
  void analysisFinished();

 private:
  void layOut();

  QPointer<QWidget> page_;
  QLineEdit* lseourl = nullptr;
  QLineEdit* lseokeytarget = nullptr;
  QWebEngineView* lseoweb = nullptr;
  QLineEdit* lseotitle = nullptr;
  QLineEdit* lseodescription = nullptr;
  QLineEdit* lseokey = nullptr;
  QPlainTextEdit* lseocontent = nullptr;
  ResultGrid* lseokeygrid = nullptr;
  ResultGrid* lseourlgrid = nullptr;
  QPushButton* lseoapply = nullptr;
  QPushButton* lskiplink = nullptr;
  QPushButton* lseokeyexport = nullptr;  // lseokeygrid to CSV
  QPushButton* lseourlexport = nullptr;  // lseourlgrid to CSV

  ServiceDatabase& db_;
  StopFlag& stop_;
  StatusBox& status_;
  browser::Browser* web_ = nullptr;
  LinkChecker checker_;
  AnalysisOptions options_;
  AnalysisOutcome outcome_;
  bool running_ = false;
};

}  // namespace analysis
