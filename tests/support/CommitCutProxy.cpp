/*
 * Relays loopback TCP connections to an upstream port on a worker thread. It parses PostgreSQL
 * message framing only far enough to spot an armed statement and cut its connection. The
 * constructor binds an ephemeral loopback port and starts run(); the destructor sets stopping_ and
 * joins, which returns within one 50 ms poll. cutNextStatement arms the cut from the test thread
 * under markerLock_. run disarms on the first hit by exchanging armed_ to None, so each arming
 * cuts once and cuts_ counts the cuts made. slowCommits is a separate helper that installs a
 * sleeping deferred trigger through exec.
 */
#include "tests/support/CommitCutProxy.h"

#include "tests/support/TestDatabases.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QtEndian>
#include <list>
#include <stdexcept>
#include <vector>

namespace testsupport {
namespace {

constexpr quint32 kSslRequest = 80877103;
constexpr quint32 kGssRequest = 80877104;

// Reads a 4-byte big-endian length or code at offset at. Callers check first that at least at+4
// bytes are buffered.
quint32 be32(const QByteArray& bytes, qsizetype at) {
  return qFromBigEndian<quint32>(bytes.constData() + at);
}

// Loops over partial sends until every byte is out. MSG_NOSIGNAL makes a closed peer return an
// error instead of raising SIGPIPE, and any error or zero-byte send gives false.
bool sendAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= sent;
  }
  return true;
}

int connectUpstream(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One client's connection and its server side.
struct Link {
  int client = -1;
  int server = -1;
  QByteArray fromClient;  // not yet forwarded: an incomplete message
  QByteArray fromServer;  // swallowed answer, read until ReadyForQuery
  bool started = false;   // past the untyped start-up messages
  bool swallowing = false;
  bool dead = false;

  // Safe to call twice: closed descriptors are set to -1 and skipped.
  void close() {
    for (int* fd : {&client, &server}) {
      if (*fd < 0) continue;
      ::shutdown(*fd, SHUT_RDWR);
      ::close(*fd);
      *fd = -1;
    }
    dead = true;
  }
};

}  // namespace

// Binding port 0 lets the kernel choose a free port, which getsockname then reads back into port_.
CommitCutProxy::CommitCutProxy(quint16 upstreamPort) : upstream_(upstreamPort) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("commit-cut proxy: no loopback port");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
}

// Joining before closing listener_ means run never polls a closed descriptor.
CommitCutProxy::~CommitCutProxy() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

// Replaces every Port=<digits> item, in any letter case, with this relay's port. A string with no
// Port item is returned unchanged.
QString CommitCutProxy::through(const QString& adoConnectionString) const {
  QString out = adoConnectionString;
  static const QRegularExpression portItem(QStringLiteral("Port=\\d+"),
                                           QRegularExpression::CaseInsensitiveOption);
  out.replace(portItem, QStringLiteral("Port=%1").arg(port_));
  return out;
}

