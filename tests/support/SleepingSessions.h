#pragma once

#include <QString>
#include <vector>

// Sessions that keep server connections busy: each is a libpq connection (straight to the server,
// or through the pooler, as the ADO string leads) running pg_sleep without waiting for its answer.
// A pool full of them is full for real (busy, not idle in a transaction, which the pooler ends).
// Closed when the object goes.
namespace testsupport {

class SleepingSessions {
 public:
  SleepingSessions() = default;
  ~SleepingSessions();
  SleepingSessions(const SleepingSessions&) = delete;
  SleepingSessions& operator=(const SleepingSessions&) = delete;

  // Opens count sessions and starts the sleep on each; false with why when one cannot.
  bool start(const QString& adoConnectionString, int count, int seconds, QString* why);

 private:
  std::vector<void*> sessions_;
};

}  // namespace testsupport
