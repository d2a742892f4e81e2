/*
 * Builds and runs the main window: a top bar with version, upgrade and command buttons, a four-tab
 * page control whose last tab holds two pages side by side, a progress view, an advertisement
 * line, contact link buttons and a status bar. The constructor lays out the widgets first and then
 * connects their clicks. Most link buttons open addresses read from the configuration that
 * showConfig keeps, read when the button is clicked. The first show places the window and starts
 * the advertisement timer. The first activation runs once, reached by an activation change or a
 * queued call, and emits firstActivated. Closing and the exit button both set the shared stop flag
 * and emit endRequested, unless the close guard keeps the window open.
 */
#include "mainwindow/Fdomain.h"
#include "mainwindow/ProgressView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Named.h"
#include "common/StopFlag.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/Markup.h"
#include "config/HelpPanel.h"
#include "config/LinkActions.h"
#include "mainwindow/MarkupButton.h"
#include "mainwindow/StatusPanel.h"

namespace {

// Every button built here carries an object name, so other code and tests can find it by that
// name.
QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent) {
  return named(new QPushButton(caption, parent), name);
}

// A button that looks like a link and shows the hand pointer.
QPushButton* makeLink(const QString& name, QWidget* parent) {
  // The caption stays empty until showConfig sets it from the configuration.
  auto* b = makeButton(name, QString(), parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  // With no border and an underline only on hover, the button reads as a hyperlink while still
  // emitting clicked.
  b->setStyleSheet(
      QStringLiteral("QPushButton { color: #1a4fa0; border: none; padding: 2px 6px; }"
                     "QPushButton:hover { text-decoration: underline; }"));
  return b;
}

// Hidden labels serve as named value holders that other parts of the program read and write; plain
// text keeps any "<" in a value from being taken as markup.
QLabel* makeHidden(const QString& name, QWidget* parent) {
  auto* l = named(new QLabel(parent), name);
  l->setTextFormat(Qt::PlainText);
  l->hide();
  return l;
}

QWidget* makePage(const QString& name) {
  return named(new QWidget, name);
}

// Captions from the configuration are shown as they are, "&" included.
QString literalCaption(const QString& text) {
  // Qt reads a single "&" in a button caption as a mnemonic marker and drops it, so each one is
  // doubled: "a&b" becomes "a&&b" and is shown as "a&b".
  QString t = text;
  return t.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Used only for the first placement: 100 / 15 is 6 in integer division, so the window opens 6
// pixels right of and below the screen's top-left corner.
constexpr int kTwipsPerPixel = 15;  // 1440 twips an inch at 96 dots an inch

}  // namespace

Fdomain::Fdomain(StopFlag& stop, ServiceDatabase& db, QWidget* parent)
    : QMainWindow(parent), stop_(stop), db_(db) {
  // The layout must exist before wireButtons, since the connections need the widgets that
  // buildLayout creates; the timer is only configured here and is started on the first show.
  setObjectName(QStringLiteral("Fdomain"));
  setWindowTitle(common::dialogs::programTitle());
  buildLayout();
  wireButtons();
  Timer1 = named(new QTimer(this), "Timer1");
  Timer1->setInterval(kAdvertIntervalMs);
  connect(Timer1, &QTimer::timeout, this, &Fdomain::rotateAdvert);
  resize(1024, 700);
}

Fdomain::~Fdomain() = default;

// floadtxt is created in buildLayout, so this reference is valid for the window's whole life.
StatusBox& Fdomain::statusBox() {
  return *floadtxt;
}

void Fdomain::buildLayout() {
  auto* central = named(new QWidget(this), "centralWidget");
  setCentralWidget(central);

  // Top bar: version and upgrade on the left, the window's own buttons on the right.
  lvertext = named(new QLabel(central), "lvertext");
  // All three upgrade buttons start hidden, and showConfig shows whichever of them the version
  // calls for.
  lupnew = makeButton(QStringLiteral("lupnew"), QStringLiteral("点击升级"), central);
  lupnew2 = new MarkupButton(QStringLiteral("lupnew2"), central);
  lupnew2->setMarkup(QStringLiteral("升级到新版"));
  lupnew3 =
      makeButton(QStringLiteral("lupnew3"), QStringLiteral("有重要更新 强烈建议升级"), central);
  lupnew3->setStyleSheet(QStringLiteral("QPushButton { color: #c0392b; font-weight: bold; }"));
  for (QPushButton* b :
       {static_cast<QPushButton*>(lupnew), static_cast<QPushButton*>(lupnew2), lupnew3}) {
    b->setCursor(Qt::PointingHandCursor);
    b->hide();
  }
  lweburltop = makeButton(QStringLiteral("lweburltop"), QStringLiteral("访问网页版"), central);
  lhelp = makeButton(QStringLiteral("lhelp"), QStringLiteral("帮助"), central);
  PushButton1 = makeButton(QStringLiteral("PushButton1"), QStringLiteral("暂停"), central);
  PushButton1->setToolTip(QStringLiteral("停止正在进行的操作"));
  lkeymsg = makeButton(QStringLiteral("lkeymsg"), QStringLiteral("说明"), central);
  lkeymsg->setToolTip(QStringLiteral("关键词购买说明"));
  loutb = makeButton(QStringLiteral("loutb"), QStringLiteral("退出"), central);
  lclientset = makeButton(QStringLiteral("lclientset"), QStringLiteral("设置"), central);
  lclientset->setToolTip(QStringLiteral("客户端设置：定时更新、重试、请求间隔"));

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(lvertext);
  top->addWidget(lupnew);
  top->addWidget(lupnew2);
  top->addWidget(lupnew3);
  top->addStretch(1);
  // Order on the right: web version, help, purchase notes, settings, pause, exit.
  for (QWidget* w : {lweburltop, lhelp, lkeymsg, lclientset, PushButton1, loutb}) top->addWidget(w);

  // The page control; tab 3 holds two pages side by side.
  tabcontrolnew = named(new QTabWidget(central), "tabcontrolnew");
  tabcontrolnew->setDocumentMode(false);
  // The tab order below fixes the indexes the header notes (0 keyword ranking through 3 account);
  // runFirstActivation selects index 0.
  TabControlPage3 = makePage(QStringLiteral("TabControlPage3"));
  TabControlPage7 = makePage(QStringLiteral("TabControlPage7"));
  TabControlPage4 = makePage(QStringLiteral("TabControlPage4"));
  TabControlPage1 = makePage(QStringLiteral("TabControlPage1"));
  TabControlPage5 = makePage(QStringLiteral("TabControlPage5"));
  auto* accountTab = named(new QWidget, "accountTab");
  // Zero margins and equal stretch split the account tab evenly between its two pages.
  auto* accountLayout = new QHBoxLayout(accountTab);
  accountLayout->setContentsMargins(0, 0, 0, 0);
  accountLayout->addWidget(TabControlPage1, 1);
  accountLayout->addWidget(TabControlPage5, 1);
  tabcontrolnew->addTab(TabControlPage3, QStringLiteral("关键词排名优化"));
  tabcontrolnew->addTab(TabControlPage7, QStringLiteral("伪原创"));
  tabcontrolnew->addTab(TabControlPage4, QStringLiteral("网站SEO分析"));
  tabcontrolnew->addTab(accountTab, QStringLiteral("软件帐户信息"));

  // Bottom: the advertisement line, then the contact buttons and the web list.
  auto* adCaption = named(new QLabel(QStringLiteral("公告："), central), "adCaption");
  ladtext = named(new QLabel(central), "ladtext");
  ladtext->setTextFormat(Qt::PlainText);
  ladtext->setStyleSheet(QStringLiteral("color: #b03a2e;"));
  // The line stays hidden until an advertisement tick reports a count above zero.
  ladtext->hide();
  auto* adLine = new QHBoxLayout;
  adLine->addWidget(adCaption);
  adLine->addWidget(ladtext, 1);

  auto* contactCaption = named(new QLabel(QStringLiteral("联系我们："), central), "contactCaption");
  lemail = makeLink(QStringLiteral("lemail"), central);
  lqq = makeLink(QStringLiteral("lqq"), central);
  ltaobao = makeLink(QStringLiteral("ltaobao"), central);
  lhomeurl = makeLink(QStringLiteral("lhomeurl"), central);
  lweburl = makeLink(QStringLiteral("lweburl"), central);
  lweblist = named(new QListWidget(central), "lweblist");
  // A single non-wrapping row, one text line plus 12 pixels high with no vertical scroll bar,
  // keeps the list to the height of the contact line.
  lweblist->setFlow(QListView::LeftToRight);
  lweblist->setWrapping(false);
  lweblist->setFixedHeight(lweblist->fontMetrics().height() + 12);
  lweblist->setMinimumWidth(200);
  lweblist->setMaximumWidth(360);
  lweblist->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* contacts = new QHBoxLayout;
  contacts->setSpacing(2);
  contacts->addWidget(contactCaption);
  for (QWidget* w :
       {static_cast<QWidget*>(lemail), static_cast<QWidget*>(lqq), static_cast<QWidget*>(ltaobao),
        static_cast<QWidget*>(lhomeurl), static_cast<QWidget*>(lweburl)})
    contacts->addWidget(w);
  contacts->addStretch(1);
  contacts->addWidget(lweblist, 1);

  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(4);
  layout->addLayout(top);
  // Stretch 1 gives the tabs all extra height, so the progress view, advertisement line and
  // contacts keep their natural heights.
  layout->addWidget(tabcontrolnew, 1);
  lprogress = new ProgressView(central);
  layout->addWidget(lprogress);
  layout->addLayout(adLine);
  layout->addLayout(contacts);

  // Values the operations read, never shown.
  lhide_process = makeHidden(QStringLiteral("lhide_process"), central);
  lbuymoneyone_hide = makeHidden(QStringLiteral("lbuymoneyone_hide"), central);
  lip = makeHidden(QStringLiteral("lip"), central);
  lbakuser = makeHidden(QStringLiteral("lbakuser"), central);
  ladstat = makeHidden(QStringLiteral("ladstat"), central);
  ladid = makeHidden(QStringLiteral("ladid"), central);
  ladaddress = makeHidden(QStringLiteral("ladaddress"), central);

  floadtxt = new StatusPanel(central);

  // The status line: when the daily rank update runs next.
  lschedule = named(new QLabel(this), QStringLiteral("lschedule"));
  lschedule->setTextFormat(Qt::PlainText);
  // Stretch factors 1 and 2 give the schedule a third and the run report two thirds of the status
  // bar's free width.
  statusBar()->addWidget(lschedule, 1);
  // Where an unattended update's outcome stays for the user (also where no tray exists).
  lrunreport = named(new QLabel(this), QStringLiteral("lrunreport"));
  lrunreport->setTextFormat(Qt::PlainText);  // keywords come from the database
  statusBar()->addWidget(lrunreport, 2);
  // A permanent widget sits at the right end of the status bar; it stays hidden until
  // showPendingCount reports a positive count.
  lpending = named(new QPushButton(this), QStringLiteral("lpending"));
  lpending->setFlat(true);
  lpending->hide();
  statusBar()->addPermanentWidget(lpending);
}

void Fdomain::showPendingCount(int count) {
  // With count 3 the button reads "待验证（3）" and is visible; with 0 or less it hides.
  lpending->setText(QStringLiteral("待验证（%1）").arg(count));
  lpending->setVisible(count > 0);
}

void Fdomain::wireButtons() {
  // Shows the in-program help panel and also opens the help page derived from the configured web
  // address.
  connect(lhelp, &QPushButton::clicked, this, [this] {
    showHelpPanel(this, keywordOptimisationPanel());
    config::links::openAddress(config::links::helpPageAddress(config_.webUrl));
  });
  connect(lemail, &QPushButton::clicked, this,
          [this] { config::links::openAddress(config_.mailUrl); });
  connect(lqq, &QPushButton::clicked, this, [this] { config::links::openAddress(config_.qqUrl); });
  connect(ltaobao, &QPushButton::clicked, this,
          [this] { config::links::openAddress(config_.taobaoUrl); });
  connect(lhomeurl, &QPushButton::clicked, this,
          [this] { config::links::openAddress(config_.homeUrl); });
  connect(lweburl, &QPushButton::clicked, this,
          [this] { config::links::openAddress(config_.webUrl); });
  // Forwards to lweburl's click, so both buttons open the same address.
  connect(lweburltop, &QPushButton::clicked, lweburl, &QPushButton::click);
  for (QPushButton* b : {lupnew, static_cast<QPushButton*>(lupnew2), lupnew3})
    connect(b, &QPushButton::clicked, this,
            [this] { config::links::openAddress(config_.downUrl); });
  // Only sets the stop flag; long operations are left to notice it, and no signal is emitted.
  connect(PushButton1, &QPushButton::clicked, this, [this] { stop_.set(); });
  connect(lclientset, &QPushButton::clicked, this, &Fdomain::clientSettingsRequested);
  connect(lkeymsg, &QPushButton::clicked, this,
          [this] { showHelpPanel(this, keywordPurchasePanel()); });
  connect(loutb, &QPushButton::clicked, this, &Fdomain::requestEnd);
  connect(lpending, &QPushButton::clicked, this, &Fdomain::pendingRequested);
}

void Fdomain::showConfig(const ServiceConfig& c) {
  // The lambdas in wireButtons read config_ at click time, so a later call changes where the
  // buttons go.
  config_ = c;
  lemail->setText(literalCaption(c.mail));
  lhomeurl->setText(literalCaption(c.homeUrl));
  lqq->setText(literalCaption(c.qq));
  ltaobao->setText(literalCaption(c.taobao));
  lweburl->setText(literalCaption(c.webUrl));
  lip->setText(c.ip);
  lbakuser->setText(c.bakUser);
  // The purchase area's price label, wherever its page placed it.
  common::markup::applyToLabel(lvertext, versionMarkup(c.ver));
  // Only shows buttons; a button already shown stays shown whatever the new version.
  const UpgradeButtons up = upgradeButtonsFor(c.ver);
  if (up.lupnew) lupnew->show();
  if (up.lupnew2) {
    lupnew2->show();
    lupnew2->setMarkup(upgradeMarkup(c.ver));
  }
  if (up.lupnew3) lupnew3->show();
  // addItems appends to whatever the list already holds.
  lweblist->addItems(webListItems(c.seoList));
}

void Fdomain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // showEvent runs on every show, including after a hide; loaded_ limits placement and the timer
  // start to the first one.
  if (!loaded_) {
    loaded_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const int offset = 100 / kTwipsPerPixel;
      move(screen->availableGeometry().topLeft() + QPoint(offset, offset));
    }
    // Queued with a zero delay, the call runs after the show has been processed; if a real
    // activation came first, the mark makes it return at once.
    Timer1->start();
    // Without a window manager the window may never be told it is active.
    QTimer::singleShot(0, this, &Fdomain::runFirstActivation);
  }
}

