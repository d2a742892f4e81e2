#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <memory>

#include "common/StopFlag.h"

class QSslSocket;

namespace common::wait {
class Loop;
}

// GET requests one at a time over a connection that stays open between them while the peer
// allows it (same scheme, host and port; the last answer complete, of known length, not closing).
// Each request is written once; the one case that writes it again is a kept connection that the
// peer had closed before a single byte of answer came back, which a new connection then carries.
namespace web {

struct KeptAnswer {
  int status = 0;          // the answer's status; 0 when no header block arrived
  QByteArray headerBlock;  // status line and header lines of the answer
  QByteArray location;     // the Location header, for redirects
  bool complete = false;   // the whole answer (up to the body cap) came in
  bool tooLarge = false;   // the body passed the cap (the header is still known)
  bool timedOut = false;
  bool stopped = false;  // the stop flag ended it
  bool aborted = false;  // abort() ended it
  bool reused = false;   // written on a connection an earlier answer had used
};

class KeptConnection {
 public:
  explicit KeptConnection(qint64 maxBodyBytes);
  ~KeptConnection();
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  // Sends GET url (http or https) with the client's request header and reads the answer within
  // boundMs (< 0: no bound). The body is read up to the cap and thrown away.
  KeptAnswer get(const QUrl& url, StopFlag& stop, int boundMs);

  // Ends the exchange in progress (from a button while get() waits); nothing when idle.
  void abort();
  // Closes the kept connection.
  void close();

 private:
  KeptAnswer exchange(const QUrl& url, StopFlag& stop, int boundMs, bool* staleReuse);

  qint64 maxBody_;
  std::unique_ptr<QSslSocket> socket_;
  QString key_;  // scheme://host:port of socket_
  common::wait::Loop* current_ = nullptr;
  bool aborted_ = false;
};

}  // namespace web
