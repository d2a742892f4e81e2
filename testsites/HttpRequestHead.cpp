/*
 * Frames and checks an HTTP/1.x request head. headEnd finds where the head stops in a buffer that
 * is still growing. parseHead then splits those bytes into lines, checks the request line and each
 * field, and returns a Head whose error holds the status to answer with as soon as one check
 * fails. Fields read before a failure stay in the returned Head. reasonPhrase gives the status
 * text for those statuses and for the server's own answers.
 */
#include "testsites/HttpRequestHead.h"

namespace testsites::http {
namespace {

// The token characters of the HTTP field grammar: ASCII letters, digits and the listed symbols.
bool isTokenChar(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text) {
  if (text.isEmpty()) return false;
  for (char c : text)
    if (!isTokenChar(c)) return false;
  return true;
}

bool isDigits(QByteArrayView text) {
  if (text.isEmpty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Counts bytes 0 to 31 other than tab, and DEL. Bytes 0x80 and above never count, whether char is
// signed or not, so UTF-8 text passes.
bool hasControl(QByteArrayView line) {
  for (char c : line)
    if ((c >= 0 && c < 0x20 && c != '\t') || c == 0x7f) return true;
  return false;
}

// Reads value as a comma-separated list and compares each trimmed item without regard to case, so
// "keep-alive, Close" has "close".
bool listHas(QByteArrayView value, QByteArrayView word) {
  for (QByteArrayView item : value.toByteArray().split(','))
    if (item.trimmed().compare(word, Qt::CaseInsensitive) == 0) return true;
  return false;
}

Head failed(Head head, int status) {
  head.error = status;
  return head;
}

}  // namespace

// Looks at each LF and asks whether another LF, or CR LF, follows it. For "GET / HTTP/1.1\r\n\r\n"
// the first LF is at 15, and the CR LF at 16 and 17 gives 18, the whole buffer.
qsizetype headEnd(QByteArrayView buffer) {
  for (qsizetype i = buffer.indexOf('\n'); i >= 0; i = buffer.indexOf('\n', i + 1)) {
    if (i + 1 < buffer.size() && buffer[i + 1] == '\n') return i + 2;
    if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') return i + 3;
  }
  return -1;
}

Head parseHead(QByteArrayView text, const Limits& limits) {
  Head head;
  QList<QByteArrayView> lines;
  // A last line without LF is kept; a CR is stripped only at the end of a line.
  for (qsizetype from = 0; from < text.size();) {
    qsizetype eol = text.indexOf('\n', from);
    if (eol < 0) eol = text.size();
    QByteArrayView line = text.sliced(from, eol - from);
    if (line.endsWith('\r')) line.chop(1);
    lines.append(line);
    from = eol + 1;
  }
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  if (lines.isEmpty()) return failed(head, 400);

  // Splitting on single spaces means a doubled space yields an empty part and more than three
  // parts, which fails.
  const QList<QByteArray> first = lines[0].toByteArray().split(' ');
  if (first.size() != 3 || hasControl(lines[0])) return failed(head, 400);
  head.method = first[0];
  head.target = first[1];
  head.version = first[2];
  if (!isToken(head.method)) return failed(head, 400);
  const bool originForm = head.target.startsWith('/');
  const bool absoluteForm = head.target.startsWith("http://") || head.target.startsWith("https://");
  // Origin form ("/path"), absolute http or https form, or "*" only with OPTIONS; anything else is
  // 400.
  if (!originForm && !absoluteForm && !(head.target == "*" && head.method == "OPTIONS"))
    return failed(head, 400);
  // An unknown HTTP version such as "HTTP/2.0" is 505; a version that is not HTTP at all is 400.
  if (head.version != "HTTP/1.1" && head.version != "HTTP/1.0")
    return failed(head, head.version.startsWith("HTTP/") ? 505 : 400);

  int lengths = 0;
  int hosts = 0;
  bool chunked = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArrayView line = lines[i];
    // A folded continuation line, a field without a name or with space before the colon.
    if (line.startsWith(' ') || line.startsWith('\t') || hasControl(line)) return failed(head, 400);
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(line.first(colon))) return failed(head, 400);
    // Checked before appending, so exactly maxHeaders fields pass and the next one gives 431.
    if (head.headers.size() >= limits.maxHeaders) return failed(head, 431);
    const QByteArray name = line.first(colon).toByteArray();
    const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
    head.headers.append({name, value});
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
      if (++lengths > 1 || !isDigits(value)) return failed(head, 400);
      // Eighteen digits stay below 2^63, so toLongLong cannot overflow here.
      if (value.size() > 18) return failed(head, 400);  // beyond a 64-bit count
      head.contentLength = value.toLongLong();
    } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
      // Any Transfer-Encoding value counts, whatever coding it names.
      chunked = true;
    } else if (name.compare("Host", Qt::CaseInsensitive) == 0) {
      if (++hosts > 1) return failed(head, 400);
    } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
      if (listHas(value, "close")) head.keepAlive = false;
    }
  }
  // Bodies are only read by their length: a coded body cannot be framed, and both at once is
  // the classic way to make two servers disagree about where a request ends.
  if (chunked) return failed(head, lengths > 0 ? 400 : 501);
  // Judged on the declared length alone, before any body bytes are read.
  if (head.contentLength > limits.maxBody) return failed(head, 413);
  const bool bodyExpected = head.method == "POST" || head.method == "PUT" || head.method == "PATCH";
  // POST, PUT and PATCH must declare a length. Other methods without one keep contentLength 0 and
  // have no body.
  if (bodyExpected && lengths == 0) return failed(head, 411);
  // HTTP/1.0 stays open only when it asks for keep-alive and nothing asked to close.
  if (head.version == "HTTP/1.0") {
    bool keep = false;
    for (const auto& h : head.headers)
      if (h.first.compare("Connection", Qt::CaseInsensitive) == 0 &&
          listHas(h.second, "keep-alive"))
        keep = true;
    head.keepAlive = keep && head.keepAlive;
  }
  return head;
}

// Any status not listed gets the generic text "Status".
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Status";
  }
}

}  // namespace testsites::http
