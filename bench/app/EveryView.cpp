#include "bench/app/EveryView.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/ClientApp.h"
#include "bench/support/Figures.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "mainwindow/Fdomain.h"

namespace {

// A step that has not ended by then is stopped, as the stop button would.
constexpr int kStepBoundMs = 180000;

// The bench has no one to clear a verification page: 跳过 is pressed whenever the window waits.
class VerificationSkipper : public QObject {
 public:
  VerificationSkipper() {
    connect(&timer_, &QTimer::timeout, this, [] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        auto* skip = top->findChild<QPushButton*>(QStringLiteral("verificationSkip"));
        if (skip && skip->isVisible()) skip->click();
      }
    });
    timer_.start(200);
  }

 private:
  QTimer timer_;
};

template <class T>
T* child(QWidget& parent, const char* name) {
  auto* found = parent.findChild<T*>(QLatin1String(name));
  if (!found) qFatal("bench_app: no %s in the main window", name);
  return found;
}

}  // namespace

std::vector<ViewStep> useEveryView(ClientApp& client, quint16 sitePort,
                                   common::dialogs::DialogCapture& capture,
                                   const std::function<void(const QString&)>& after) {
  Fdomain& main = client.mainWindow();
  VerificationSkipper skipper;
  std::vector<ViewStep> steps;
  auto step = [&](const char* name, QWidget* tab, const std::function<void()>& act) {
    if (tab) main.tabcontrolnew->setCurrentWidget(tab);
    common::wait::forMs(300);  // the tab is shown and painted, as the user sees it first
    capture.messages.clear();
    bool stopped = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] {
      stopped = true;
      client.stopFlag().set();
    });
    bound.start(kStepBoundMs);
    const qint64 start = bench::monotonicNs();
    act();
    ViewStep s{QString::fromUtf8(name), bench::msSince(start), stopped, capture.takeMessages()};
    steps.push_back(s);
    if (after) after(s.name);
  };

  step("keyword list, rank update (Web0)", main.TabControlPage3, [&] {
    child<QPushButton>(main, "lmykeylist")->click();
    child<QPushButton>(main, "PushButton6")->click();
  });
  step("optimisation run (Web0, Webgo)", nullptr,
       [&] { child<QPushButton>(main, "lwebgo")->click(); });
  step("page analysis of the demo site (lseoweb)", main.TabControlPage4, [&] {
    child<QLineEdit>(main, "lseourl")
        ->setText(QStringLiteral("http://www.demo-shop.site.localhost:%1/").arg(sitePort));
    child<QPushButton>(main, "lseoapply")->click();
  });
  step("rewriting through the translator (lwebtran)", main.TabControlPage7, [&] {
    child<QPlainTextEdit>(main, "larticle_content")
        ->setPlainText(QStringLiteral("网站优化是一项长期的工作。\r\n好的内容让用户留下来。"));
    child<QPushButton>(main, "lreset")->click();
  });
  step("article preview opened and closed (lview)", nullptr, [&] {
    child<QLineEdit>(main, "larticle_title")->setText(QStringLiteral("网站优化"));
    child<QPushButton>(main, "lpreview")->click();  // returns once the preview is written
    common::wait::forMs(1000);                      // read
    child<QPushButton>(main, "lcloseview")->click();
  });
  return steps;
}
