#include "startup/Bootstrap.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopedValueRollback>
#include <QUrl>

#include "common/CodePage.h"
#include "common/Logging.h"
#include "common/widgets/Dialogs.h"
#include "database/ConnectionString.h"
#include "database/ServiceDatabase.h"
#include "startup/BootstrapAnswer.h"
#include "startup/BootstrapHost.h"
#include "web/HttpGet.h"

namespace {

const QString kWrong = QStringLiteral("wrong");

}  // namespace

Bootstrap::Bootstrap(ServiceDatabase& db, BootstrapHost& host, const ClientSettings& settings)
    : db_(db), host_(host), settings_(settings) {}

QByteArray Bootstrap::formBody() const {
  // Sent as they stand: the endpoint reads the two values literally.
  return "usernamewith=" + common::codepage::fromUnicode(settings_.bootstrapUser()) +
         "&passwith=" + common::codepage::fromUnicode(settings_.bootstrapPass());
}

QString Bootstrap::BytesToBstr(const QByteArray& body, const QString& codeBase) {
  bool ok = false;
  const QString text = common::codepage::decode(body, codeBase.toLatin1(), &ok);
  if (!ok) throw CharsetError(QStringLiteral("不能识别的字符集或字节序列：%1").arg(codeBase));
  return text;
}

QString Bootstrap::GetBodydata(const QString& url, const QString& coding) {
  // The same request writer as every other request of the client: the endpoint sees Host and the
  // five headers in their order, nothing else.
  web::HttpRequest request;
  request.method = "POST";
  request.body = formBody();
  request.timeoutMs = timeoutMs_;
  request.maxBodyBytes = kMaxBodyBytes;
  request.checkCertificates = settings_.checkCertificates();
  request.stop = &db_.stopFlag();
  const web::HttpResult answer = web::sendRequest(url, request);
  // Only the host, the outcome and sizes: the form and the answer carry credentials.
  qCInfo(lcBootstrap).noquote() << "request to" << QUrl(url).host() << "outcome"
                                << int(answer.outcome) << "status" << answer.status << "bytes"
                                << answer.body.size();
  if (!answer.answered() && answer.outcome != web::HttpResult::Outcome::Stopped)
    qCWarning(lcBootstrap).noquote() << "request to" << QUrl(url).host() << "got no answer";
  if (answer.outcome == web::HttpResult::Outcome::Stopped) return kWrong;  // the user ended it
  // Whatever status the endpoint answered with, its body is what it said; only a request that
  // got no complete answer fails here.
  if (!answer.answered()) {
    common::dialogs::showMessage(QStringLiteral("登录域名数据库出错，请联系管理员：") +
                                 answer.error);
    return kWrong;
  }
  const QByteArray& bytes = answer.body;
  if (bytes.size() <= 1) return QString::fromLatin1(bytes);
  try {
    return BytesToBstr(bytes, coding);
  } catch (const CharsetError& e) {
    common::dialogs::showMessage(QStringLiteral("登录域名数据库出错，请联系管理员：") +
                                 e.description());
    return kWrong;
  }
}

void Bootstrap::lconnrun() {
  // A timer firing inside the request's event loop must not start a second request.
  if (running_) return;
  const QScopedValueRollback<bool> running(running_, true);
  StopFlag& stop = db_.stopFlag();
  stop.clear();
  StatusBox& status = host_.statusPanel();
  status.showText(QStringLiteral("正在连接数据库，请稍候"));
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

  bool failedWithError = false;
  lastAnswer_ = GetBodydata(settings_.bootstrapUrl(), QStringLiteral("utf-8"));
  if (stop.isSet()) {  // stopped or quitting while the request ran: nothing more to say
    status.hideBox();
    return;
  }
  const auto choice = startup::bootstrapanswer::choose(lastAnswer_, host_.networkLine());
  QString errorDescription;
  if (choice.outcome == startup::bootstrapanswer::Outcome::Fault) {
    failedWithError = true;
    errorDescription = choice.error;
  } else if (choice.outcome == startup::bootstrapanswer::Outcome::Chosen) {
    connectionString_ = choice.connection;
    if (settings_.guardedService()) {
      // client.ini insists on the guarded deployment: an answer that does not name it still
      // gets it, and one that leads elsewhere is refused.
      const auto guarded = namingGuarded(choice.connection, &errorDescription);
      if (guarded)
        connectionString_ = *guarded;
      else
        failedWithError = true;
    }
    if (!failedWithError && !stop.isSet()) {
      try {
        db_.open(connectionString_);
      } catch (const DbError& e) {
        failedWithError = true;
        errorDescription = e.description();
      }
    }
  }

  if (failedWithError) {
    qCWarning(lcBootstrap) << "connection data unusable or the database refused it";
    stop.set();
    common::dialogs::showMessage(QStringLiteral("数据库连接出错，请稍后重试，或联系管理员：") +
                                 settings_.supportAddress() + QStringLiteral("：") +
                                 errorDescription);
  } else if (!db_.isOpen()) {
    qCWarning(lcBootstrap) << "no database connection after the request";
    stop.set();
    common::dialogs::showMessage(QStringLiteral("数据库登录失败，请重试"));
  }
  if (db_.isOpen()) qCInfo(lcBootstrap) << "database connected";
  status.hideBox();
}
