#include "app/ClientApp.h"

#include "app/RunNotice.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include "account/AccountPage.h"
#include "account/KeywordPurchaseController.h"
#include "analysis/AnalysisPage.h"
#include "articles/ArticlePage.h"
#include "common/ClientSettings.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "config/ClientSettingsDialog.h"
#include "config/FData.h"
#include "config/HelpPanel.h"
#include "config/LinkActions.h"
#include "config/ServiceConfigStore.h"
#include "exchange/OptimisationRun.h"
#include "history/HistoryStore.h"
#include "history/RankScheduler.h"
#include "history/RetryQueue.h"
#include "mainwindow/Fdomain.h"
#include "mainwindow/KeywordPage.h"
#include "mainwindow/ProgressView.h"
#include "mainwindow/ResultWalker.h"
#include "mainwindow/VerificationList.h"
#include "startup/AccountConfirmation.h"
#include "startup/SignUpWindow.h"
#include "startup/StartupWindow.h"
#include "startup/fload.h"

ClientApp::ClientApp(QObject* parent) : QObject(parent) {
  StopFlag& stop = signIn_.stopFlag();
  ServiceDatabase& db = signIn_.database();

  config_ = std::make_unique<ServiceConfigStore>(db);
  config_->setSupportAddress(ClientSettings::current().supportAddress());
  config_->setProgramEnd([this] { endProgram(1); });
  fdata_ = std::make_unique<FData>();

  main_ = std::make_unique<Fdomain>(stop, db);
  StatusBox& status = main_->statusBox();
  AccountContext& account = signIn_.account();
  keywords_ = new KeywordPage(main_->TabControlPage3, db, stop, status, *main_->lhide_process,
                              [&db, &account] { return GetMyCode(db, account); });
  articles_ = new ArticlePage(main_->TabControlPage7, stop, status);
  analysis_ = new analysis::AnalysisPage(main_->TabControlPage4, db, stop, status);
  accountPage_ = new AccountPage(main_->TabControlPage1, main_->TabControlPage5, db, account);
  accountPage_->attachPurchase(keywords_->purchaseWidgets(),
                               [this] { keywords_->ShowMyKeywords(); });
  keywords_->setProgress(main_->lprogress);
  articles_->setProgress(main_->lprogress);
  analysis_->options().deadLinkProgress = main_->lprogress;

  // The optimisation run drives the keyword tab's two browsers; the echo page is the service's
  // lip, or client.ini's echo_url while no configuration has been loaded.
  optimisation_ = std::make_unique<OptimisationRun>(
      db, stop, status, keywords_->web0Browser(), keywords_->webgoBrowser(),
      [&db, &account] { return GetMyCode(db, account); },
      [this] {
        const QString lip = config_->config().ip.trimmed();
        return lip.isEmpty() ? ClientSettings::current().echoUrl() : lip;
      },
      [this] { keywords_->ShowMyKeywords(); });
  optimisation_->setProgress(main_->lprogress);
  optimisation_->setVerifier(
      [this](const QUrl& shown) { return keywords_->askVerification(shown); });
  connect(keywords_, &KeywordPage::optimisationRequested, this,
          [this] { optimisation_->StartOptimisation(); });
  connect(accountPage_, &AccountPage::helpPanelRequested, this,
          [this](const QString& title, const QString& instruction, const QString& content) {
            showHelpPanel(main_.get(), HelpPanel{title, instruction, content});
          });
  connect(accountPage_, &AccountPage::reloginRequested, this, &ClientApp::relogin);

  connect(config_.get(), &ServiceConfigStore::loaded, fdata_.get(), &FData::showConfig);
  connect(config_.get(), &ServiceConfigStore::loaded, main_.get(), &Fdomain::showConfig);
  connect(config_.get(), &ServiceConfigStore::loaded, keywords_,
          [this](const ServiceConfig& c) { keywords_->showUnitPrice(c.moneyOne); });
  connect(config_.get(), &ServiceConfigStore::loaded, accountPage_, [this](const ServiceConfig& c) {
    accountPage_->setServiceValues(c.payByAlipay, c.qq, c.mail);
  });

  fload& login = signIn_.loginWindow();
  login.setConfigurationLoader([this] { config_->ensureLoaded(); });
  login.setPasswordPageAddress([this] {
    if (!config_->ensureLoaded()) return QString();
    return config::links::addressUrl(config_->config().regTransUrl).toString();
  });
  connect(&login, &fload::signedIn, this, &ClientApp::showMainWindow);

  // Sign-up opens beside the login window with its name and the installation's promoter code;
  // a sign-up with auto-login fills the login window and signs in through it.
  signUp_ = std::make_unique<SignUpWindow>(db);
  connect(&login, &fload::signUpRequested, this, [this](const QString& userName) {
    signUp_->openWith(userName, signIn_.loginWindow().promoterCode());
  });
  connect(signUp_.get(), &SignUpWindow::autoLoginRequested, this,
          [this](const QString& userName, const QString& password) {
            signIn_.loginWindow().signInAs(userName, password);
          });

  wireRankTracking();

  connect(main_.get(), &Fdomain::firstActivated, this, &ClientApp::onFirstActivation);
  connect(main_.get(), &Fdomain::endRequested, this, [this] { endProgram(0); });
  // The program's termination from outside (session end, a later copy) stops running loops too.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { signIn_.stopFlag().set(); });
}

