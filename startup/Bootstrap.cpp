#include "startup/Bootstrap.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

#include "common/CodePage.h"
#include "common/Dialogs.h"
#include "database/ServiceDatabase.h"
#include "startup/BootstrapAnswer.h"
#include "startup/BootstrapHost.h"

namespace {

const QString kWrong = QStringLiteral("wrong");

QString requestFailure(QNetworkReply* reply, const QStringList& certificateErrors) {
  if (!certificateErrors.isEmpty()) return certificateErrors.join(QLatin1String("; "));
  if (reply->error() == QNetworkReply::OperationCanceledError) return QStringLiteral("操作超时");
  return reply->errorString();
}

}  // namespace

Bootstrap::Bootstrap(ServiceDatabase& db, BootstrapHost& host, const ClientSettings& settings)
    : db_(db), host_(host), settings_(settings) {}

QByteArray Bootstrap::formBody() const {
  // Sent as they stand: the endpoint reads the two values literally.
  return "usernamewith=" + codepage::fromUnicode(settings_.bootstrapUser()) +
         "&passwith=" + codepage::fromUnicode(settings_.bootstrapPass());
}

QString Bootstrap::BytesToBstr(const QByteArray& body, const QString& codeBase) {
  bool ok = false;
  const QString text = codepage::decode(body, codeBase.toLatin1(), &ok);
  if (!ok) throw CharsetError(QStringLiteral("不能识别的字符集或字节序列：%1").arg(codeBase));
  return text;
}

QString Bootstrap::GetBodydata(const QString& url, const QString& coding) {
  QNetworkAccessManager manager;  // a fresh request object: no cookies, no cache
  QNetworkRequest request{QUrl(url)};
  const QByteArray body = formBody();
  // The endpoint sees these five in this order, after Host; Qt appends its own encoding and
  // language offers.
  request.setRawHeader("Referer", url.toUtf8());
  request.setRawHeader("User-Agent", "Mozilla/4.0");
  request.setRawHeader("Connection", "Keep-Alive");
  request.setRawHeader("Content-Length", QByteArray::number(body.size()));
  request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
  request.setTransferTimeout(timeoutMs_);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

  QNetworkReply* reply = manager.post(request, body);
  QStringList certificateErrors;
  QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                   [&, reply](const QList<QSslError>& errors) {
                     if (!settings_.checkCertificates()) {
                       reply->ignoreSslErrors();
                       return;
                     }
                     for (const QSslError& e : errors) certificateErrors << e.errorString();
                   });
  if (!reply->isFinished()) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Synchronous for the user: nothing typed or clicked reaches the windows meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }

  // An answer with an HTTP error status still carries a body, which is what the endpoint said;
  // failures of the connection, the protocol or the certificate carry none.
  const int code = reply->error();
  const bool httpStatus = (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
  if ((code != QNetworkReply::NoError && !httpStatus) || !certificateErrors.isEmpty()) {
    const QString description = requestFailure(reply, certificateErrors);
    delete reply;
    dialogs::showMessage(QStringLiteral("登录域名数据库出错，请联系管理员：") + description);
    return kWrong;
  }
  const QByteArray bytes = reply->readAll();
  delete reply;
  if (bytes.size() <= 1) return QString::fromLatin1(bytes);
  try {
    return BytesToBstr(bytes, coding);
  } catch (const CharsetError& e) {
    dialogs::showMessage(QStringLiteral("登录域名数据库出错，请联系管理员：") + e.description());
    return kWrong;
  }
}

void Bootstrap::lconnrun() {
  // A timer firing inside the request's event loop must not start a second request.
  if (running_) return;
  running_ = true;
  StopFlag& stop = db_.stopFlag();
  stop.clear();
  StatusBox& status = host_.statusPanel();
  status.showText(QStringLiteral("正在连接数据库，请稍候"));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

  bool failedWithError = false;
  lastAnswer_ = GetBodydata(settings_.bootstrapUrl(), QStringLiteral("utf-8"));
  const auto choice = bootstrapanswer::choose(lastAnswer_, host_.networkLine());
  QString errorDescription;
  if (choice.outcome == bootstrapanswer::Outcome::Fault) {
    failedWithError = true;
    errorDescription = choice.error;
  } else if (choice.outcome == bootstrapanswer::Outcome::Chosen) {
    connectionString_ = choice.connection;
    if (!stop.isSet()) {
      try {
        db_.open(connectionString_);
      } catch (const DbError& e) {
        failedWithError = true;
        errorDescription = e.description();
      }
    }
  }

  if (failedWithError) {
    stop.set();
    dialogs::showMessage(QStringLiteral("数据库连接出错，请稍后重试，或联系管理员：") +
                         settings_.supportAddress() + QStringLiteral("：") + errorDescription);
  } else if (!db_.isOpen()) {
    stop.set();
    dialogs::showMessage(QStringLiteral("数据库登录失败，请重试"));
  }
  status.hideBox();
  running_ = false;
}
