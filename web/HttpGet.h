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

// "winhttp" chooses the WinHTTP-style request, any other kind the XMLHTTP-style one. Both send the
// same request here and decode the answer the same way; the kind is kept for the callers' choice.
enum class RequestKind { WinHttp, XmlHttp };
RequestKind RequestKindOf(const QString& kind);

// The request bytes: the request line, Host, then Referer (the URL itself), User-Agent
// "Mozilla/4.0", Connection "Keep-Alive", Content-Length "0" and Content-Type
// "application/x-www-form-urlencoded", in that order.
QByteArray BuildGetRequest(const QUrl& url);

// GET of url; the body decoded by the answer's declared character set (UTF-8 when none), or
// "wrong" on a bad address, a failed connection or TLS handshake, a status outside 200-299 after
// redirects, a time-out or the stop flag.
QString HttpGetText(const QString& url, const QString& kind, StopFlag* stop = nullptr,
                    int timeoutMs = kHttpTimeoutMs);

// The machine's public address from the address-echo page: HttpGetText(gurl, "winxml").
QString mip(const QString& gurl, StopFlag* stop = nullptr);

}  // namespace web
