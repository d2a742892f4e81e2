#pragma once

#include <QByteArray>
#include <QThread>
#include <atomic>
#include <mutex>

// An HTTPS site on 127.0.0.1 with a self-signed certificate (a bad certificate for any browser):
// every request gets `body` as text/html. Served from its own thread with a QSslServer.
namespace testsites {

class TlsSite {
 public:
  explicit TlsSite(QByteArray body = "<html><body><p>secret over tls</p></body></html>");
  ~TlsSite();
  TlsSite(const TlsSite&) = delete;
  TlsSite& operator=(const TlsSite&) = delete;

  bool start();  // false when TLS is unavailable or listening failed
  quint16 port() const { return port_; }
  int connections() const { return connections_; }  // TCP connections accepted
  int requestsServed() const { return served_; }    // HTTP answers sent after a handshake
  QByteArray lastRequest() const;  // request line, headers and body, as they arrived

 private:
  class Thread;
  void setLastRequest(const QByteArray& request);
  mutable std::mutex mutex_;
  QByteArray lastRequest_;
  QByteArray body_;
  Thread* thread_ = nullptr;
  std::atomic<quint16> port_{0};
  std::atomic<int> connections_{0};
  std::atomic<int> served_{0};
};

}  // namespace testsites
