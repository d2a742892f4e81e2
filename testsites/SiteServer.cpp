/*
 * Runs a small HTTP/1.x server on the loopback address for the simulated sites. One I/O thread
 * polls the listening socket and each connection waiting for a request. It frames heads with
 * http::parseHead and answers malformed, oversized or late requests itself, then passes each
 * complete request with its socket to a worker pool. Workers run the newest matching route and
 * write the response. A kept-alive socket goes back to the I/O thread through handedBack_ and the
 * wake pipe, together with any bytes read past the request. Silent or delayed answers move to a
 * separate held pool, and paths given to reservePath have a small pool of their own.
 */
#include "testsites/SiteServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUrlQuery>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <limits>

namespace testsites {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A head larger than this is answered with 431.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// Worker threads for reserved paths, apart from the general pool.
constexpr int kReservedWorkers = 4;
constexpr int kHeldThreads = 192;
// Per pool: a full general or reserved queue gets 503; a full held queue gets 503 or a plain
// close.
constexpr size_t kQueueLimit = 512;
constexpr int kSendTimeoutMs = 30000;
constexpr int kLingerMs =
    2000;                    // time to read what a refused peer still sends, so it sees the answer
constexpr int kTickMs = 50;  // how soon a held wait notices the server stopping

// Clamped to 0 for a time already past and to INT_MAX for one too far off, so poll always gets a
// valid timeout.
int msUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<milliseconds>(when - Clock::now()).count();
  return int(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

// Every error answer closes the connection. For 408 the body is "Request Timeout\n" with
// Content-Length 16.
QByteArray errorAnswer(int status) {
  const QByteArray body = http::reasonPhrase(status) + '\n';
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + http::reasonPhrase(status) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

bool hostMatches(const QString& pattern, const QString& host) {
  if (pattern.isEmpty()) return true;
  if (pattern.startsWith(QLatin1String("*."))) return host.endsWith(pattern.mid(1));
  return pattern.compare(host, Qt::CaseInsensitive) == 0;
}

// A trailing "*" makes a prefix match, so "/storm*" takes "/storm" and "/stormy". Matching is
// case-sensitive.
bool pathMatches(const QString& pattern, const QString& path) {
  if (pattern.endsWith(QLatin1Char('*'))) return path.startsWith(pattern.chopped(1));
  return pattern == path;
}

}  // namespace

// Returns the first field with that name, compared without regard to case, or an empty array when
// there is none.
QByteArray Request::header(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

// Returns a number clamped to [low, high]. A missing or non-numeric value gives the fallback, also
// clamped. A value with too many digits for 64 bits gives low when it is negative and high
// otherwise, so "99999999999999999999" returns high.
int Request::boundedQuery(const QString& name, int fallback, int low, int high) const {
  const QString text = query.value(name).trimmed();
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  if (ok) return int(std::clamp<qlonglong>(value, low, high));
  // Too many digits for 64 bits is still a number, only a very large one.
  const bool negative = text.startsWith(QLatin1Char('-'));
  const QStringView digits = QStringView(text).mid(negative || text.startsWith(QLatin1Char('+')));
  const bool number = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
  });
  if (!number) return std::clamp(fallback, low, high);
  return negative ? low : high;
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

// A redirect carries no body, only the Location field.
Response Response::redirect(const QString& location, int status) {
  Response r;
  r.status = status;
  r.headers.append({"Location", location.toUtf8()});
  return r;
}

Response Response::notFound() {
  return html(QStringLiteral("<html><body>404</body></html>"), 404);
}

// Per-socket state, touched only by the I/O thread while the socket waits for a request.
struct SiteServer::Connection {
  int fd = -1;
  QByteArray in;
  QByteArray out;        // an error answer still being sent
  bool started = false;  // part of a request has arrived
  bool closing = false;  // answered with an error; reading what the peer still sends
  bool dead = false;
  Clock::time_point since;     // waiting for its request since
  Clock::time_point deadline;  // idle, request or linger deadline, by state
};

SiteServer::SiteServer() = default;

SiteServer::~SiteServer() {
  stop();
}

// Routes are appended and dispatch scans them newest first, so a later registration overrides an
// earlier one for the same host and path.
void SiteServer::route(const QString& host, const QString& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back({host.toLower(), path, std::move(handler)});
}

// Each request receives a copy of the stored response.
void SiteServer::route(const QString& host, const QString& path, const Response& fixed) {
  route(host, path, [fixed](const Request&) { return fixed; });
}

// Reserved paths match exactly, with no wildcard.
void SiteServer::reservePath(const QString& path) {
  std::lock_guard lock(mutex_);
  reservedPaths_.insert(path);
}

// Binds to loopback only. With port 0 the system picks a port, and getsockname then reads the port
// actually bound into port_.
bool SiteServer::start(quint16 port) {
  if (running_) return true;
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) return false;
  int yes = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 256) != 0 || ::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  running_ = true;
  ioThread_ = std::thread([this] { ioLoop(); });
  return true;
}

