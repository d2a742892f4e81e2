#include "testsites/SiteServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUrlQuery>
#include <cctype>
#include <chrono>
#include <cstring>

namespace testsites {
namespace {

bool sendAll(int fd, const QByteArray& data) {
  qsizetype sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.constData() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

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
    case 413:
      return "Payload Too Large";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

bool hostMatches(const QString& pattern, const QString& host) {
  if (pattern.isEmpty()) return true;
  if (pattern.startsWith(QLatin1String("*."))) return host.endsWith(pattern.mid(1));
  return pattern.compare(host, Qt::CaseInsensitive) == 0;
}

bool pathMatches(const QString& pattern, const QString& path) {
  if (pattern.endsWith(QLatin1Char('*'))) return path.startsWith(pattern.chopped(1));
  return pattern == path;
}

}  // namespace

QByteArray Request::header(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

Response Response::html(const QString& text, int status) {
  Response r;
  r.status = status;
  r.body = text.toUtf8();
  return r;
}

Response Response::text(const QByteArray& bytes, const QByteArray& type) {
  Response r;
  r.contentType = type;
  r.body = bytes;
  return r;
}

Response Response::redirect(const QString& location, int status) {
  Response r;
  r.status = status;
  r.headers.append({"Location", location.toUtf8()});
  return r;
}

Response Response::notFound() {
  return html(QStringLiteral("<html><body>404</body></html>"), 404);
}

SiteServer::SiteServer() = default;

SiteServer::~SiteServer() {
  stop();
}

void SiteServer::route(const QString& host, const QString& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back({host.toLower(), path, std::move(handler)});
}

void SiteServer::route(const QString& host, const QString& path, const Response& fixed) {
  route(host, path, [fixed](const Request&) { return fixed; });
}

bool SiteServer::start(quint16 port) {
  if (running_) return true;
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  int yes = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  running_ = true;
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

void SiteServer::stop() {
  if (!running_.exchange(false)) return;
  ::shutdown(listenFd_, SHUT_RDWR);
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listenFd_);
  listenFd_ = -1;
  std::vector<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& w : workers)
    if (w.thread.joinable()) w.thread.join();
}

QString SiteServer::baseUrl(const QString& host) const {
  return QStringLiteral("http://%1:%2").arg(host).arg(port_);
}

QList<Request> SiteServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void SiteServer::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

int SiteServer::requestCount(const QString& path) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& r : requests_)
    if (r.path == path) ++n;
  return n;
}

quint16 SiteServer::closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // bound but never listening: connections to it are refused
  return ntohs(addr.sin_port);
}

void SiteServer::acceptLoop() {
  while (running_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::vector<std::thread> finished;
    {
      std::lock_guard lock(mutex_);
      for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load()) {
          finished.push_back(std::move(it->thread));
          it = workers_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& t : finished) t.join();
    std::lock_guard lock(mutex_);
    if (int(workers_.size()) >= maxConnections_) {
      ::close(fd);  // too many at once: refuse this one, keep serving the others
      continue;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, fd, done] {
                          serve(fd);
                          ::close(fd);
                          done->store(true);
                        }),
                        done});
  }
}

bool SiteServer::waitStoppable(int ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (running_ && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return running_;
}

void SiteServer::serve(int fd) {
  // Keep-alive: answer requests on this connection until the peer closes it or the server stops.
  QByteArray buffer;
  while (running_) {
    qsizetype headerEnd = -1;
    while (running_ && (headerEnd = buffer.indexOf("\r\n\r\n")) < 0) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[8192];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buffer.append(chunk, n);
      if (buffer.size() > 64 * 1024 && buffer.indexOf("\r\n\r\n") < 0) return;
      // Not HTTP (a TLS hello, say): close at once rather than wait for headers that never come.
      if (!std::isupper(static_cast<unsigned char>(buffer[0]))) return;
    }
    if (headerEnd < 0) return;

    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 2) {
      sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    request.method = first[0];
    for (int i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon > 0)
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    const qint64 length = request.header("Content-Length").toLongLong();
    if (length < 0 || length > maxBody_) {
      sendAll(fd,
              "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    const qsizetype total = headerEnd + 4 + length;
    while (running_ && buffer.size() < total) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[8192];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buffer.append(chunk, n);
    }
    if (buffer.size() < total) return;
    request.raw = buffer.left(total);
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, total);

    const QUrl target(QString::fromUtf8(first[1]));
    request.path = target.path();
    // Forms send spaces as "+", which QUrlQuery keeps literally.
    QString query = target.query(QUrl::FullyEncoded);
    query.replace(QLatin1Char('+'), QLatin1String("%20"));
    for (const auto& item : QUrlQuery(query).queryItems(QUrl::FullyDecoded))
      request.query.insert(item.first, item.second);
    QString host = QString::fromUtf8(request.header("Host")).toLower();
    if (host.contains(QLatin1Char(':'))) host = host.left(host.lastIndexOf(QLatin1Char(':')));
    request.host = host;
    if (keepRequests_) {
      std::lock_guard lock(mutex_);
      requests_.append(request);
    }

    const Response response = dispatch(request);
    if (response.silent) {
      while (running_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return;
    }
    if (response.delayMs > 0 && !waitStoppable(response.delayMs)) return;

    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& h : response.headers) out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    if (request.method != "HEAD") out += response.body;
    if (!sendAll(fd, out)) return;
    if (request.header("Connection").compare("close", Qt::CaseInsensitive) == 0) return;
  }
}

Response SiteServer::dispatch(const Request& request) const {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
      if (hostMatches(it->host, request.host) && pathMatches(it->path, request.path)) {
        handler = it->handler;
        break;
      }
    }
  }
  if (!handler) return Response::notFound();
  return handler(request);
}

}  // namespace testsites
