#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

// Strict reading of an HTTP/1.x request head (request line and header fields) for the simulated
// sites. Anything the server cannot serve exactly gets a status to answer with instead of a guess:
// a request is either served or answered with an error, never left hanging.
namespace testsites::http {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct Limits {
  qint64 maxBody = 1 << 20;  // larger declared bodies: 413
  int maxHeaders = 100;      // more header fields: 431
};

struct Head {
  int error = 0;  // 0: a request to serve; otherwise the status to answer with
  QByteArray method;
  QByteArray target;
  QByteArray version;
  HeaderList headers;  // in the order they arrived, values trimmed
  qint64 contentLength = 0;
  bool keepAlive = true;
};

// The offset just past the blank line that ends the head in buffer (CRLF or bare LF line ends),
// or -1 while it has not arrived.
qsizetype headEnd(QByteArrayView buffer);

// Reads the head (everything before the offset headEnd returned).
Head parseHead(QByteArrayView head, const Limits& limits);

QByteArray reasonPhrase(int status);

}  // namespace testsites::http
