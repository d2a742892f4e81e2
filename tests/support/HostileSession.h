#pragma once

#include <QString>
#include <atomic>
#include <thread>

// A client turned attacker: one libpq session with the credentials of an ADO string (the guarded
// mode's key left out, as psql would use them), straight to the server or through the pooler as
// the string leads. It sends what it likes and can keep a transaction busy without idling.
namespace testsupport {

class HostileSession {
 public:
  HostileSession() = default;
  ~HostileSession();
  HostileSession(const HostileSession&) = delete;
  HostileSession& operator=(const HostileSession&) = delete;

  // Connects; the server's or pooler's reason when it cannot. password, when given, replaces the
  // string's own (a wrong one for a failed login).
  QString open(const QString& adoConnectionString, const QString& password = QString());
  // Sends sql (several statements allowed) and reads every result; the first error, or empty.
  QString run(const QString& sql);
  // From now on runs "select 1" once a second on a thread of its own, so that the transaction
  // it has begun is never idle, until the server ends the session or this object goes.
  void keepBusy();
  // True once keepBusy found the session ended by the server.
  bool ended() const { return ended_; }

 private:
  void* conn_ = nullptr;
  std::thread busy_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
};

}  // namespace testsupport
