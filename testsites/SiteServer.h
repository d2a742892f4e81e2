#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 that answers from its own threads, so the client's
// synchronous requests on the UI thread never deadlock against it. Answers are configured per
// host and path; requests are kept raw so a test can check the exact header order.
namespace testsites {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct Request {
  QByteArray method;
  QString host;  // Host header without the port, lower-cased
  QString path;  // without the query
  QMap<QString, QString> query;
  HeaderList headers;  // in the order they arrived
  QByteArray body;
  QByteArray raw;  // request line, headers and body as received

  QByteArray header(const QByteArray& name) const;  // first match, case-insensitive
};

struct Response {
  int status = 200;
  QByteArray contentType = "text/html; charset=utf-8";
  QByteArray body;
  HeaderList headers;   // extra headers (Location, Set-Cookie, ...)
  int delayMs = 0;      // wait this long before answering
  bool silent = false;  // never answer; the connection is held until the server stops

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
  // Connections served at once; further ones are closed at once (default 128).
  void setMaxConnections(int count) { maxConnections_ = count; }

  // A loopback port on which nothing listens (for refused connections).
  static quint16 closedPort();

 private:
  struct Route {
    QString host;
    QString path;
    Handler handler;
  };
  void acceptLoop();
  void serve(int fd);
  Response dispatch(const Request& request) const;
  bool waitStoppable(int ms) const;

  std::vector<Route> routes_;
  mutable std::mutex mutex_;
  QList<Request> requests_;
  std::atomic<bool> running_{false};
  int listenFd_ = -1;
  quint16 port_ = 0;
  qint64 maxBody_ = 1 << 20;
  std::atomic<bool> keepRequests_{true};
  std::atomic<int> maxConnections_{128};
  std::thread acceptThread_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers_;  // finished ones are joined when the next connection arrives
};

}  // namespace testsites
