#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "common/StopFlag.h"

// A synchronous GET that returns the body as text, or "wrong" when anything fails (no message).
// The caller's thread waits in a local event loop, so the window stays responsive and the stop
// flag ends the wait.
namespace web {

inline const QString kWrong = QStringLiteral("wrong");
// No request may hold the caller for ever: a silent host gives "wrong" after this long.
inline constexpr int kHttpTimeoutMs = 30000;
inline constexpr int kMaxRedirects = 5;
// No answer may grow without limit: a longer body gives "wrong".
inline constexpr qint64 kMaxBodyBytes = 1024 * 1024;

// "winhttp" chooses the WinHTTP-style request, any other kind the XMLHTTP-style one. Both send the
// same request here and decode the answer the same way; the kind is kept for the callers' choice.
enum class RequestKind { WinHttp, XmlHttp };
RequestKind requestKindOf(const QString& kind);

// What one request sends and how far it may go.
struct HttpRequest {
  QByteArray method = "GET";
  QByteArray body;  // sent with its length and the form content type
  // The whole exchange, redirects included, ends within this many milliseconds (< 0: none).
  int timeoutMs = kHttpTimeoutMs;
  qint64 maxBodyBytes = kMaxBodyBytes;
  bool checkCertificates = true;
  StopFlag* stop = nullptr;
};

struct HttpResult {
  enum class Outcome { Answered, Failed, TimedOut, Stopped, TooLarge };
  Outcome outcome = Outcome::Failed;
  int status = 0;  // the final answer's status, after redirects
  QByteArray charset;
  QByteArray location;
  QByteArray body;
  QString error;  // what went wrong, for a message, when not Answered

  bool answered() const { return outcome == Outcome::Answered; }
};

// The request bytes: the request line, Host, then Referer (the URL itself), User-Agent
// "Mozilla/4.0", Connection "Keep-Alive", Content-Length (of body) and Content-Type
// "application/x-www-form-urlencoded", in that order, then the body.
QByteArray buildRequest(const QUrl& url, const QByteArray& method, const QByteArray& body);
QByteArray buildGetRequest(const QUrl& url);

// Sends the request to url (http or https) and reads the answer. Redirects are followed (never
// from https to http); 307 and 308 repeat the method and body, the others become a GET. Any
// final status is an answer: the caller decides what it means.
HttpResult sendRequest(const QString& url, const HttpRequest& request);

// The body as text: a UTF-8 byte-order mark wins, then the declared charset, then UTF-8.
QString decodeBody(const QByteArray& body, const QByteArray& charset);

// GET of url; the body decoded by the answer's declared character set (UTF-8 when none), or
// "wrong" on a bad address, a failed connection or TLS handshake, a status outside 200-299 after
// redirects, a body over kMaxBodyBytes, a time-out or the stop flag.
QString HttpGetText(const QString& url, const QString& kind, StopFlag* stop = nullptr,
                    int timeoutMs = kHttpTimeoutMs);

// The machine's public address from the address-echo page: HttpGetText(gurl, "winxml").
QString mip(const QString& gurl, StopFlag* stop = nullptr);

}  // namespace web
