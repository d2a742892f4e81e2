#include "web/HttpGet.h"

#include <QElapsedTimer>
#include <QSslSocket>

#include "common/CodePage.h"
#include "common/Wait.h"
#include "web/HttpAnswerParser.h"

namespace web {

RequestKind requestKindOf(const QString& kind) {
  return kind == QLatin1String("winhttp") ? RequestKind::WinHttp : RequestKind::XmlHttp;
}

namespace {

bool isDefaultPort(const QUrl& url) {
  const int port = url.port();
  if (port < 0) return true;
  return (url.scheme() == QLatin1String("http") && port == 80) ||
         (url.scheme() == QLatin1String("https") && port == 443);
}

using Outcome = HttpResult::Outcome;

HttpResult failure(Outcome outcome, const QString& error) {
  HttpResult r;
  r.outcome = outcome;
  r.error = error;
  return r;
}

QString tooLarge(qint64 cap) {
  return QStringLiteral("应答超过 %1 字节").arg(cap);
}

// One request/answer exchange within boundMs.
HttpResult fetchOnce(const QUrl& url, const QByteArray& method, const QByteArray& body,
                     const HttpRequest& options, StopFlag& stop, int boundMs) {
  const bool tls = url.scheme() == QLatin1String("https");
  if (tls && !QSslSocket::supportsSsl())
    return failure(Outcome::Failed, QStringLiteral("TLS 不可用"));
  QSslSocket socket;
  if (tls && !options.checkCertificates) socket.setPeerVerifyMode(QSslSocket::VerifyNone);
  HttpAnswerParser parser(options.maxBodyBytes);
  common::wait::Loop loop;
  QElapsedTimer clock;
  clock.start();
  QString error;
  QStringList certificateErrors;
  const QByteArray request = buildRequest(url, method, body);

  auto settled = [&] { return parser.state() != HttpAnswerParser::State::Incomplete; };
  QObject::connect(&socket, tls ? &QSslSocket::encrypted : &QSslSocket::connected, &socket,
                   [&] { socket.write(request); });
  QObject::connect(&socket, &QSslSocket::readyRead, &socket, [&] {
    // A peer that keeps sending must not keep this handler from seeing the bound.
    if (parser.feed(socket.readAll()) != HttpAnswerParser::State::Incomplete ||
        (boundMs >= 0 && clock.elapsed() >= boundMs))
      loop.finish();
  });
  QObject::connect(&socket, &QSslSocket::sslErrors, &socket, [&](const QList<QSslError>& errors) {
    for (const QSslError& e : errors) certificateErrors << e.errorString();
  });
  auto ended = [&] {
    if (loop.finished()) return;
    parser.feed(socket.readAll());
    parser.closed();
    loop.finish();
  };
  QObject::connect(&socket, &QSslSocket::errorOccurred, &socket,
                   [&](QAbstractSocket::SocketError code) {
                     if (code != QAbstractSocket::RemoteHostClosedError)
                       error = socket.errorString();
                     ended();
                   });
  QObject::connect(&socket, &QSslSocket::disconnected, &socket, ended);

  const quint16 port = quint16(url.port(tls ? 443 : 80));
  if (tls) {
    socket.connectToHostEncrypted(url.host(), port);
  } else {
    socket.connectToHost(url.host(), port);
  }
  const common::wait::Result waited = loop.run(&stop, boundMs, settled);
  socket.disconnect();  // what abort() emits must not complete an answer cut short by the bound
  socket.abort();

  using State = HttpAnswerParser::State;
  if (parser.state() == State::Complete) {
    HttpResult r;
    r.outcome = Outcome::Answered;
    r.status = parser.status();
    r.charset = parser.charset();
    r.body = parser.body();
    r.location = parser.location();
    return r;
  }
  if (parser.state() == State::TooLarge)
    return failure(Outcome::TooLarge, tooLarge(options.maxBodyBytes));
  if (!certificateErrors.isEmpty())
    return failure(Outcome::Failed, certificateErrors.join(QLatin1String("; ")));
  if (!error.isEmpty()) return failure(Outcome::Failed, error);
  if (parser.state() == State::Malformed)
    return failure(Outcome::Failed, QStringLiteral("应答不完整或格式错误"));
  if (waited == common::wait::Result::Stopped)
    return failure(Outcome::Stopped, QStringLiteral("操作已取消"));
  return failure(Outcome::TimedOut, QStringLiteral("操作超时"));
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

QByteArray buildRequest(const QUrl& url, const QByteArray& method, const QByteArray& body) {
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  QByteArray host = QUrl::toAce(url.host());
  if (!isDefaultPort(url)) host += ':' + QByteArray::number(url.port());
  const QByteArray referer = url.adjusted(QUrl::RemoveFragment).toEncoded();
  QByteArray r;
  r += method + ' ' + target + " HTTP/1.1\r\n";
  r += "Host: " + host + "\r\n";
  r += "Referer: " + referer + "\r\n";
  r += "User-Agent: Mozilla/4.0\r\n";
  r += "Connection: Keep-Alive\r\n";
  r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  r += "Content-Type: application/x-www-form-urlencoded\r\n";
  r += "\r\n";
  r += body;
  return r;
}

QByteArray buildGetRequest(const QUrl& url) {
  return buildRequest(url, "GET", QByteArray());
}

HttpResult sendRequest(const QString& url, const HttpRequest& request) {
  StopFlag never;
  StopFlag& stop = request.stop ? *request.stop : never;
  QUrl current(url.trimmed(), QUrl::TolerantMode);
  QByteArray method = request.method;
  QByteArray body = request.body;
  QElapsedTimer clock;
  clock.start();
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    const QString scheme = current.scheme().toLower();
    if (!current.isValid() || current.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
      return failure(Outcome::Failed, QStringLiteral("无效的地址：") + current.toString());
    current.setScheme(scheme);
    int left = common::wait::kNoBound;
    if (request.timeoutMs >= 0) {
      left = int(request.timeoutMs - clock.elapsed());
      if (left <= 0) return failure(Outcome::TimedOut, QStringLiteral("操作超时"));
    }
    HttpResult answer = fetchOnce(current, method, body, request, stop, left);
    if (!answer.answered() || !isRedirect(answer.status) || answer.location.isEmpty())
      return answer;
    const QUrl next = current.resolved(QUrl::fromEncoded(answer.location, QUrl::TolerantMode));
    if (current.scheme() == QLatin1String("https") &&
        next.scheme().toLower() != QLatin1String("https"))
      return failure(Outcome::Failed, QStringLiteral("拒绝从 https 转向 http：") + next.toString());
    if (answer.status != 307 && answer.status != 308) {
      method = "GET";
      body.clear();
    }
    current = next;
  }
  return failure(Outcome::Failed, QStringLiteral("转向次数过多"));
}

QString decodeBody(const QByteArray& body, const QByteArray& charset) {
  if (body.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(body.mid(3));
  if (!charset.isEmpty() && charset.toLower() != "utf-8" && charset.toLower() != "utf8") {
    bool ok = false;
    const QString text = common::codepage::decode(body, charset, &ok);
    if (ok) return text;
  }
  return QString::fromUtf8(body);
}

QString HttpGetText(const QString& url, const QString& kind, StopFlag* stop, int timeoutMs) {
  (void)requestKindOf(kind);  // both kinds send and decode alike
  HttpRequest request;
  request.timeoutMs = timeoutMs;
  request.stop = stop;
  const HttpResult answer = sendRequest(url, request);
  if (!answer.answered() || answer.status < 200 || answer.status > 299) return kWrong;
  return decodeBody(answer.body, answer.charset);
}

QString mip(const QString& gurl, StopFlag* stop) {
  return HttpGetText(gurl, QStringLiteral("winxml"), stop);
}

}  // namespace web
