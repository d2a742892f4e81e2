#include "web/HttpGet.h"

#include <QElapsedTimer>
#include <QSslSocket>

#include "common/CodePage.h"
#include "common/Wait.h"

namespace web {

RequestKind RequestKindOf(const QString& kind) {
  return kind == QLatin1String("winhttp") ? RequestKind::WinHttp : RequestKind::XmlHttp;
}

namespace {

bool isDefaultPort(const QUrl& url) {
  const int port = url.port();
  if (port < 0) return true;
  return (url.scheme() == QLatin1String("http") && port == 80) ||
         (url.scheme() == QLatin1String("https") && port == 443);
}

struct Answer {
  int status = 0;
  QByteArray location;
  QByteArray charset;
  QByteArray body;
};

// Reads one HTTP/1.x answer from bytes as they arrive.
class AnswerParser {
 public:
  // Returns true once the answer is complete (or known to end with the connection).
  bool feed(const QByteArray& bytes) {
    buffer_ += bytes;
    if (!headersDone_ && !parseHeaders()) return false;
    return bodyComplete();
  }
  // The peer closed the connection: complete when the length was the connection's end.
  bool closedComplete() {
    if (!headersDone_) return false;
    if (chunked_) return bodyComplete();
    if (length_ >= 0) return buffer_.size() >= length_;
    answer.body = buffer_;
    return true;
  }
  bool failed() const { return failed_; }
  Answer answer;

 private:
  bool parseHeaders() {
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) return false;
    const QList<QByteArray> lines = buffer_.left(end).split('\n');
    buffer_.remove(0, end + 4);
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    answer.status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok) {
      failed_ = true;
      return false;
    }
    if (answer.status >= 100 && answer.status < 200) {  // an interim answer: the real one follows
      answer = Answer();
      return parseHeaders();
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "content-length") {
        length_ = value.toLongLong(&ok);
        if (!ok || length_ < 0) length_ = -1;
      } else if (name == "transfer-encoding") {
        chunked_ = value.toLower().contains("chunked");
      } else if (name == "location") {
        answer.location = value;
      } else if (name == "content-type") {
        for (const QByteArray& part : value.split(';')) {
          const QByteArray p = part.trimmed();
          if (p.toLower().startsWith("charset="))
            answer.charset = p.mid(8).trimmed().replace('"', QByteArray());
        }
      }
    }
    headersDone_ = true;
    if (answer.status == 204 || answer.status == 304) length_ = 0;
    return true;
  }

  bool bodyComplete() {
    if (chunked_) return decodeChunks();
    if (length_ >= 0 && buffer_.size() >= length_) {
      answer.body = buffer_.left(length_);
      return true;
    }
    return false;  // without a length the body ends with the connection
  }

  bool decodeChunks() {
    QByteArray body;
    qsizetype pos = 0;
    for (;;) {
      const qsizetype eol = buffer_.indexOf("\r\n", pos);
      if (eol < 0) return false;
      bool ok = false;
      const qint64 size =
          buffer_.mid(pos, eol - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) {
        failed_ = true;
        return false;
      }
      pos = eol + 2;
      if (size == 0) {
        answer.body = body;
        return true;  // trailers, if any, are not needed
      }
      if (buffer_.size() < pos + size + 2) return false;
      body += buffer_.mid(pos, size);
      pos += size + 2;
    }
  }

  QByteArray buffer_;
  bool headersDone_ = false;
  bool chunked_ = false;
  qint64 length_ = -1;
  bool failed_ = false;
};

