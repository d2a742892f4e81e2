#pragma once

#include <QObject>
#include <memory>

#include "app/SignInWiring.h"

class AccountPage;
namespace analysis {
class AnalysisPage;
}
class ArticlePage;
class KeywordPage;
class OptimisationRun;
class RunNotice;
class FData;
class Fdomain;
class ServiceConfigStore;
class SignUpWindow;
class StartupWindow;
namespace history {
class HistoryStore;
class RankScheduler;
class RetryQueue;
}  // namespace history

// The composition root: the shared objects, the start-up, login and main windows, the
// configuration and the pages, wired together by signals. No window knows another.
class ClientApp : public QObject {
  Q_OBJECT
 public:
  explicit ClientApp(QObject* parent = nullptr);
  ~ClientApp() override;

  // The start-up window's sequence, which hands over to the login window.
  void start();

  fload& loginWindow() { return signIn_.loginWindow(); }
  Fdomain& mainWindow() { return *main_; }
  ServiceConfigStore& configuration() { return *config_; }
  ServiceDatabase& database() { return signIn_.database(); }
  AccountContext& account() { return signIn_.account(); }
  StopFlag& stopFlag() { return signIn_.stopFlag(); }
  KeywordPage& keywords() { return *keywords_; }
  ArticlePage& articles() { return *articles_; }
  AccountPage& accountPage() { return *accountPage_; }
  SignUpWindow& signUpWindow() { return *signUp_; }
  // The rank history in the working folder; null until the main window was first shown.
  history::HistoryStore* historyStore() { return history_.get(); }
  history::RankScheduler& rankScheduler() { return *schedule_; }
  history::RetryQueue& retries() { return *retries_; }
  RunNotice& runNotice() { return *notice_; }
  // The window was closed during the scheduled update and the client runs on in the tray.
  bool keptInTray() const { return inTray_; }
  // Whether a long operation (or a modal window) runs now: the scheduled update and the
  // retries wait for it to end.
  bool operationRunning() const;

  // Sets the stop flag (loops leave at their next check) and ends the event loop.
  void endProgram(int code = 0);

 private:
  void showMainWindow();
  void showLoginWindow();
  void relogin();
  void onFirstActivation();
  void openHistory();
  void wireRankTracking();
  void wireUnattendedRuns();
  // Closing the window during the scheduled update: keep running in the tray? True when kept.
  bool keepRunningInTray();
  void restoreWindow();
  // client.ini's schedule, retry and pacing keys into the running parts.
  void applyClientSettings();

  SignInWiring signIn_;
  std::unique_ptr<ServiceConfigStore> config_;
  std::unique_ptr<FData> fdata_;
  std::unique_ptr<Fdomain> main_;
  // The four tab pages, each owned by the main window's page it lays itself into.
  KeywordPage* keywords_ = nullptr;
  std::unique_ptr<OptimisationRun> optimisation_;
  ArticlePage* articles_ = nullptr;
  analysis::AnalysisPage* analysis_ = nullptr;
  AccountPage* accountPage_ = nullptr;
  std::unique_ptr<StartupWindow> startup_;
  std::unique_ptr<SignUpWindow> signUp_;
  std::unique_ptr<history::HistoryStore> history_;
  std::unique_ptr<history::RankScheduler> schedule_;
  std::unique_ptr<history::RetryQueue> retries_;
  std::unique_ptr<RunNotice> notice_;
  bool inTray_ = false;
};