void SiteServer::stop() {
  // The exchange lets only the first call proceed. The byte written to the wake pipe breaks the
  // I/O thread out of poll so the join below can finish.
  if (!running_.exchange(false)) return;
  (void)!::write(wakeFds_[1], "x", 1);
  if (ioThread_.joinable()) ioThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(poolMutex_);
    // Threads are moved out under the lock and joined outside it, because each worker needs
    // poolMutex_ to leave its wait.
    for (Pool* pool : {&general_, &reserved_, &heldPool_}) {
      pool->wake.notify_all();
      for (auto& t : pool->threads) threads.push_back(std::move(t));
      pool->threads.clear();
    }
  }
  for (auto& t : threads) t.join();  // held waits notice the stop within a tick
  std::lock_guard lock(poolMutex_);
  // Jobs still queued, and sockets handed back but never adopted, are closed here since nothing
  // will serve them.
  for (Pool* pool : {&general_, &reserved_, &heldPool_}) {
    for (const Job& job : pool->queue) ::close(job.fd);
    pool->queue.clear();
    pool->idle = 0;
  }
  for (const auto& [fd, rest] : handedBack_) ::close(fd);
  handedBack_.clear();
  for (int& fd : wakeFds_) {
    ::close(fd);
    fd = -1;
  }
  ::close(listenFd_);
  listenFd_ = -1;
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

// Binds port 0 to learn a free port, then closes without listening, so connections to that port
// are refused.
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

// The reading thread: accepts, reads each connection's request against its deadlines, answers
// what cannot be served, and passes complete requests to the workers.
void SiteServer::ioLoop() {
  // Index 0 of polled is the listening socket and index 1 the wake pipe; connection i is at i + 2.
  // Connections added later in a turn are not read until the next poll.
  std::vector<std::unique_ptr<Connection>> connections;
  std::vector<pollfd> polled;
  Clock::time_point acceptPausedUntil;
  while (running_) {
    polled.clear();
    // Out of descriptors, the listening socket stays readable: rest it a moment instead of
    // spinning, and take the waiting connections once some have closed.
    const bool accepting = Clock::now() >= acceptPausedUntil;
    // While accepting is paused, the listening socket is polled with no events, so it cannot wake
    // the loop.
    polled.push_back({listenFd_, short(accepting ? POLLIN : 0), 0});
    polled.push_back({wakeFds_[0], POLLIN, 0});
    for (const auto& c : connections)
      polled.push_back({c->fd, short(POLLIN | (c->out.isEmpty() ? 0 : POLLOUT)), 0});
    // The wait is cut to the nearest connection deadline plus 1 ms, so that deadline has passed
    // when poll returns.
    int wait = accepting ? kTickMs * 4 : kTickMs * 2;
    for (const auto& c : connections) wait = std::min(wait, msUntil(c->deadline) + 1);
    ::poll(polled.data(), polled.size(), wait);
    if (!running_) break;

    for (size_t i = 0; i < connections.size(); ++i) {
      Connection& c = *connections[i];
      const short events = polled[i + 2].revents;
      // Sends the rest of a pending error answer. Once it is all out, the write side is shut down,
      // while reading continues until the linger ends.
      if ((events & POLLOUT) && !c.out.isEmpty()) {
        const ssize_t n = ::send(c.fd, c.out.constData(), c.out.size(), MSG_NOSIGNAL);
        if (n > 0) c.out.remove(0, n);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) c.dead = true;
        if (c.out.isEmpty()) ::shutdown(c.fd, SHUT_WR);
      }
      // Hang-ups and errors go through readFrom too, where recv returns 0 or fails and the
      // connection is marked dead.
      if (events & (POLLIN | POLLHUP | POLLERR)) readFrom(c);
    }
    if (polled[1].revents & POLLIN) {
      char drain[64];
      while (::read(wakeFds_[0], drain, sizeof drain) > 0) {
      }
      std::vector<std::pair<int, QByteArray>> back;
      {
        std::lock_guard lock(poolMutex_);
        back.swap(handedBack_);
      }
      // Handed-back sockets are parsed at once, because a pipelined request may already sit in
      // rest and poll would never report it.
      for (auto& [fd, rest] : back) {
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->in = std::move(rest);
        c->since = Clock::now();
        c->deadline = c->since + milliseconds(idleTimeoutMs_);
        takeRequests(*c);
        connections.push_back(std::move(c));
      }
    }
    // Only running out of descriptors or memory pauses accepting for 100 ms.
    if ((polled[0].revents & POLLIN) && !acceptNew(connections))
      acceptPausedUntil = Clock::now() + milliseconds(100);

    const auto now = Clock::now();
    // A connection past its deadline with part of a request gets 408. An idle one, or one whose
    // linger is over, is simply closed.
    for (auto& c : connections) {
      if (c->dead || now < c->deadline) continue;
      if (c->started && !c->closing)
        refuse(*c, 408);
      else
        c->dead = true;  // idle too long, or the linger after an error answer is over
    }
    // A connection whose fd is -1 went to a worker, so only the record is dropped.
    std::erase_if(connections, [](const std::unique_ptr<Connection>& c) {
      if (!c->dead) return false;
      if (c->fd >= 0) ::close(c->fd);
      return true;
    });
  }
  for (const auto& c : connections)
    if (c->fd >= 0) ::close(c->fd);
}

