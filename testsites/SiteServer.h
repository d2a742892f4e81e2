#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "testsites/HttpRequestHead.h"

// A small HTTP/1.1 server on 127.0.0.1 that answers from its own threads, so the client's
// synchronous requests on the UI thread never deadlock against it. Answers are configured per
// host and path; requests are kept raw so a test can check the exact header order.
//
// One thread reads every connection's requests (with a deadline for each request and for idle
// connections); complete requests go to worker threads, and reserved paths to workers of their
// own, so a flood of slow requests on the other routes never delays them. Held (silent or
// delayed) answers wait in threads of their own and so take no worker from the other routes.
namespace testsites {

using HeaderList = http::HeaderList;

struct Request {
  QByteArray method;
  QString host;  // Host header without the port, lower-cased
  QString path;  // without the query
  QMap<QString, QString> query;
  HeaderList headers;  // in the order they arrived
  QByteArray body;
  QByteArray raw;  // request line, headers and body as received

  QByteArray header(const QByteArray& name) const;  // first match, case-insensitive
  // A whole-number query parameter kept within [low, high]: fallback when it is missing or not a
  // number, the nearer bound when it lies outside (however many digits it has).
  int boundedQuery(const QString& name, int fallback, int low, int high) const;
};

struct Response {
  int status = 200;
  QByteArray contentType = "text/html; charset=utf-8";
  QByteArray body;
  HeaderList headers;  // extra headers (Location, Set-Cookie, ...)
  int delayMs = 0;     // wait this long before answering (at most the hold limit)
  // Never answer: the connection is held until the peer closes it, the server stops or the hold
  // limit passes, then closed without an answer.
  bool silent = false;

  static Response html(const QString& text, int status = 200);
  static Response text(const QByteArray& bytes, const QByteArray& type = "text/plain");
  static Response redirect(const QString& location, int status = 302);
  static Response notFound();
};

using Handler = std::function<Response(const Request&)>;

class SiteServer {
 public:
  SiteServer();
  ~SiteServer();
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  // host: exact name ("www.baidu.localhost"), a suffix pattern ("*.localhost") or "" for any.
  // path: exact ("/s") or a prefix ending in "*" ("/static/*"). Later routes win over earlier.
  void route(const QString& host, const QString& path, Handler handler);
  void route(const QString& host, const QString& path, const Response& fixed);

  // Listens on 127.0.0.1 (port 0 picks a free one). Returns false when the port is taken.
  bool start(quint16 port = 0);
  void stop();
  bool isRunning() const { return running_; }
  quint16 port() const { return port_; }
  // "http://host:port"; the host defaults to 127.0.0.1 (what Qt Network can reach).
  QString baseUrl(const QString& host = QStringLiteral("127.0.0.1")) const;

  QList<Request> requests() const;
  void clearRequests();
  int requestCount(const QString& path) const;

  // Largest body accepted; bigger requests get 413 and are closed.
  void setMaxBodyBytes(qint64 bytes) { maxBody_ = bytes; }
  // Whether requests() keeps what arrived (on by default; a long-running service turns it off).
  void setKeepRequests(bool keep) { keepRequests_ = keep; }
  // Connections waiting for or sending a request at once (default 256). At the limit, a new
  // connection closes the one that has waited longest (answered 503 when part of a request had
  // arrived).
  void setMaxConnections(int count) { maxConnections_ = count; }
  // Requests served at once outside the reserved paths (default 64); further ones wait in a
  // queue of 512, beyond which they are answered 503.
  void setMaxWorkers(int count) { maxWorkers_ = count; }
  // Requests for this exact path are served by workers of their own (up to 4 at once).
  void reservePath(const QString& path);
  // A request must arrive whole within this time of its first byte (else 408); a connection
  // with no request under way is closed after the idle time.
  void setRequestTimeoutMs(int ms) { requestTimeoutMs_ = ms; }
  void setIdleTimeoutMs(int ms) { idleTimeoutMs_ = ms; }
  // Longest a silent or delayed answer holds its connection (default 120 s).
  void setHoldLimitMs(int ms) { holdLimitMs_ = ms; }
  // Requests being served by workers right now, and answers being held; for tests and figures.
  int busyWorkers() const { return busy_; }
  int heldAnswers() const { return held_; }

  // A loopback port on which nothing listens (for refused connections).
  static quint16 closedPort();

 private:
  struct Route {
    QString host;
    QString path;
    Handler handler;
  };
  struct Connection;
  struct Job {
    int fd = -1;
    Request request;
    bool keepAlive = false;
    QByteArray rest;               // bytes of the next requests that already arrived
    std::optional<Response> held;  // an answer to hold back, once the handler has given it
  };
  struct Pool {
    std::deque<Job> queue;
    std::vector<std::thread> threads;
    int idle = 0;
    std::condition_variable wake;
  };

  void ioLoop();
  // False when out of descriptors.
  bool acceptNew(std::vector<std::unique_ptr<Connection>>& connections);
  void readFrom(Connection& c);
  void takeRequests(Connection& c);
  void refuse(Connection& c, int status);
  bool submit(Job job);
  bool submitHeld(Job& job);
  void workerLoop(Pool& pool, std::atomic<int>& busy);
  void serveJob(Job& job);
  bool holdConnection(int fd, int ms) const;
  void handBack(int fd, QByteArray rest);
  Response dispatch(const Request& request) const;

  std::vector<Route> routes_;
  mutable std::mutex mutex_;
  QList<Request> requests_;
  std::atomic<bool> running_{false};
  int listenFd_ = -1;
  quint16 port_ = 0;
  qint64 maxBody_ = 1 << 20;
  std::atomic<bool> keepRequests_{true};
  std::atomic<int> maxConnections_{256};
  std::atomic<int> maxWorkers_{64};
  std::atomic<int> requestTimeoutMs_{10000};
  std::atomic<int> idleTimeoutMs_{15000};
  std::atomic<int> holdLimitMs_{120000};
  std::atomic<int> busy_{0};
  std::atomic<int> held_{0};
  QSet<QString> reservedPaths_;
  std::thread ioThread_;
  int wakeFds_[2] = {-1, -1};  // workers hand kept-alive connections back through this pipe
  std::vector<std::pair<int, QByteArray>> handedBack_;
  std::mutex poolMutex_;
  Pool general_;
  Pool reserved_;
  Pool heldPool_;
};

}  // namespace testsites
