#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

// A TCP relay on 127.0.0.1 in front of a PostgreSQL server or pooler, on a worker thread (the
// client's libpq calls block the test's thread), that can lose the end of a transaction the way a
// dropped network does: the next COMMIT either reaches the server and its answer is thrown away
// once it has come (stored, but the client never hears so), reaches it and the connection drops at
// once while it still runs (a slow commit: its fate is open when the client asks), or never
// reaches it (rolled back). Each time both sides of that connection are then closed. A statement
// that commits by itself (a guarded service's function call, sent with parameters) can be cut the
// same way. It follows the protocol's framing only far enough to find a simple-protocol COMMIT or a
// statement's text; TLS is not spoken (the test servers offer none).
namespace testsupport {

class CommitCutProxy {
 public:
  enum class Cut { None, Answer, Commit, Running };

  explicit CommitCutProxy(quint16 upstreamPort);
  ~CommitCutProxy();
  CommitCutProxy(const CommitCutProxy&) = delete;
  CommitCutProxy& operator=(const CommitCutProxy&) = delete;

  quint16 port() const { return port_; }
  // Arms the cut for the next COMMIT that passes.
  void cutNextCommit(Cut how) { cutNextStatement({}, how); }
  // Arms the cut for the next statement whose text contains marker (a plain query or one sent
  // with parameters); an empty marker stands for COMMIT.
  void cutNextStatement(const QByteArray& marker, Cut how);
  // How many cuts were made so far.
  int cuts() const { return cuts_; }

  // The ADO connection string with its port replaced by this relay's.
  QString through(const QString& adoConnectionString) const;

 private:
  void run();

  quint16 upstream_;
  quint16 port_ = 0;
  int listener_ = -1;
  std::mutex markerLock_;
  QByteArray marker_;
  std::atomic<int> armed_{0};
  std::atomic<int> cuts_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Makes every COMMIT that stored a row in table take delayMs longer on the server (a deferred
// trigger that sleeps, owned by the administrator so that the guarded client role runs it too),
// so that a connection cut with the COMMIT leaves it running. The error text, or an empty text.
QString slowCommits(const QString& adoConnectionString, const QString& table, int delayMs);

}  // namespace testsupport