// One request/answer exchange; nullopt-like failure through ok.
bool fetchOnce(const QUrl& url, StopFlag& stop, int boundMs, Answer* out) {
  const bool tls = url.scheme() == QLatin1String("https");
  if (tls && !QSslSocket::supportsSsl()) return false;
  QSslSocket socket;
  AnswerParser parser;
  wait::Loop loop;
  bool ok = false;
  const QByteArray request = BuildGetRequest(url);

  auto send = [&] { socket.write(request); };
  QObject::connect(&socket, tls ? &QSslSocket::encrypted : &QSslSocket::connected, &socket, send);
  QObject::connect(&socket, &QSslSocket::readyRead, &socket, [&] {
    if (parser.feed(socket.readAll())) {
      ok = true;
      loop.finish();
    } else if (parser.failed()) {
      loop.finish();
    }
  });
  QObject::connect(&socket, &QSslSocket::errorOccurred, &socket,
                   [&](QAbstractSocket::SocketError error) {
                     if (error == QAbstractSocket::RemoteHostClosedError) {
                       parser.feed(socket.readAll());
                       ok = parser.closedComplete();
                     }
                     loop.finish();
                   });
  QObject::connect(&socket, &QSslSocket::disconnected, &socket, [&] {
    if (loop.finished()) return;
    parser.feed(socket.readAll());
    ok = parser.closedComplete();
    loop.finish();
  });

  const quint16 port = quint16(url.port(tls ? 443 : 80));
  if (tls) {
    socket.connectToHostEncrypted(url.host(), port);  // the peer's certificate is verified
  } else {
    socket.connectToHost(url.host(), port);
  }
  const wait::Result r = loop.run(&stop, boundMs);
  socket.abort();
  if (r != wait::Result::Done || !ok || parser.failed()) return false;
  *out = parser.answer;
  return true;
}

QString decodeBody(const Answer& answer) {
  QByteArray body = answer.body;
  if (body.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(body.mid(3));
  if (!answer.charset.isEmpty() && answer.charset.toLower() != "utf-8" &&
      answer.charset.toLower() != "utf8") {
    bool ok = false;
    const QString text = codepage::decode(body, answer.charset, &ok);
    if (ok) return text;
  }
  return QString::fromUtf8(body);
}

}  // namespace

QByteArray BuildGetRequest(const QUrl& url) {
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  QByteArray host = QUrl::toAce(url.host());
  if (!isDefaultPort(url)) host += ':' + QByteArray::number(url.port());
  const QByteArray referer = url.adjusted(QUrl::RemoveFragment).toEncoded();
  QByteArray r;
  r += "GET " + target + " HTTP/1.1\r\n";
  r += "Host: " + host + "\r\n";
  r += "Referer: " + referer + "\r\n";
  r += "User-Agent: Mozilla/4.0\r\n";
  r += "Connection: Keep-Alive\r\n";
  r += "Content-Length: 0\r\n";
  r += "Content-Type: application/x-www-form-urlencoded\r\n";
  r += "\r\n";
  return r;
}

QString HttpGetText(const QString& url, const QString& kind, StopFlag* stop, int timeoutMs) {
  (void)RequestKindOf(kind);  // both kinds send and decode alike
  StopFlag never;
  StopFlag& flag = stop ? *stop : never;
  QUrl current(url.trimmed(), QUrl::TolerantMode);
  QElapsedTimer clock;
  clock.start();
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    const QString scheme = current.scheme().toLower();
    if (!current.isValid() || current.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
      return kWrong;
    current.setScheme(scheme);
    const int left = timeoutMs < 0 ? wait::kNoBound : int(timeoutMs - clock.elapsed());
    if (timeoutMs >= 0 && left <= 0) return kWrong;
    Answer answer;
    if (!fetchOnce(current, flag, left, &answer)) return kWrong;
    const bool redirect = answer.status == 301 || answer.status == 302 || answer.status == 303 ||
                          answer.status == 307 || answer.status == 308;
    if (redirect && !answer.location.isEmpty()) {
      const QUrl next = current.resolved(QUrl::fromEncoded(answer.location, QUrl::TolerantMode));
      if (current.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
        return kWrong;  // never step down from TLS
      current = next;
      continue;
    }
    if (answer.status < 200 || answer.status > 299) return kWrong;
    return decodeBody(answer);
  }
  return kWrong;
}

QString mip(const QString& gurl, StopFlag* stop) {
  return HttpGetText(gurl, QStringLiteral("winxml"), stop);
}

}  // namespace web
