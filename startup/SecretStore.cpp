#include "startup/SecretStore.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>

namespace {

// Runs a job to its end; jobs report through finished() even when no store is running.
bool runJob(QKeychain::Job& job) {
  job.setAutoDelete(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return job.error() == QKeychain::NoError;
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

std::optional<QString> KeychainSecretStore::read(const QString& key) {
  QKeychain::ReadPasswordJob job(service_);
  job.setKey(key);
  if (!runJob(job)) return std::nullopt;
  return job.textData();
}

bool KeychainSecretStore::write(const QString& key, const QString& secret) {
  QKeychain::WritePasswordJob job(service_);
  job.setKey(key);
  job.setTextData(secret);
  return runJob(job);
}

void KeychainSecretStore::remove(const QString& key) {
  QKeychain::DeletePasswordJob job(service_);
  job.setKey(key);
  runJob(job);
}

std::unique_ptr<SecretStore> makeSecretStore(bool useKeychain) {
  if (!useKeychain) return nullptr;
  return std::make_unique<KeychainSecretStore>();
}
