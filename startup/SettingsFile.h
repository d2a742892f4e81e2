#pragma once

#include <QString>
#include <optional>

#include "startup/SavedSettings.h"

class SecretStore;

// set.dat in a folder (the client's current directory). The remembered password goes to the
// secret store when one runs, under a name of its own for each folder; the file then holds the
// key "password" with an empty value. Without a store the file keeps the password as its format
// has it, readable by its owner alone. The file is always replaced whole, so a failed save
// leaves the previous one, and the store is changed only after the file is saved.
class SettingsFile {
 public:
  static inline const QString kFileName = QStringLiteral("set.dat");
  // The entry name that every folder shared before each had its own (read once, then moved).
  static inline const QString kSharedSecretKey = QStringLiteral("set.dat/password");

  enum class ReadResult { Missing, Read, Damaged };

  explicit SettingsFile(QString folder, SecretStore* store = nullptr);

  // The settings, or the defaults when the file is missing, short or damaged (never an error:
  // a damaged file is overwritten at the next successful sign-in).
  SavedSettings read(ReadResult* result = nullptr) const;

  // WriteSettingsRecord: encodes the settings text and writes the record. False with error
  // set, a message for the user, when it cannot (a value the file's text form cannot carry, a
  // character the code cannot hold, a full disk): the previous file stays as it was.
  bool write(const SavedSettings& settings, QString* error = nullptr) const;

  // The existing file whose name matches "set.dat" in any letter case, or the plain name.
  QString path() const;

  // The store entry of this folder's password: "set.dat/" and a hash of the folder's path.
  QString secretKey() const;

 private:
  std::optional<QString> readSecret() const;
  static bool checkCarriable(const SavedSettings& settings, QString* error);
  bool writeFile(const SavedSettings& settings, QString* error) const;

  QString folder_;
  SecretStore* store_;
};
