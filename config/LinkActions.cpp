#include "config/LinkActions.h"

#include "common/widgets/Dialogs.h"

namespace config::links {

QUrl addressUrl(const QString& address) {
  const QString text = address.trimmed();
  if (text.isEmpty()) return {};
  QUrl url(text, QUrl::TolerantMode);
  // A bare host ("www.example.com/page") is a web address.
  if (url.scheme().isEmpty()) url = QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                         scheme != QLatin1String("mailto")))
    return {};
  return url;
}

bool openAddress(const QString& address) {
  const QUrl url = addressUrl(address);
  if (url.isEmpty()) {
    // A button that opens nothing says why.
    common::dialogs::showMessage(address.trimmed().isEmpty()
                                     ? QStringLiteral("该链接的地址尚未设置，无法打开")
                                     : QStringLiteral("该地址不是网页地址，无法打开：") +
                                           address.trimmed());
    return false;
  }
  common::dialogs::openUrl(url);
  return true;
}

QString helpPageAddress(const QString& webUrl) {
  return webUrl + QStringLiteral("download/help.asp");
}

void copyText(const QString& text) {
  common::dialogs::setClipboardText(text);
}

}  // namespace config::links
