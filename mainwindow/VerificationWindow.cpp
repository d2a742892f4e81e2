#include "mainwindow/VerificationWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "browser/Browser.h"
#include "common/Named.h"
#include "common/Wait.h"

const QString VerificationWindow::kPrompt = QStringLiteral("请在页面中完成验证，然后点击“继续”");

VerificationWindow::VerificationWindow(StopFlag& stop, QWidget* parent)
    : QWidget(parent, Qt::Window), stop_(stop) {
  setObjectName(QStringLiteral("verificationWindow"));
  setWindowTitle(QStringLiteral("验证"));
  prompt_ = named(new QLabel(kPrompt, this), "verificationPrompt");
  prompt_->setTextFormat(Qt::PlainText);
  view_ = named(new QWebEngineView(this), "verificationView");
  continue_ = named(new QPushButton(QStringLiteral("继续"), this), "verificationContinue");
  skip_ = named(new QPushButton(QStringLiteral("跳过"), this), "verificationSkip");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(continue_);
  buttons->addWidget(skip_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(view_, 1);
  layout->addLayout(buttons);
  resize(1000, 700);
  // The page is the user's to act on: dialogs and scripts as in an ordinary browser window.
  browser_ = std::make_unique<browser::Browser>(view_);
  browser_->setSilent(false);
  connect(continue_, &QPushButton::clicked, this, [this] { choice_ = Choice::Continue; });
  connect(skip_, &QPushButton::clicked, this, [this] { choice_ = Choice::Skip; });
}

VerificationWindow::~VerificationWindow() = default;

void VerificationWindow::closeEvent(QCloseEvent* event) {
  if (choice_ == Choice::None) choice_ = Choice::Skip;
  event->accept();
}

bool VerificationWindow::ask(const QUrl& page) {
  choice_ = Choice::None;
  browser_->navigate(page);
  show();
  raise();
  activateWindow();
  // The user takes as long as needed; the stop button and quitting end the wait.
  common::wait::Loop loop;
  loop.wakeOn(continue_, &QPushButton::clicked);
  loop.wakeOn(skip_, &QPushButton::clicked);
  loop.run(&stop_, common::wait::kNoBound,
           [this] { return choice_ != Choice::None || !isVisible(); });
  hide();
  browser_->stopLoading();
  // The next verification page loads anew; the hidden window keeps no renderer meanwhile (the
  // cleared page's cookies stay with the profile).
  browser_->releasePage();
  return choice_ == Choice::Continue && !stop_.isSet();
}
