#pragma once

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

namespace browser {

class Browser;

struct PageOptions {
  bool silent = true;
  bool confirmAnswer = false;
  bool acceptBadCertificates = false;
  bool scriptsEnabled = true;
  bool remoteLoads = true;
};

// Blocks every network request of its page while remote loads are off.
class RequestBlocker : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
  bool blocking = false;
  int blocked = 0;
};

// The page every facade installs: silent mode, dialogs through common/widgets/Dialogs.h when not
// silent, certificate policy, new-window hand-over, preview restrictions. Use it through
// browser::Browser.
class SilentPage : public QWebEnginePage {
  Q_OBJECT
 public:
  explicit SilentPage(Browser* facade, QObject* parent = nullptr);

  void applyOptions(const PageOptions& options);
  const PageOptions& options() const { return options_; }
  int blockedRequests() const { return blocker_->blocked; }

 protected:
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptAlert(const QUrl& origin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& msg) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int lineNumber, const QString& sourceID) override;
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

 private:
  QPointer<Browser> facade_;
  PageOptions options_;
  RequestBlocker* blocker_;
};

}  // namespace browser
