#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// What the login window remembers between runs, and its plain-text form:
// "usenet=0|logmade=0|username=...|password=...|autologin=0|rememberpass=0|codefrom=...|timelast=...|"
struct SavedSettings {
  static inline const QString kDefaultTime = QStringLiteral("2000-02-07 17:03:12");
  static inline const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

  int networkLine = 0;  // usenet: 0 "电信用户", 1 "网通用户"
  int loginMode = 0;    // logmade: 0 user name, 1 e-mail, 2 identification code
  QString userName;
  QString password;
  int rememberPassword = 0;
  QString promoterCode;  // codefrom
  QString lastLogin = kDefaultTime;

  bool operator==(const SavedSettings&) const = default;

  // The plain text; the password only when remembered; the auto-login mark always 0.
  QString toText() const;

  // Why the text form cannot carry these settings, or nothing: a value with "|" would be cut
  // and one with a "key=" of the form would be taken for that key by readers that search for
  // it. Only the values the file holds count (the password only when remembered).
  std::optional<QString> refusal() const;

  // Parses the decoded text. A text of 10 characters or fewer gives the defaults; a key that
  // does not occur, or whose value is no valid index, mark or date, keeps its default.
  static SavedSettings fromText(const QString& text);
};

// The time of the last login as a date, for the 48-hour rule (invalid when unreadable).
QDateTime parseLoginTime(const QString& text);

// Hour boundaries crossed between two times, like a calendar difference in hours.
qint64 hourBoundariesBetween(const QDateTime& from, const QDateTime& to);
