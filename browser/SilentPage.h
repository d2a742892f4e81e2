#pragma once

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

namespace browser {

struct PageOptions {
  bool silent = true;
  bool acceptBadCertificates = false;
  bool scriptsEnabled = true;
  bool remoteLoads = true;
  // The page asks and lays out as a phone: requests carry the phone's user agent, so engines
  // answer with their mobile results pages, and each new document's scripts see the phone
  // (phoneScript()); the view's width is the facade's part (Browser::setMobile).
  bool mobile = false;
};

// The phone the mobile results pages are asked as.
inline constexpr char kMobileUserAgent[] =
    "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/118.0.0.0 Mobile Safari/537.36";

// The layout width of the phone, in CSS pixels, that a view showing a phone's page is held to.
inline constexpr int kPhoneWidth = 412;
inline constexpr int kPhoneHeight = 915;

// Run in each new document of a page that asks as a phone, before the page's own scripts: the
// navigator and screen a script reads say the same phone as the user agent the requests carry.
// Qt WebEngine has no per-page device emulation; the layout width comes from the view.
QString phoneScript();

// Blocks every network request of its page while remote loads are off; sets the phone's user agent
// on each one while the page asks as a phone.
class RequestBlocker : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
  bool blocking = false;
  bool mobile = false;
  int blocked = 0;
};

// The page every facade installs: silent mode, dialogs through common/widgets/Dialogs.h when not
// silent, certificate policy, new-window hand-over, preview restrictions. Use it through
// browser::Browser, which hears what the page reports through its signals and answers a new
// window through the handler; the page knows nothing of the facade.
class SilentPage : public QWebEnginePage {
  Q_OBJECT
 public:
  explicit SilentPage(QObject* parent = nullptr);

  // The page a new window of this page opens in; nullptr (and without a handler) the window is
  // not opened.
  void setNewWindowHandler(std::function<QWebEnginePage*()> handler) {
    newWindow_ = std::move(handler);
  }

  void applyOptions(const PageOptions& options);
  const PageOptions& options() const { return options_; }
  int blockedRequests() const { return blocker_->blocked; }

 signals:
  // Every alert, confirm and prompt ("alert: ", "confirm: ", "prompt: " and the page's text),
  // silent or not.
  void dialogSeen(const QString& kind, const QString& text);
  void certificateRejected(const QUrl& url, const QString& description);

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
  std::function<QWebEnginePage*()> newWindow_;
  PageOptions options_;
  RequestBlocker* blocker_;
};

}  // namespace browser
