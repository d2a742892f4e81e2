#pragma once

#include <QMainWindow>
#include <QString>

#include "config/AdvertRotation.h"
#include "config/ServiceConfig.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;
class MarkupButton;
class ProgressView;
class ServiceDatabase;
class StatusBox;
class StatusPanel;
class StopFlag;

// The main window: the page control with the four tabs, the status panel, the link and upgrade
// buttons, the advertisement line and the program's end. The subsystems build their controls
// into the page widgets it hands out; the composition root wires its signals.
class Fdomain : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kAdvertIntervalMs = 30000;

  Fdomain(StopFlag& stop, ServiceDatabase& db, QWidget* parent = nullptr);
  ~Fdomain() override;

  StatusBox& statusBox();
  StopFlag& stopFlag() { return stop_; }

  // Shows the configuration values in the window's controls (version, upgrade buttons, contact
  // buttons, web list) and keeps them for the link buttons.
  void showConfig(const ServiceConfig& config);
  const ServiceConfig& config() const { return config_; }

  // 0 until the first activation has run, then 1.
  int firstActivationMark() const { return firstActivationMark_; }

  // Asked when the window is closed: true when the close was answered otherwise (the client
  // keeps running in the tray) and the program must not end.
  void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }
  // The number of verification pages waiting; the status line's button shows it.
  void showPendingCount(int count);

  // One advertisement tick (what Timer1 runs).
  void rotateAdvert();

  // Page control and pages.
  QTabWidget* tabcontrolnew;
  QWidget* TabControlPage3;  // tab 0 "关键词排名优化"
  QWidget* TabControlPage7;  // tab 1 "伪原创"
  QWidget* TabControlPage4;  // tab 2 "网站SEO分析"
  QWidget* TabControlPage1;  // tab 3 "软件帐户信息", left
  QWidget* TabControlPage5;  // tab 3 "软件帐户信息", right

  StatusPanel* floadtxt;
  ProgressView* lprogress;    // progress of the long runs, below the tabs
  QLabel* lhide_process;      // busy label of the keyword list
  QLabel* lbuymoneyone_hide;  // "100" once activated

  // Version and upgrade.
  QLabel* lvertext;
  QPushButton* lupnew;
  MarkupButton* lupnew2;
  QPushButton* lupnew3;

  // Link buttons and the buttons of the window's own bar.
  QPushButton* lhelp;
  QPushButton* lweburltop;
  QPushButton* lweburl;
  QPushButton* lemail;
  QPushButton* lqq;
  QPushButton* ltaobao;
  QPushButton* lhomeurl;
  QPushButton* lkeymsg;      // 说明: the keyword purchase panel
  QPushButton* PushButton1;  // 暂停: the stop request
  QPushButton* loutb;        // 退出
  QPushButton* lclientset;   // 设置: the client settings dialog
  QLabel* lschedule;         // status line: the next daily rank update
  QLabel* lrunreport;        // status line: how the last unattended rank update ended
  QPushButton* lpending;     // status line: "待验证（n）", the list of verification pages
  QListWidget* lweblist;

  // Configuration values kept hidden.
  QLabel* lip;
  QLabel* lbakuser;

  // The advertisement line.
  QTimer* Timer1;
  QLabel* ladtext;
  QLabel* ladstat;
  QLabel* ladid;
  QLabel* ladaddress;

 signals:
  // The first activation: the pages fill their choice lists, engine lists, keyword tree and
  // translator page. Emitted once, after tab 0 is selected and lhide_process is "0".
  void firstActivated();
  // Close, exit button: the stop flag is already set; the program must end.
  void endRequested();
  // 设置 was pressed: the client settings dialog should open.
  void clientSettingsRequested();
  // 待验证 was pressed.
  void pendingRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildLayout();
  void wireButtons();
  void runFirstActivation();
  void requestEnd();
  void showAdvert(const AdvertTick& tick);

  StopFlag& stop_;
  ServiceDatabase& db_;
  ServiceConfig config_;
  int firstActivationMark_ = 0;
  bool loaded_ = false;
  std::function<bool()> closeGuard_;
};
