#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "common/widgets/PurchaseWidgets.h"
#include "history/RetryQueue.h"
#include "mainwindow/BulkAdd.h"
#include "mainwindow/EngineLanes.h"
#include "mainwindow/KeywordContext.h"
#include "mainwindow/RankUpdate.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWebEngineView;
class ResultGrid;
class KeywordList;
class KeywordEditing;
class RankUpdate;
class RankExtras;
class ResultWalker;
class VerificationWindow;
class VerificationList;

class HistoryDialog;
class CompetitorDialog;
class BulkAddDialog;
namespace browser {
class Browser;
}
namespace history {
class HistoryStore;
class ProgressSink;
}  // namespace history

// The keyword tab (TabControlPage3): the keyword grid grid1, the upload and change editors, the
// list, rank-update, delete and change buttons, the walker's browser Web0, and the controls of
// the optimisation run (lwebgo, Webgo) and of the keyword purchase (lbuynum, lbuymoneyall,
// lmoneyone, lbuykey, lkeymess, lmemmess, slid_hide), which other subsystems wire.
class KeywordPage : public QWidget {
  Q_OBJECT
 public:
  // Lays itself into `page`. busy is the main window's lhide_process; confirmCode runs GetMyCode.
  KeywordPage(QWidget* page, ServiceDatabase& db, StopFlag& stop, StatusBox& status, QLabel& busy,
              std::function<QString()> confirmCode);
  ~KeywordPage() override;

  // The keyword list (also run by the optimisation run and the purchase when they end).
  void ShowMyKeywords();
  // At a sign-in: nothing of the previous account stays (its rows, the keyword chosen for a
  // change or a purchase, an open history window).
  void clearAccountData();
  // The account's list as the main window opens after a sign-in; no message for an account
  // without keywords.
  void showListAtSignIn();
  // The user's rank update: boxes at the end; a verification page shows the "wrong" box and the
  // verification window, and 跳过 there skips that engine for the rest of the update.
  void UpdateRanks();
  // The same update with nobody watching (the schedule): no box and no window opens; a
  // verification page goes to the 待验证 list and its keyword could not be checked. The outcome
  // goes to the run reporter.
  void updateRanksUnattended();
  void setRunReporter(std::function<void(const RankUpdate::Summary&)> report);
  // A retry of one keyword that could not be checked, as the rank update checks and writes it,
  // unattended (mainwindow/KeywordPageRetry.cpp); sets the stop flag afterwards, as the update's
  // button does.
  history::RetryQueue::Attempt retryKeyword(qint64 id);
  // The 待验证 list of the unattended runs.
  VerificationList& pendingVerifications() { return *pending_; }
  // Data rows of grid1 (keywords of the account listed).
  int keywordRows() const;
  // grid1's retry column from ctx_.retryNote, without rebuilding the list.
  void showRetryNotes();
  void UploadKeyword();
  void ChangeKeyword();
  void DeleteSelectedKeywords();
  void ActivateKeyword(qint64 id);
  // The double-click on a cell of grid1.
  void gridDoubleClicked(int row, int column);

  // Refills an address list from the engine name chosen in its engine list; selects entry 0.
  static void FillEngineAddresses(QComboBox* engineList, QComboBox* addressList);
  // First activation: both engine lists get the three engines, the first selected.
  void fillEngineLists();

  // The rank history: every verdict of the rank update, upload and change goes to the store
  // (null: none kept this run); accountCode gives the signed-in account's lcode_disc.
  void setHistory(history::HistoryStore* store, std::function<QString()> accountCode);
  void setProgress(history::ProgressSink* progress) { ctx_.progress = progress; }
  // The history of the keyword selected in grid1, in a dialog (modal unless told otherwise).
  HistoryDialog* showKeywordHistory(bool modal = true);
  // The competitors of the keyword selected in grid1, in a dialog (modal unless told otherwise).
  CompetitorDialog* editCompetitors(bool modal = true);
  // grid1's competitor columns (hidden until shown; the grid's context menu).
  void showCompetitorColumns(bool shown);
  // grid1's rows shown to a CSV file the user chooses, ready for a spreadsheet.
  void exportKeywordGrid();

  // Groups (分组), kept in the rank history: the chosen keywords (check boxes, else the current
  // row) get this group ("" removes it); the grid shows one group; the rank update runs for the
  // group the filter shows.
  void setGroupOfChosen(const QString& group);
  // 设置设备: the chosen keywords' ranks are checked on that device's results pages from now on.
  void setDeviceOfChosen(history::Device device);
  void showGroup(const QString& group);
  void updateGroupRanks();
  // 批量添加: the list dialog (modal unless told otherwise); its lines are added as the upload
  // adds one keyword, each with its outcome, and the list is rebuilt once at the end.
  BulkAddDialog* bulkAddKeywords(bool modal = true);

  // The monthly price of a keyword as the loaded configuration gives it.
  void showUnitPrice(const QString& price);
  // The purchase controls, lent as one group to the purchase that drives them.
  PurchaseWidgets purchaseWidgets() const;

