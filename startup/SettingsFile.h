#pragma once

#include <QString>

#include "startup/SavedSettings.h"

class SecretStore;

// set.dat in a folder (the client's current directory). The remembered password goes to the
// secret store when one runs; the file then holds the key "password" with an empty value.
// Without a store the file keeps the password as its format has it, readable by its owner
// alone. The file is always replaced whole, so a failed save leaves the previous one.
class SettingsFile {
 public:
  static inline const QString kFileName = QStringLiteral("set.dat");
  static inline const QString kSecretKey = QStringLiteral("set.dat/password");

  enum class ReadResult { Missing, Read, Damaged };

  explicit SettingsFile(QString folder, SecretStore* store = nullptr);

  // The settings, or the defaults when the file is missing, short or damaged (never an error:
  // a damaged file is overwritten at the next successful sign-in).
  SavedSettings read(ReadResult* result = nullptr) const;

  // WriteSettingsRecord: encodes the settings text and writes the record. False with error
  // set when it cannot (a character the code cannot hold, a full disk): the previous file
  // stays as it was.
  bool write(const SavedSettings& settings, QString* error = nullptr) const;

  // The existing file whose name matches "set.dat" in any letter case, or the plain name.
  QString path() const;

 private:
  QString folder_;
  SecretStore* store_;
};