// Accepts up to 64 sockets per wake. It returns false only on descriptor or memory exhaustion;
// EAGAIN ends the round with true.
bool SiteServer::acceptNew(std::vector<std::unique_ptr<Connection>>& connections) {
  for (int round = 0; round < 64; ++round) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM;
    const auto live = std::count_if(connections.begin(), connections.end(),
                                    [](const auto& c) { return !c->dead; });
    // At maxConnections_ live sockets, the oldest connection not already closing is evicted. If
    // every one is closing, the new socket is closed instead.
    if (live >= maxConnections_) {
      // Make room by dropping the connection that has waited longest for its request; a
      // partial request there is answered rather than cut off silently.
      Connection* oldest = nullptr;
      for (auto& c : connections)
        if (!c->dead && !c->closing && (!oldest || c->since < oldest->since)) oldest = c.get();
      if (!oldest) {
        ::close(fd);
        continue;
      }
      if (oldest->started) {
        const QByteArray answer = errorAnswer(503);
        (void)!::send(oldest->fd, answer.constData(), answer.size(), MSG_NOSIGNAL);
      }
      oldest->dead = true;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->since = Clock::now();
    c->deadline = c->since + milliseconds(idleTimeoutMs_);
    connections.push_back(std::move(c));
  }
  return true;
}

// At most 16 reads of 16 KiB per wake, so one fast sender cannot hold the loop. While closing,
// bytes are read and discarded.
void SiteServer::readFrom(Connection& c) {
  char chunk[16384];
  for (int round = 0; round < 16 && !c.dead; ++round) {
    const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      // A peer that half-closes after its request still gets the answer; otherwise the peer
      // left and nobody is there to answer.
      if (!c.closing) takeRequests(c);
      c.dead = true;
      return;
    }
    // EAGAIN, EWOULDBLOCK or EINTR: nothing more for now.
    if (n < 0) break;
    if (!c.closing) c.in.append(chunk, n);
  }
  takeRequests(c);
}

