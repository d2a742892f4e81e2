#include "browser/SilentPage.h"

#include <QWebEngineCertificateError>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include "browser/Browser.h"
#include "common/widgets/Dialogs.h"

namespace browser {

void RequestBlocker::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (!blocking) return;
  const QString scheme = info.requestUrl().scheme().toLower();
  if (scheme == u"data" || scheme == u"about" || scheme == u"blob") return;
  ++blocked;
  info.block(true);
}

SilentPage::SilentPage(Browser* facade, QObject* parent)
    : QWebEnginePage(parent), facade_(facade), blocker_(new RequestBlocker(this)) {
  setUrlRequestInterceptor(blocker_);
  settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  connect(this, &QWebEnginePage::certificateError, this,
          [this](const QWebEngineCertificateError& error) {
            QWebEngineCertificateError e = error;
            if (options_.acceptBadCertificates && e.isOverridable()) {
              e.acceptCertificate();
              return;
            }
            e.rejectCertificate();
            if (facade_) {
              facade_->certErrors_ << e.url().toString() + QStringLiteral(" | ") + e.description();
              emit facade_->certificateRefused(e.url(), e.description());
            }
          });
  applyOptions(options_);
}

void SilentPage::applyOptions(const PageOptions& options) {
  options_ = options;
  settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, options.scriptsEnabled);
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                           options.remoteLoads);
  settings()->setAttribute(QWebEngineSettings::AutoLoadImages, true);
  blocker_->blocking = !options.remoteLoads;
}

QWebEnginePage* SilentPage::createWindow(WebWindowType) {
  if (!facade_) return nullptr;
  ++facade_->newWindows_;
  Browser* target = facade_->newWindowTarget_;
  if (!target) return nullptr;
  SilentPage* page = target->pageForNewWindow();
  emit facade_->newWindowOpened(target);
  return page;
}

void SilentPage::javaScriptAlert(const QUrl&, const QString& msg) {
  if (facade_) facade_->noteDialog(QStringLiteral("alert: "), msg);
  if (!options_.silent) dialogs::showMessage(msg);
}

bool SilentPage::javaScriptConfirm(const QUrl&, const QString& msg) {
  if (facade_) facade_->noteDialog(QStringLiteral("confirm: "), msg);
  if (!options_.silent) return dialogs::askYesNo(msg);
  return options_.confirmAnswer;
}

bool SilentPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString&, QString*) {
  if (facade_) facade_->noteDialog(QStringLiteral("prompt: "), msg);
  return false;  // cancelled, silent or not: the client never answers a page's prompt
}

void SilentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                          const QString& message, int lineNumber,
                                          const QString& sourceID) {
  if (options_.silent) return;
  QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

bool SilentPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (!options_.remoteLoads) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"data" || scheme == u"about";
  }
  return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

}  // namespace browser
