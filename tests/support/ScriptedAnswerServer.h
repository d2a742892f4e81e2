#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// A loopback server on a worker thread that answers every request with a script of raw bytes:
// each step waits its delay and sends its bytes; with `endless`, the last step repeats until the
// client leaves. It shows what a hostile or broken peer does to a client: a trickle, an endless
// body, odd chunk sizes, an answer cut short. Connections are served one after the other.
namespace testsupport {

class ScriptedAnswerServer {
 public:
  struct Step {
    QByteArray bytes;
    int delayMs = 0;
  };

  explicit ScriptedAnswerServer(QList<Step> steps, bool endless = false)
      : steps_(std::move(steps)), endless_(endless) {}
  ~ScriptedAnswerServer() { stop(); }
  ScriptedAnswerServer(const ScriptedAnswerServer&) = delete;
  ScriptedAnswerServer& operator=(const ScriptedAnswerServer&) = delete;

  // Every byte of `whole` in a step of its own, `delayMs` apart.
  static QList<Step> byteByByte(const QByteArray& whole, int delayMs) {
    QList<Step> steps;
    for (char c : whole) steps.append({QByteArray(1, c), delayMs});
    return steps;
  }

  bool start() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_ < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listen_, 8) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return false;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { acceptLoop(); });
    return true;
  }

  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) ::close(listen_);
    listen_ = -1;
  }

  quint16 port() const { return port_; }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
  }
  qint64 bytesSent() const { return sent_; }
  QByteArray lastRequest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_;
  }

 private:
  // Waits up to ms for fd to become readable; false when stopping or on time-out.
  bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }

  bool pause(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (stopping_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(qMin(ms, 10)));
    }
    return !stopping_;
  }

  void acceptLoop() {
    while (!stopping_) {
      if (!readable(listen_, 50)) continue;
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      serve(fd);
      ::close(fd);
    }
  }

  void serve(int fd) {
    QByteArray request;
    while (!stopping_ && !request.contains("\r\n\r\n")) {
      if (!readable(fd, 50)) continue;
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, n);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      request_ = request;
    }
    for (qsizetype i = 0; i < steps_.size() && !stopping_; ++i) {
      if (!send(fd, steps_[i])) return;
    }
    while (endless_ && !steps_.isEmpty() && !stopping_) {
      if (!send(fd, steps_.last())) return;
    }
  }

  bool send(int fd, const Step& step) {
    if (step.delayMs > 0 && !pause(step.delayMs)) return false;
    qsizetype done = 0;
    while (done < step.bytes.size()) {
      const ssize_t n =
          ::send(fd, step.bytes.constData() + done, step.bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;  // the client left
      done += n;
      sent_ += n;
    }
    return true;
  }

  QList<Step> steps_;
  bool endless_;
  int listen_ = -1;
  quint16 port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<qint64> sent_{0};
  mutable std::mutex mutex_;
  QByteArray request_;
};

}  // namespace testsupport