ClientApp::~ClientApp() {
  notice_.reset();
  schedule_.reset();
  retries_.reset();
  // The run drives the keyword page's browsers; the pages go with the main window.
  optimisation_.reset();
  main_.reset();
}

void ClientApp::start() {
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  startup_ = std::make_unique<StartupWindow>(program);
  connect(startup_.get(), &StartupWindow::showLogin, this, &ClientApp::showLoginWindow);
  connect(startup_.get(), &StartupWindow::closeRequested, this, [this] { endProgram(0); });
  startup_->load();
}

void ClientApp::openHistory() {
  if (history_) return;
  // Once per run, in the working folder beside set.dat. Without it the client goes on, and the
  // user is told once why no history is kept.
  history_ = std::make_unique<history::HistoryStore>(history::HistoryStore::defaultFileName());
  if (!history_->open()) common::dialogs::showMessage(history_->errorMessage());
  history_->setFailureHandler(
      [](const QString& message) { common::dialogs::showMessage(message); });
  AccountContext& account = signIn_.account();
  // A store that did not open records nothing and the history view repeats its message.
  keywords_->setHistory(history_.get(), [&account] { return account.code; });
  // Every verdict passes the retry queue on its way to the history.
  retries_->setNext(history_.get());
  keywords_->context().verdicts = retries_.get();
}

void ClientApp::showMainWindow() {
  openHistory();
  // After 重新登录 this may be another account: what the previous one left on screen goes.
  keywords_->clearAccountData();
  main_->lprogress->hide();
  accountPage_->refresh();
  main_->show();
  main_->raise();
  main_->activateWindow();
  common::wait::yield();
  main_->statusBox().hideBox();
  common::wait::yield();
  keywords_->showListAtSignIn();
  // A purchase whose outcome was unknown when the client last ran is found out and told now.
  if (KeywordPurchaseController* purchase = accountPage_->purchase()) purchase->settleKept();
  keywords_->pendingVerifications().keepOnly(signIn_.account().code);
  schedule_->signIn(signIn_.account().code);
}

void ClientApp::relogin() {
  // The account context stays until the next sign-in refills it; the main window is hidden
  // meanwhile, so nothing acts on it. A guarded service's session ends here.
  database().endSession();
  schedule_->signOut();
  showLoginWindow();
  main_->hide();
}

void ClientApp::showLoginWindow() {
  fload& login = signIn_.loginWindow();
  login.show();
  login.raise();
  login.activateWindow();
}

void ClientApp::onFirstActivation() {
  articles_->fillArticleKinds();
  keywords_->fillEngineLists();
  articles_->LoadKeyTree();
  articles_->openTranslator();
}

void ClientApp::endProgram(int code) {
  signIn_.stopFlag().set();
  database().endSession();
  main_->Timer1->stop();
  QCoreApplication::exit(code);
}

bool ClientApp::operationRunning() const {
  // A wait of the wait helper, a nested event loop (a modal box, a menu) or the list's rebuild:
  // something runs that a rank update must not start inside of.
  return common::wait::depth() > 0 || QThread::currentThread()->loopLevel() > 1 ||
         QApplication::activeModalWidget() != nullptr ||
         main_->lhide_process->text().trimmed() == QLatin1String("1") ||
         (!main_->isVisible() && !inTray_);
}

