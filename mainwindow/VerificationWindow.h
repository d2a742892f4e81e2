#pragma once

#include <QUrl>
#include <QWidget>
#include <memory>

#include "common/StopFlag.h"

class QLabel;
class QPushButton;
class QWebEngineView;
namespace browser {
class Browser;
}

// The window a verification page is cleared in: it shows the page the engine answered with in
// a visible browser, with "请在页面中完成验证，然后点击“继续”" and the buttons 继续 (ask the same
// page again) and 跳过 (the keyword could not be checked). The operation waits, yielding, until a
// button is pressed, the window is closed (跳过) or the stop flag is set (跳过).
class VerificationWindow : public QWidget {
  Q_OBJECT

 public:
  static const QString kPrompt;

  explicit VerificationWindow(StopFlag& stop, QWidget* parent = nullptr);
  ~VerificationWindow() override;

  // Shows the page and waits for the user; true for 继续.
  bool ask(const QUrl& page);
  browser::Browser& browser() { return *browser_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  enum class Choice { None, Continue, Skip };
  StopFlag& stop_;
  QLabel* prompt_ = nullptr;
  QWebEngineView* view_ = nullptr;
  QPushButton* continue_ = nullptr;
  QPushButton* skip_ = nullptr;
  std::unique_ptr<browser::Browser> browser_;
  Choice choice_ = Choice::None;
};
