#include "browser/SilentPage.h"

#include <QWebEngineCertificateError>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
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

namespace {
const QString kPhoneScriptName = QStringLiteral("phone");
}

QString phoneScript() {
  return QStringLiteral(
             "(function () {"
             " var ua = '%1';"
             " function as(o, k, v) {"
             "  try { Object.defineProperty(o, k, {get: function () { return v; },"
             " configurable: true}); } catch (e) {}"
             " }"
             " as(Navigator.prototype, 'userAgent', ua);"
             " as(Navigator.prototype, 'appVersion', ua.slice(8));"
             " as(Navigator.prototype, 'platform', 'Linux armv8l');"
             " as(Navigator.prototype, 'maxTouchPoints', 5);"
             " as(Screen.prototype, 'width', %2); as(Screen.prototype, 'availWidth', %2);"
             " as(Screen.prototype, 'height', %3); as(Screen.prototype, 'availHeight', %3);"
             "})();")
      .arg(QLatin1String(kMobileUserAgent))
      .arg(kPhoneWidth)
      .arg(kPhoneHeight);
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
  // Taken up by the next document; the one shown keeps what it was made with.
  QWebEngineScriptCollection& all = scripts();
  const QList<QWebEngineScript> present = all.find(kPhoneScriptName);
  if (options.mobile && present.isEmpty()) {
    QWebEngineScript phone;
    phone.setName(kPhoneScriptName);
    phone.setInjectionPoint(QWebEngineScript::DocumentCreation);
    phone.setWorldId(QWebEngineScript::MainWorld);
    phone.setRunsOnSubFrames(true);
    phone.setSourceCode(phoneScript());
    all.insert(phone);
  } else if (!options.mobile) {
    for (const QWebEngineScript& s : present) all.remove(s);
  }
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