void ClientApp::wireRankTracking() {
  schedule_ = std::make_unique<history::RankScheduler>(history::RankScheduler::defaultFileName());
  schedule_->setBusy([this] { return operationRunning(); });
  schedule_->setRunner([this] {
    // Nobody may be at the screen: no box and no window stops it.
    keywords_->updateRanksUnattended();  // clears the stop flag as it starts
    signIn_.stopFlag().set();
  });
  schedule_->setOffer([this](const QDateTime& missed) {
    // An account without keywords has nothing to offer: its update ends at once without a box.
    if (keywords_->keywordRows() == 0) return true;
    return common::dialogs::askYesNo(QStringLiteral("今天 %1 的定时排名更新没有运行，现在更新吗？")
                                         .arg(missed.toString(QStringLiteral("HH:mm"))));
  });
  schedule_->setFailureHandler(
      [](const QString& message) { common::dialogs::showMessage(message); });
  connect(schedule_.get(), &history::RankScheduler::statusChanged, main_->lschedule,
          &QLabel::setText);

  retries_ = std::make_unique<history::RetryQueue>();
  retries_->setBusy([this] { return operationRunning(); });
  retries_->setAccount(
      [this] { return main_->isVisible() || inTray_ ? signIn_.account().code : QString(); });
  retries_->setRunner([this](qint64 id) { return keywords_->retryKeyword(id); });
  keywords_->context().retryNote = [this](qint64 lid) {
    return retries_->gridText(signIn_.account().code, lid);
  };
  connect(retries_.get(), &history::RetryQueue::changed, keywords_,
          [this] { keywords_->showRetryNotes(); });

  connect(main_.get(), &Fdomain::clientSettingsRequested, this, [this] {
    ClientSettingsDialog dialog(QStringLiteral("client.ini"), main_.get());
    if (dialog.exec() == QDialog::Accepted) applyClientSettings();
  });
  wireUnattendedRuns();
  applyClientSettings();
  schedule_->start();
  retries_->start();
}

void ClientApp::wireUnattendedRuns() {
  notice_ = std::make_unique<RunNotice>(*main_->lrunreport, *main_);
  connect(notice_.get(), &RunNotice::restoreRequested, this, &ClientApp::restoreWindow);
  VerificationList& pending = keywords_->pendingVerifications();
  keywords_->setRunReporter([this, &pending](const RankUpdate::Summary& summary) {
    QString line = RankUpdate::summaryLine(summary);
    if (pending.count() > 0) line += QStringLiteral("；待验证%1个").arg(pending.count());
    QStringList details = summary.changes;
    if (!summary.unchecked.isEmpty()) details << summary.unchecked;
    notice_->report(QStringLiteral("定时排名更新"), line, details);
  });
  connect(&pending, &VerificationList::countChanged, main_.get(), &Fdomain::showPendingCount);
  connect(main_.get(), &Fdomain::pendingRequested, this, [&pending] {
    pending.show();
    pending.raise();
    pending.activateWindow();
  });
  // A cleared page: its keyword is checked again at once.
  connect(&pending, &VerificationList::cleared, this,
          [this](const QString& account, qint64 id) { retries_->retrySoon(account, id); });
  main_->setCloseGuard([this] { return keepRunningInTray(); });
}

bool ClientApp::keepRunningInTray() {
  if (!schedule_->updating()) return false;
  if (!common::dialogs::askYesNo(QStringLiteral(
          "定时排名更新正在进行，是否在系统托盘中继续运行？\n选择“否”将停止更新并退出程序。")))
    return false;
  inTray_ = true;
  if (notice_->tray()) {
    main_->hide();
  } else {
    main_->showMinimized();  // no tray to come back from: the task bar keeps it
  }
  return true;
}

void ClientApp::restoreWindow() {
  inTray_ = false;
  main_->showNormal();
  main_->raise();
  main_->activateWindow();
}

void ClientApp::applyClientSettings() {
  const ClientSettings& s = ClientSettings::current();
  schedule_->setSchedule(s.scheduleEnabled(), s.scheduleTime());
  retries_->setRules(s.retryMinutes(), s.retryPerDay());
  keywords_->walker().pacing().setRange(s.paceMinMs(), s.paceMaxMs());
  // Each engine at its own pace, side by side; the pause read when an engine's lane starts.
  keywords_->setEngineLanes(true, [](const QString& engineId) {
    const ClientSettings& now = ClientSettings::current();
    return std::pair{now.paceMinMs(engineId), now.paceMaxMs(engineId)};
  });
}