// Submits at most one request per connection record, because the socket then leaves this thread;
// the bytes after it travel with the job.
void SiteServer::takeRequests(Connection& c) {
  while (!c.closing && !c.dead) {
    if (!c.started) {
      qsizetype blank = 0;  // empty lines before a request are allowed
      while (blank < c.in.size() && (c.in[blank] == '\r' || c.in[blank] == '\n')) ++blank;
      c.in.remove(0, blank);
      if (c.in.isEmpty()) return;
      // Not HTTP (a TLS hello, say): close at once rather than wait for a head that never comes.
      if (!std::isupper(static_cast<unsigned char>(c.in[0]))) {
        c.dead = true;
        return;
      }
      c.started = true;
      // From the first byte of a request, the deadline switches from the idle timeout to the
      // request timeout.
      c.deadline = Clock::now() + milliseconds(requestTimeoutMs_);
    }
    const qsizetype end = http::headEnd(c.in);
    if (end < 0 || end > kMaxHeadBytes) {
      // 431 when the head ends past 64 KiB, or when more than 64 KiB has arrived with no end yet.
      if (end > kMaxHeadBytes || c.in.size() > kMaxHeadBytes) refuse(c, 431);
      return;
    }
    http::Limits limits;
    limits.maxBody = maxBody_;
    const http::Head head = http::parseHead(QByteArrayView(c.in).first(end), limits);
    if (head.error != 0) {
      refuse(c, head.error);
      return;
    }
    // The head plus its declared body; the request is served only when all of it is buffered.
    const qsizetype total = end + head.contentLength;
    if (c.in.size() < total) return;  // the body is still arriving, under the same deadline

    Request request;
    request.method = head.method;
    request.headers = head.headers;
    request.raw = c.in.left(total);
    request.body = c.in.mid(end, head.contentLength);
    const QUrl target(QString::fromUtf8(head.target));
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

    Job job;
    job.fd = c.fd;
    job.request = std::move(request);
    job.keepAlive = head.keepAlive;
    // Bytes beyond this request, such as a pipelined next request, come back with the socket
    // through handBack.
    job.rest = c.in.mid(total);
    if (!submit(std::move(job))) {
      c.in.clear();
      refuse(c, 503);
      return;
    }
    // Setting fd to -1 keeps the erase step in ioLoop from closing a socket the worker now owns.
    c.fd = -1;  // the worker owns it now, and hands it back when the connection stays open
    c.dead = true;
  }
}

// Sends what it can at once and leaves the rest to POLLOUT. Input is discarded during the 2 s
// linger, so the peer is not reset before it reads the answer.
void SiteServer::refuse(Connection& c, int status) {
  c.out = errorAnswer(status);
  c.in.clear();
  c.closing = true;
  c.deadline = Clock::now() + milliseconds(kLingerMs);
  const ssize_t n = ::send(c.fd, c.out.constData(), c.out.size(), MSG_NOSIGNAL);
  if (n > 0) c.out.remove(0, n);
  if (c.out.isEmpty()) ::shutdown(c.fd, SHUT_WR);
}

// Pool choice is by exact path. A thread is started only when queued jobs outnumber idle workers
// and the pool is under its limit; workers stay until stop.
bool SiteServer::submit(Job job) {
  bool reserved = false;
  {
    std::lock_guard lock(mutex_);
    reserved = reservedPaths_.contains(job.request.path);
  }
  Pool& pool = reserved ? reserved_ : general_;
  const int limit = reserved ? kReservedWorkers : std::max(1, int(maxWorkers_));
  std::lock_guard lock(poolMutex_);
  if (pool.queue.size() >= kQueueLimit) return false;
  pool.queue.push_back(std::move(job));
  if (int(pool.queue.size()) > pool.idle && int(pool.threads.size()) < limit)
    pool.threads.emplace_back([this, &pool] { workerLoop(pool, busy_); });
  pool.wake.notify_one();
  return true;
}

// The job is moved only when it is accepted, so on false the caller still has it. After stop,
// nothing new is held.
bool SiteServer::submitHeld(Job& job) {
  std::lock_guard lock(poolMutex_);
  if (!running_ || heldPool_.queue.size() >= kQueueLimit) return false;
  heldPool_.queue.push_back(std::move(job));
  if (int(heldPool_.queue.size()) > heldPool_.idle && int(heldPool_.threads.size()) < kHeldThreads)
    heldPool_.threads.emplace_back([this] { workerLoop(heldPool_, held_); });
  heldPool_.wake.notify_one();
  return true;
}

