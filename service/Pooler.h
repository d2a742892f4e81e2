#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// Debian's PgBouncer in front of the service database, in transaction mode, for as long as this
// object lives: its own folder (configuration, the client role's entry, log), 127.0.0.1 only.
// Run as the postgres user when started as root (PgBouncer refuses to run as root).
namespace service {

struct PoolerOptions {
  QString serverHost = QStringLiteral("127.0.0.1");
  int serverPort = 5432;
  // When set, PgBouncer reaches PostgreSQL over the unix socket in this folder and logs in by the
  // cluster's local authentication (peer or trust) instead of the client role's password: a
  // client that changes that password (any role may change its own) locks nobody out.
  QString serverSocketDir;
  QString database;
  QString role;
  QString password;
  // The role PgBouncer logs in to the server as, for every client, and its password; empty: each
  // client's own role with the password above.
  QString serverRole;
  QString serverPassword;
  quint16 listenPort = 0;  // 0: a free one
  int poolSize = 20;       // server connections per database and role
  int maxClients = 5000;
  int queryWaitSeconds = 15;  // a client waiting longer for a server connection gets an error
};

class Pooler {
 public:
  Pooler() = default;
  ~Pooler();
  Pooler(const Pooler&) = delete;
  Pooler& operator=(const Pooler&) = delete;

  // Starts it and waits (bounded) until it accepts connections. Throws std::runtime_error with
  // its log when it does not come up.
  void start(const PoolerOptions& options);
  void stop();
  quint16 port() const { return port_; }
  // Sends it to another server (the newly promoted node of a pair): its configuration rewritten
  // and reloaded (SIGHUP); PgBouncer closes the server connections of the old one as they come
  // back and logs in to the new one. Throws std::runtime_error when it cannot.
  void repoint(const QString& host, int port);

 private:
  PoolerOptions options_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<QProcess> process_;
  quint16 port_ = 0;
};

// What PgBouncer runs on a server connection before the next client gets it. RESET ALL puts every
// setting back to the role's and server's values; what else a session could leave behind
// (advisory locks, temporary tables, large objects) the client role cannot make in the guarded
// deployment.
inline constexpr const char* kServerResetQuery = "RESET ALL";

// The pgbouncer.ini text for options listening on port, with files in folder.
QString poolerConfiguration(const PoolerOptions& options, quint16 port, const QString& folder);

}  // namespace service