// delayMs is converted to seconds, so 1500 becomes pg_sleep(1.5). The trigger is deferred, so the
// sleep runs during COMMIT. The first failing statement's error is returned and the rest are not
// run.
QString slowCommits(const QString& adoConnectionString, const QString& table, int delayMs) {
  const QString trigger = QStringLiteral("test_slow_commit_") + table;
  for (const QString& sql :
       {QStringLiteral("CREATE OR REPLACE FUNCTION public.test_slow_commit() RETURNS trigger "
                       "LANGUAGE plpgsql SECURITY DEFINER AS $$ BEGIN PERFORM pg_sleep(%1); "
                       "RETURN NULL; END $$")
            .arg(delayMs / 1000.0),
        QStringLiteral("DROP TRIGGER IF EXISTS %1 ON public.%2").arg(trigger, table),
        QStringLiteral("CREATE CONSTRAINT TRIGGER %1 AFTER INSERT ON public.%2 "
                       "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                       "EXECUTE FUNCTION public.test_slow_commit()")
            .arg(trigger, table)}) {
    const QString error = exec(adoConnectionString, sql);
    if (!error.isEmpty()) return error;
  }
  return {};
}

void CommitCutProxy::cutNextStatement(const QByteArray& marker, Cut how) {
  std::lock_guard<std::mutex> hold(markerLock_);
  marker_ = marker;
  armed_ = int(how);
}

void CommitCutProxy::run() {
  std::list<Link> links;
  char buffer[65536];

  // Forwards the client's complete messages; cuts an armed statement.
  auto fromClient = [&](Link& l) {
    // Start-up messages have no type byte: a 4-byte length that counts itself, then a 4-byte code.
    // SSL and GSS requests are followed by the real start-up message, so they leave started false.
    for (;;) {
      QByteArray& in = l.fromClient;
      if (!l.started) {
        if (in.size() < 8 || in.size() < qsizetype(be32(in, 0))) return;
        const qsizetype length = be32(in, 0);
        const quint32 code = be32(in, 4);
        if (code != kSslRequest && code != kGssRequest) l.started = true;
        if (!sendAll(l.server, in.constData(), length)) return l.close();
        in.remove(0, length);
        continue;
      }
      // Typed messages have one type byte, then a length counting itself but not the type.
      // Example: Q with "COMMIT\0" has length 11, so whole is 12. An incomplete message waits in
      // fromClient for more bytes.
      if (in.size() < 5 || in.size() < 1 + qsizetype(be32(in, 1))) return;
      const qsizetype whole = 1 + qsizetype(be32(in, 1));
      // A plain query carries its text first; a Parse message its statement's name, then the text.
      const char type = in.at(0);
      if ((type == 'Q' || type == 'P') && armed_ != int(Cut::None)) {
        const QList<QByteArray> fields = QByteArray(in.constData() + 5, whole - 5).split('\0');
        const QByteArray text = type == 'Q' ? fields.value(0) : fields.value(1);
        QByteArray marker;
        {
          std::lock_guard<std::mutex> hold(markerLock_);
          marker = marker_;
        }
        // With no marker, only a simple query whose trimmed, uppercased text is COMMIT hits. A
        // Parse message carrying COMMIT does not.
        const bool hit = marker.isEmpty() ? type == 'Q' && text.trimmed().toUpper() == "COMMIT"
                                          : text.contains(marker);
        if (hit) {
          const Cut how = Cut(armed_.exchange(int(Cut::None)));
          ++cuts_;
          // Commit: the link is closed before forwarding, so the server never receives the
          // statement.
          if (how == Cut::Commit) return l.close();
          // Running: the statement is forwarded, then both sides are closed at once while the
          // server is still executing it.
          if (how == Cut::Running) {
            sendAll(l.server, in.constData(), whole);
            return l.close();
          }
          // Answer: the statement is forwarded below, and the server's reply is withheld from the
          // client.
          l.swallowing = true;
        }
      }
      if (!sendAll(l.server, in.constData(), whole)) return l.close();
      in.remove(0, whole);
    }
  };

  // Passes the server's bytes on, or reads a swallowed answer to its ReadyForQuery and cuts.
  auto fromServer = [&](Link& l, const char* data, qsizetype size) {
    if (!l.swallowing) {
      if (!sendAll(l.client, data, size)) l.close();
      return;
    }
    l.fromServer.append(data, size);
    qsizetype at = 0;
    // Each call rescans the whole swallowed buffer from its start. On the first complete
    // ReadyForQuery ('Z'), both sides are closed without the client receiving any of the reply.
    while (l.fromServer.size() - at >= 5) {
      const qsizetype whole = 1 + qsizetype(be32(l.fromServer, at + 1));
      if (l.fromServer.size() - at < whole) break;
      if (l.fromServer.at(at) == 'Z') return l.close();
      at += whole;
    }
  };

  while (!stopping_) {
    // The poll set is rebuilt every pass. Index 0 is the listener, and owners maps each later
    // index to its link and to whether it is the client side.
    std::vector<pollfd> fds{{listener_, POLLIN, 0}};
    std::vector<std::pair<Link*, bool>> owners{{nullptr, false}};
    for (Link& l : links) {
      fds.push_back({l.client, POLLIN, 0});
      owners.push_back({&l, true});
      fds.push_back({l.server, POLLIN, 0});
      owners.push_back({&l, false});
    }
    // The 50 ms timeout keeps stopping_ checked regularly. Timeouts and poll errors both just
    // start the next pass.
    if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client >= 0) {
        const int server = connectUpstream(upstream_);
        // If the upstream refuses, the accepted client is closed at once instead of being kept
        // without a server.
        if (server < 0) {
          ::close(client);
        } else {
          links.push_back(Link{client, server});
        }
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      Link& l = *owners[i].first;
      // Skips links closed earlier in this pass, for example the server entry of a link whose
      // client side just hit EOF.
      if (l.dead || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const bool isClient = owners[i].second;
      const ssize_t got = ::recv(isClient ? l.client : l.server, buffer, sizeof buffer, 0);
      // EOF or a read error on either side ends the whole link.
      if (got <= 0) {
        l.close();
        continue;
      }
      if (isClient) {
        l.fromClient.append(buffer, got);
        fromClient(l);
      } else {
        fromServer(l, buffer, got);
      }
    }
    links.remove_if([](const Link& l) { return l.dead; });
  }
  // Links still open when stopping_ is set are closed here.
  for (Link& l : links) l.close();
}

}  // namespace testsupport
