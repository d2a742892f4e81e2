#include "startup/SettingsFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/FileSave.h"
#include "common/NumberTextCode.h"
#include "startup/SecretStore.h"
#include "startup/SettingsRecord.h"

namespace {

const QString kUnsaved = QStringLiteral("登录设置未能保存：");

// The first character of a value that the settings code cannot carry, as a message.
std::optional<QString> unencodable(const SavedSettings& s) {
  const std::pair<QString, QString> values[] = {
      {QStringLiteral("登录账号"), s.userName},
      {QStringLiteral("登录密码"), s.rememberPassword == 1 ? s.password : QString()},
      {QStringLiteral("推荐人识别码"), s.promoterCode}};
  for (const auto& [what, value] : values) {
    for (qsizetype i = 0; i < value.size(); ++i) {
      // A character beyond the BMP is named whole, not by half of its surrogate pair.
      const qsizetype length = value[i].isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
      const QString character = value.mid(i, length);
      if (!common::numbertext::encode(character))
        return QStringLiteral("%1中的字符“%2”无法写入set.dat").arg(what, character);
      i += length - 1;
    }
  }
  return std::nullopt;
}

}  // namespace

SettingsFile::SettingsFile(QString folder, SecretStore* store)
    : folder_(std::move(folder)), store_(store) {}

QString SettingsFile::path() const {
  const QDir dir(folder_);
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString& name : names)
    if (name.compare(kFileName, Qt::CaseInsensitive) == 0) return dir.filePath(name);
  return dir.filePath(kFileName);
}

QString SettingsFile::secretKey() const {
  const QFileInfo info(folder_.isEmpty() ? QDir::currentPath() : folder_);
  const QString canonical = info.canonicalFilePath();
  const QString folder = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
  const QByteArray hash =
      QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  return QStringLiteral("set.dat/") + QString::fromLatin1(hash);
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
  const auto text = record ? common::numbertext::decode(record->encodedText()) : std::nullopt;
  if (!text) {
    report(ReadResult::Damaged);
    return {};
  }
  SavedSettings settings = SavedSettings::fromText(*text);
  // A password in the file is an older file's or the no-store fallback; it moves to the
  // store at the next save.
  if (settings.rememberPassword == 1 && settings.password.isEmpty() && store_)
    settings.password = readSecret().value_or(QString());
  if (settings.rememberPassword != 1) settings.password.clear();
  report(ReadResult::Read);
  return settings;
}

std::optional<QString> SettingsFile::readSecret() const {
  const QString key = secretKey();
  if (auto secret = store_->read(key)) return secret;
  // An entry under the name every folder once shared is taken over once by the first folder
  // that asks: it moves to this folder's name.
  auto shared = store_->read(kSharedSecretKey);
  if (shared && store_->write(key, *shared)) store_->remove(kSharedSecretKey);
  return shared;
}

bool SettingsFile::write(const SavedSettings& settings, QString* error) const {
  SavedSettings inFile = settings;
  if (inFile.rememberPassword != 1) inFile.password.clear();
  const QString secret = inFile.password;
  const bool toStore = store_ && !secret.isEmpty();
  // Checked with the password in it, as the file holds it when the store cannot take it.
  if (!checkCarriable(inFile, error)) return false;
  if (toStore) inFile.password.clear();

  if (!writeFile(inFile, error)) return false;
  // The store follows the file only once the file is on disk, so a failed save leaves both
  // as they were.
  if (toStore) {
    if (store_->write(secretKey(), secret)) return true;
    // No store running: the file keeps the password, readable by its owner only.
    inFile.password = secret;
    return writeFile(inFile, error);
  }
  if (store_) store_->remove(secretKey());
  return true;
}

bool SettingsFile::checkCarriable(const SavedSettings& settings, QString* error) {
  auto why = settings.refusal();
  if (!why) why = unencodable(settings);
  if (why && error) *error = kUnsaved + *why;
  return !why;
}

bool SettingsFile::writeFile(const SavedSettings& settings, QString* error) const {
  auto refuse = [error](const QString& why) {
    if (error) *error = kUnsaved + why;
    return false;
  };
  if (!checkCarriable(settings, error)) return false;
  QString why;
  const auto record = SettingsRecord::fromSettingsText(settings.toText(), &why);
  if (!record) return refuse(why);
  if (!common::filesave::saveWholeFile(path(), record->toBytes(), &why,
                                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return refuse(why);
  return true;
}
