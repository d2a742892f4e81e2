#pragma once

#include <QHash>
#include <QString>

// Local settings of the client, read from "client.ini" in the current directory (beside set.dat).
// Every key has a built-in default for the real service; the demo and the tests write their own.
// The file is UTF-8 text; in its [client] section each line is key=value, and the value is the
// whole rest of the line after the first "=" (blanks around key and value trimmed; no quoting,
// so ",", ";" and "\" are plain characters). Lines starting with ";" or "#" are comments.
//
//   [client]
//   bootstrap_url, bootstrap_user, bootstrap_pass, support_address, program_title,
//   google_url, google_fr_url, baidu_url, sogou_url, translator_url, echo_url, code_page,
//   check_certificates, id_prefix, keychain, log_rules, service_mode
class ClientSettings {
 public:
  static constexpr qint64 kMaxFileSize = 1024 * 1024;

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
  // service_mode=guarded: the service is the guarded deployment whatever the bootstrap answer
  // names. Otherwise (the default) the answer decides.
  bool guardedService() const;

  static QString defaultValue(const QString& key);
  void set(const QString& key, const QString& value);

 private:
  QHash<QString, QString> values_;
};
