#include "startup/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "common/NumberTextCode.h"
#include "startup/SecretStore.h"
#include "startup/SettingsRecord.h"

SettingsFile::SettingsFile(QString folder, SecretStore* store)
    : folder_(std::move(folder)), store_(store) {}

QString SettingsFile::path() const {
  const QDir dir(folder_);
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString& name : names)
    if (name.compare(kFileName, Qt::CaseInsensitive) == 0) return dir.filePath(name);
  return dir.filePath(kFileName);
}

SavedSettings SettingsFile::read(ReadResult* result) const {
  auto report = [result](ReadResult r) {
    if (result) *result = r;
  };
  QFile file(path());
  if (!file.exists()) {
    report(ReadResult::Missing);
    return {};
  }
  if (!file.open(QIODevice::ReadOnly)) {
    report(ReadResult::Damaged);
    return {};
  }
  const QByteArray bytes = file.read(SettingsRecord::kRecordLength);
  file.close();
  if (bytes.isEmpty()) {
    report(ReadResult::Missing);
    return {};
  }
  const auto record = SettingsRecord::fromBytes(bytes);
  const auto text = record ? numbertext::decode(record->encodedText()) : std::nullopt;
  auto settings = text ? SavedSettings::fromText(*text) : std::nullopt;
  if (!settings) {
    report(ReadResult::Damaged);
    return {};
  }
  // A password in the file is an older file's or the no-store fallback; it moves to the
  // store at the next save.
  if (settings->rememberPassword == 1 && settings->password.isEmpty() && store_) {
    if (auto secret = store_->read(kSecretKey)) settings->password = *secret;
  }
  if (settings->rememberPassword != 1) settings->password.clear();
  report(ReadResult::Read);
  return *settings;
}

bool SettingsFile::write(const SavedSettings& settings, QString* error) const {
  SavedSettings inFile = settings;
  if (inFile.rememberPassword != 1) inFile.password.clear();
  const QString secret = inFile.password;
  const bool toStore = store_ && !secret.isEmpty();
  if (toStore) inFile.password.clear();

  const auto record = SettingsRecord::fromSettingsText(inFile.toText(), error);
  if (!record) return false;
  QByteArray bytes = record->toBytes();
  if (toStore && !store_->write(kSecretKey, secret)) {
    // No store running: the file keeps the password, readable by its owner only.
    inFile.password = secret;
    const auto withPassword = SettingsRecord::fromSettingsText(inFile.toText(), error);
    if (!withPassword) return false;
    bytes = withPassword->toBytes();
  } else if (store_ && secret.isEmpty()) {
    store_->remove(kSecretKey);
  }

  QSaveFile file(path());
  if (!file.open(QIODevice::WriteOnly) ||
      !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
