/*
 * Runs QtKeychain's read, write and delete jobs as blocking calls: each method builds a job for
 * the service and key, and runJob starts it and spins a local event loop until the job finishes or
 * the bound runs out. settle turns the outcome into a success flag, and a time-out sets silent_,
 * after which every method returns at once without starting a job.
 */
#include "startup/SecretStore.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>
#include <QTimer>

namespace {

// TimedOut is runJob's starting value and stays only when the timer quits the loop before finished
// fires.
enum class JobResult { Done, Failed, TimedOut };

// Runs a job (which deletes itself once finished) for at most boundMs; onDone sees a job that
// succeeded before it goes.
JobResult runJob(QKeychain::Job* job, int boundMs,
                 const std::function<void(QKeychain::Job*)>& onDone = {}) {
  job->setAutoDelete(true);
  QEventLoop loop;
  JobResult result = JobResult::TimedOut;
  // The loop is the connection's context, so the connection ends with the loop when runJob
  // returns, and a job that finishes later touches neither result nor the caller's captures.
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
    result = j->error() == QKeychain::NoError ? JobResult::Done : JobResult::Failed;
    if (result == JobResult::Done && onDone) onDone(j);
    loop.quit();
  });
  QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
  job->start();
  // ExcludeUserInputEvents keeps the window from taking clicks or keys during the wait, while
  // timers and other events still run.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return result;
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int boundMs)
    : service_(std::move(service)), boundMs_(boundMs) {}

bool KeychainSecretStore::settle(int result) {
  if (result == int(JobResult::TimedOut)) silent_ = true;
  return result == int(JobResult::Done);
}

std::optional<QString> KeychainSecretStore::read(const QString& key) {
  if (silent_) return std::nullopt;
  auto* job = new QKeychain::ReadPasswordJob(service_);
  job->setKey(key);
  QString secret;
  const auto result = runJob(job, boundMs_, [&](QKeychain::Job* j) {
    // The text is copied inside onDone, while the finished job still exists.
    secret = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
  });
  if (!settle(int(result))) return std::nullopt;
  return secret;
}

bool KeychainSecretStore::write(const QString& key, const QString& secret) {
  if (silent_) return false;
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setKey(key);
  job->setTextData(secret);
  return settle(int(runJob(job, boundMs_)));
}

void KeychainSecretStore::remove(const QString& key) {
  if (silent_) return;
  auto* job = new QKeychain::DeletePasswordJob(service_);
  job->setKey(key);
  settle(int(runJob(job, boundMs_)));
}

std::unique_ptr<SecretStore> makeSecretStore(bool useKeychain) {
  if (!useKeychain) return nullptr;
  return std::make_unique<KeychainSecretStore>();
}
