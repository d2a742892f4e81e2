#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>

// Local settings of the client, read from "client.ini" in the current directory (beside set.dat).
// Every key has a built-in default for the real service; the demo and the tests write their own.
// The file is UTF-8 text; in its [client] section each line is key=value, and the value is the
// whole rest of the line after the first "=" (blanks around key and value trimmed; no quoting,
// so ",", ";" and "\" are plain characters). Lines starting with ";" or "#" are comments.
//
//   [client]
//   bootstrap_url, bootstrap_user, bootstrap_pass, support_address, program_title,
//   google_url, google_fr_url, baidu_url, sogou_url, translator_url, echo_url, code_page,
//   check_certificates, id_prefix, keychain, log_rules, service_mode, evidence_cap_mib,
//   competitor_pages,
//   schedule_enabled, schedule_time, retry_minutes, retry_per_day, pace_min_ms, pace_max_ms
class ClientSettings {
 public:
  static constexpr qint64 kMaxFileSize = qint64{1024} * 1024;
  // The longest pause between two engine requests a setting can ask for.
  static constexpr int kMaxPaceMs = 120000;

  // Reads the file once; a missing file or key gives the default.
  static ClientSettings load(const QString& path = QStringLiteral("client.ini"));
  // The settings the running client uses (loaded from the current directory on first use).
  static const ClientSettings& current();
  static void setCurrent(const ClientSettings& settings);

  QString value(const QString& key) const;

  QString bootstrapUrl() const { return value(QStringLiteral("bootstrap_url")); }
  QString bootstrapUser() const { return value(QStringLiteral("bootstrap_user")); }
  QString bootstrapPass() const { return value(QStringLiteral("bootstrap_pass")); }
  QString supportAddress() const { return value(QStringLiteral("support_address")); }
  QString programTitle() const { return value(QStringLiteral("program_title")); }
  QString googleUrl() const { return value(QStringLiteral("google_url")); }
  QString baiduUrl() const { return value(QStringLiteral("baidu_url")); }
  QString sogouUrl() const { return value(QStringLiteral("sogou_url")); }
  QString translatorUrl() const { return value(QStringLiteral("translator_url")); }
  QString echoUrl() const { return value(QStringLiteral("echo_url")); }
  QString codePage() const { return value(QStringLiteral("code_page")); }
  bool checkCertificates() const;
  QString idPrefix() const { return value(QStringLiteral("id_prefix")); }
  // The rank history keeps the results pages it judged from up to this many MiB in all (the
  // oldest go first); 0 keeps none. Not a number: the default.
  int evidenceCapMib() const;
  // Competitors are looked for on the first this many results pages (1 to 100).
  int competitorPages() const;
  // service_mode=guarded: the service is the guarded deployment whatever the bootstrap answer
  // names. Otherwise (the default) the answer decides.
  bool guardedService() const;

  // The daily rank update: on/off and its time of day (a value that is no time gives the default).
  bool scheduleEnabled() const;
  QTime scheduleTime() const;
  // "Could not check" retried after retryMinutes(), at most retryPerDay() times a day.
  int retryMinutes() const;
  int retryPerDay() const;
  // The pause between two engine requests of a walk: none (0), fixed (equal) or random within.
  int paceMinMs() const;
  int paceMaxMs() const;
  // One engine's own pause in the rank update's lanes ("baidu": pace_min_ms_baidu,
  // pace_max_ms_baidu); without them, the pause above.
  int paceMinMs(const QString& engineId) const;
  int paceMaxMs(const QString& engineId) const;

  // "HH:mm" (or "H:mm") as a time; an invalid QTime for anything else.
  static QTime parseTime(const QString& text);

  static QString defaultValue(const QString& key);
  void set(const QString& key, const QString& value);

  // Writes the keys into the [client] section of the file at path: a key's first line there gets
  // the new value, a missing key a new line at the end of the section (a missing section or file
  // is made); every other line and comment stays as it was. The file is read completely first
  // and replaced whole only once the new bytes are on disk; on failure it stays as it was and
  // error gets the reason for the user.
  static bool saveKeys(const QString& path, const QList<QPair<QString, QString>>& values,
                       QString* error = nullptr);

 private:
  int number(const QString& key, int low, int high) const;

  QHash<QString, QString> values_;
};