  KeywordContext& context() { return ctx_; }
  ResultWalker& walker() { return *walker_; }
  // Shows a verification page in the verification window and waits for the user: true for 继续.
  // The walker uses it; the optimisation run is handed it by the application.
  bool askVerification(const QUrl& page);
  VerificationWindow* verificationWindow() const { return verification_.get(); }
  // The page's own handlers of a verification page (set at construction; tests replace them):
  // the "wrong" box and the window for the user's operations, the 待验证 list for the rest.
  void installVerificationHandlers();
  browser::Browser& web0Browser() { return *web0Browser_; }
  // On: the rank update (manual, scheduled, retry) goes one lane per engine, each on a page of
  // its own with the pause pacing gives the engine's id ("baidu"); verification pages of a lane
  // go to a window of that engine's own. Off: one after the other in Web0.
  void setEngineLanes(bool on, std::function<std::pair<int, int>(const QString&)> pacing = {});
  EngineLanes* engineLanes() const { return engineLanes_.get(); }
  browser::Browser& webgoBrowser() { return *webgoBrowser_; }

 signals:
  // lwebgo was pressed: the optimisation run should start.
  void optimisationRequested();

 private:
  ResultGrid* grid1;
  QWebEngineView* Web0;   // the walker's browser
  QWebEngineView* Webgo;  // the optimisation run's second browser (new windows)

  // Upload editor.
  QLineEdit* lkeyword;
  QLineEdit* ltarget;
  QComboBox* lsearchkind;
  QComboBox* lsearchurl;
  QPushButton* lupkeyword;
  // Change editor.
  QLineEdit* slkeyword;
  QLineEdit* sltarget;
  QComboBox* slsearchkind;
  QComboBox* slsearchurl;
  QLabel* lid_hide;
  QPushButton* lrekey;
  // List buttons.
  QPushButton* lactivekey;  // deletes the selected rows
  QPushButton* lmykeylist;
  QPushButton* PushButton6;  // rank update
  QPushButton* lhistory;     // the selected keyword's rank history
  QPushButton* lexportkeys;  // grid1 to CSV
  QPushButton* lbulkadd;     // 批量添加
  // Groups.
  QComboBox* lgroupfilter;    // 全部分组, the groups, 未分组
  QLineEdit* lgroupname;      // the group to give the chosen keywords
  QPushButton* lsetgroup;     // 设置分组
  QComboBox* ldevice;         // 电脑 / 手机, to give the chosen keywords
  QPushButton* lsetdevice;    // 设置设备
  QPushButton* lgroupupdate;  // 更新本组排名
  // Optimisation run.
  QPushButton* lwebgo;
  // Keyword purchase.
  QLabel* lkeymess;
  QLabel* lmemmess;
  QLabel* slid_hide;
  QLineEdit* lbuynum;
  QLabel* lbuymoneyall;
  QLabel* lmoneyone;
  QPushButton* lbuykey;

  void buildLayout();
  void wire();
  void wireHistory();
  QWidget* buildGroupBox();
  void wireGroups();
  // After the list is filled: the tag columns from the history, the filter's groups, the filter.
  void fillTags();
  // Changes one tag (what: 分组, 设备) of the chosen keywords in the history file; the number
  // changed, 0 when none was (the user told why).
  int retagChosen(const std::function<void(history::KeywordTag&)>& change, const QString& what);
  QList<BulkAdd::Outcome> runBulk(
      const QList<mainwindow::bulk::BulkLine>& lines,
      const std::function<void(int, int, const BulkAdd::Outcome&)>& shown);
  void onBlockPage(const QString& engine);
  bool onVerificationPage(const EngineLanes::Checking& checking, const QUrl& shown,
                          std::unique_ptr<VerificationWindow>& window);
  // The engine and keyword of the page Web0 asked last.
  EngineLanes::Checking checkingInWeb0() const;

  KeywordContext ctx_;
  std::unique_ptr<browser::Browser> web0Browser_;
  std::unique_ptr<browser::Browser> webgoBrowser_;
  std::unique_ptr<ResultWalker> walker_;
  std::unique_ptr<VerificationWindow> verification_;  // made at the first verification page
  VerificationList* pending_ = nullptr;
  bool unattended_ = false;     // the run going on now has nobody watching
  QString checkingBase_;        // the engine address of the page asked now
  QString checkingKeyword_;     // and its keyword
  QStringList skippedEngines_;  // engines the user skipped (跳过) in this operation
  std::unique_ptr<KeywordList> list_;
  std::unique_ptr<RankExtras> rankExtras_;
  std::unique_ptr<RankUpdate> rankUpdate_;
  std::unique_ptr<KeywordEditing> editing_;
  std::unique_ptr<EngineLanes> engineLanes_;
  std::map<QString, std::unique_ptr<VerificationWindow>> laneVerification_;  // by engine
  history::HistoryStore* history_ = nullptr;
  std::function<QString()> accountCode_;
};