void Fdomain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Both visible and active are required so that an activation change arriving while hidden does
  // not trigger the first activation.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
    runFirstActivation();
}

void Fdomain::runFirstActivation() {
  // Guards both paths in (changeEvent and the queued call) so the body runs once.
  if (firstActivationMark_ != 0) return;
  firstActivationMark_ = 1;
  tabcontrolnew->setCurrentIndex(0);
  lhide_process->setText(QStringLiteral("0"));
  // Slots see tab 0 selected and lhide_process at "0"; lbuymoneyone_hide becomes "100" only after
  // the emit returns.
  emit firstActivated();
  lbuymoneyone_hide->setText(QStringLiteral("100"));
}

void Fdomain::closeEvent(QCloseEvent* event) {
  // Ignored first so the window is never closed by Qt itself; the program ends only through
  // endRequested.
  event->ignore();
  // A guard that answers true (for example by keeping the client in the tray) stops the close
  // here.
  if (closeGuard_ && closeGuard_()) return;
  requestEnd();
}

void Fdomain::requestEnd() {
  // The flag is set before the signal, so handlers of endRequested find running work already asked
  // to stop.
  stop_.set();
  emit endRequested();
}

void Fdomain::rotateAdvert() {
  showAdvert(RotateAdvert(db_));
}

void Fdomain::showAdvert(const AdvertTick& tick) {
  // A tick that did not run leaves every label as it was.
  if (!tick.ran) return;
  ladstat->setText(QString::number(tick.count));
  // The line is only ever shown here, never hidden again.
  if (tick.count > 0) ladtext->show();
  // Without an advertisement to show, the previous id, address and text remain.
  if (tick.shown) {
    ladid->setText(tick.shown->id);
    ladaddress->setText(tick.shown->address);
    ladtext->setText(tick.shown->text);
  }
}
