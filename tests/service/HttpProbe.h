#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QTcpSocket>

// A raw HTTP exchange over one loopback connection, for tests of servers that run on other
// threads or in other processes: sends the bytes as they stand and reads until the peer closes
// or the time runs out.
namespace probe {

struct Answer {
  bool connected = false;
  bool closedByPeer = false;
  int status = 0;  // 0: no status line came back
  QByteArray head;
  QByteArray body;
  QByteArray raw;
  qint64 elapsedMs = 0;
};

inline Answer exchange(quint16 port, const QByteArray& request, int timeoutMs = 5000) {
  Answer a;
  QElapsedTimer clock;
  clock.start();
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  if (!socket.waitForConnected(timeoutMs)) return a;
  a.connected = true;
  socket.write(request);
  socket.waitForBytesWritten(timeoutMs);
  while (clock.elapsed() < timeoutMs) {
    if (socket.bytesAvailable() == 0 &&
        !socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - clock.elapsed())))) {
      if (socket.state() != QAbstractSocket::ConnectedState) a.closedByPeer = true;
      break;
    }
    a.raw += socket.readAll();
    // Stop once a whole answer with a Content-Length has arrived.
    const qsizetype end = a.raw.indexOf("\r\n\r\n");
    if (end >= 0) {
      const QByteArray head = a.raw.left(end);
      const qsizetype cl = head.toLower().indexOf("content-length:");
      if (cl >= 0) {
        const qsizetype eol = head.indexOf("\r\n", cl);
        const qint64 length =
            head.mid(cl + 15, eol < 0 ? -1 : eol - cl - 15).trimmed().toLongLong();
        if (a.raw.size() >= end + 4 + length) break;
      }
    }
  }
  a.elapsedMs = clock.elapsed();
  const qsizetype end = a.raw.indexOf("\r\n\r\n");
  a.head = end >= 0 ? a.raw.left(end) : a.raw;
  a.body = end >= 0 ? a.raw.mid(end + 4) : QByteArray();
  const QList<QByteArray> first = a.head.split('\n').value(0).split(' ');
  if (first.size() >= 2 && first[0].startsWith("HTTP/")) a.status = first[1].toInt();
  return a;
}

inline QByteArray post(const QByteArray& path, const QByteArray& body,
                       const QByteArray& host = "127.0.0.1") {
  return "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\nReferer: http://" + host + path +
         "\r\nUser-Agent: Mozilla/4.0\r\nConnection: close\r\nContent-Length: " +
         QByteArray::number(body.size()) +
         "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body;
}

inline QByteArray get(const QByteArray& path, const QByteArray& host = "127.0.0.1") {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

}  // namespace probe
