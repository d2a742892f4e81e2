#pragma once

#include <QByteArray>

// Plain blocking loopback sockets for the flood: nothing of Qt's event loop, so hundreds of
// connections can be held open by a few threads and every wait has its own bound.
namespace floodbench {

// A connected socket to 127.0.0.1:port, or -1 (refused, or not within timeoutMs).
int connectLoopback(quint16 port, int timeoutMs);
bool sendAll(int fd, const QByteArray& bytes, int timeoutMs);

struct Answer {
  int status = 0;  // 0: nothing that looks like an answer came back
  qint64 bodyBytes = 0;
  bool bodyComplete = false;
};
// Reads one answer (its head and Content-Length body) within timeoutMs.
Answer readAnswer(int fd, int timeoutMs);

// One request on a new connection: connect, send, read the answer, close.
Answer exchange(quint16 port, const QByteArray& request, int timeoutMs);

void closeSocket(int fd);

QByteArray bootstrapRequest();

}  // namespace floodbench
