#include "browser/SilentPage.h"

#include <QWebEngineCertificateError>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include "common/widgets/Dialogs.h"

namespace browser {

void RequestBlocker::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (mobile) info.setHttpHeader(QByteArrayLiteral("User-Agent"), QByteArray(kMobileUserAgent));
  if (!blocking) return;
  const QString scheme = info.requestUrl().scheme().toLower();
  if (scheme == u"data" || scheme == u"about" || scheme == u"blob") return;
  ++blocked;
  info.block(true);
}

SilentPage::SilentPage(QObject* parent)
    : QWebEnginePage(parent), blocker_(new RequestBlocker(this)) {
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
            emit certificateRejected(e.url(), e.description());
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
  blocker_->mobile = options.mobile;
}

QWebEnginePage* SilentPage::createWindow(WebWindowType) {
  return newWindow_ ? newWindow_() : nullptr;
}

void SilentPage::javaScriptAlert(const QUrl&, const QString& msg) {
  emit dialogSeen(QStringLiteral("alert: "), msg);
  if (!options_.silent) common::dialogs::showMessage(msg);
}

bool SilentPage::javaScriptConfirm(const QUrl&, const QString& msg) {
  emit dialogSeen(QStringLiteral("confirm: "), msg);
  if (!options_.silent) return common::dialogs::askYesNo(msg);
  return false;
}

bool SilentPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString&, QString*) {
  emit dialogSeen(QStringLiteral("prompt: "), msg);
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