// idle counts the threads waiting, which is what submit compares with the queue. A worker returns
// only on stop, leaving queued jobs for stop to close.
void SiteServer::workerLoop(Pool& pool, std::atomic<int>& busy) {
  std::unique_lock lock(poolMutex_);
  while (true) {
    ++pool.idle;
    pool.wake.wait(lock, [&] { return !running_ || !pool.queue.empty(); });
    --pool.idle;
    if (!running_) return;
    Job job = std::move(pool.queue.front());
    pool.queue.pop_front();
    lock.unlock();
    ++busy;
    serveJob(job);
    --busy;
    lock.lock();
  }
}

// Returns true when the whole time has passed, and false when the peer hangs up or the server
// stops. It polls in 50 ms slices so a stop is seen within a tick.
bool SiteServer::holdConnection(int fd, int ms) const {
  const auto end = Clock::now() + milliseconds(ms);
  while (running_) {
    const int left = msUntil(end);
    if (left <= 0) return true;
    // Only a hang-up wakes this: bytes of a next request may wait unread meanwhile.
    pollfd p{fd, POLLRDHUP, 0};
    if (::poll(&p, 1, std::min(left, kTickMs)) > 0 &&
        (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)))
      return false;  // the peer left: nobody waits for this answer any more
  }
  return false;
}

// Serves in two passes. In the general or reserved pool the route runs; a silent or delayed answer
// is stored in job.held and moved to the held pool, which skips dispatch the second time.
void SiteServer::serveJob(Job& job) {
  Response response;
  if (job.held) {
    response = *job.held;
  } else {
    try {
      response = dispatch(job.request);
    } catch (const std::exception&) {
      response = Response::text("error");
      response.status = 500;
    }
    if (response.silent || response.delayMs > 0) {
      const int fd = job.fd;
      job.held = response;
      if (submitHeld(job)) return;
      // Every held slot taken: a delayed answer is refused rather than held here.
      if (!response.silent) {
        const QByteArray busy = errorAnswer(503);
        (void)!::send(fd, busy.constData(), busy.size(), MSG_NOSIGNAL);
      }
      ::close(fd);
      return;
    }
  }
  // holdLimitMs_ caps both kinds of wait. With delayMs 5000 and a limit of 3000, the wait is 3000
  // ms and the answer is then sent.
  const int holdLimit = std::max(0, int(holdLimitMs_));
  if (response.silent) {
    holdConnection(job.fd, holdLimit);
    ::close(job.fd);
    return;
  }
  if (response.delayMs > 0 && !holdConnection(job.fd, std::min(response.delayMs, holdLimit))) {
    ::close(job.fd);
    return;
  }

  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                   http::reasonPhrase(response.status) + "\r\n";
  out += "Content-Type: " + response.contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  for (const auto& h : response.headers) out += h.first + ": " + h.second + "\r\n";
  // Content-Length is the body size even for HEAD, which then gets no body.
  if (!job.keepAlive) out += "Connection: close\r\n";
  out += "\r\n";
  if (job.request.method != "HEAD") out += response.body;

  // The socket is non-blocking, so EAGAIN waits up to a tick for space, within 30 s overall.
  const auto deadline = Clock::now() + milliseconds(kSendTimeoutMs);
  qsizetype sent = 0;
  while (sent < out.size() && running_ && Clock::now() < deadline) {
    const ssize_t n = ::send(job.fd, out.constData() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      pollfd p{job.fd, POLLOUT, 0};
      ::poll(&p, 1, std::min(kTickMs, msUntil(deadline)));
    } else {
      break;
    }
  }
  // A partial send, a request to close, or a stopping server closes the socket; otherwise it
  // returns to the I/O thread.
  if (sent < out.size() || !job.keepAlive || !running_) {
    ::close(job.fd);
    return;
  }
  handBack(job.fd, std::move(job.rest));
}

// The byte written to the wake pipe makes ioLoop adopt the socket on its next turn.
void SiteServer::handBack(int fd, QByteArray rest) {
  {
    std::lock_guard lock(poolMutex_);
    handedBack_.emplace_back(fd, std::move(rest));
  }
  (void)!::write(wakeFds_[1], "x", 1);
}

// The handler is copied under the lock and run after releasing it, so a slow handler does not hold
// up route lookups or route calls. With no match, the answer is 404.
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
