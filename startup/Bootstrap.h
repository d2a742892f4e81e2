#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

#include "common/ClientSettings.h"

class BootstrapHost;
class ServiceDatabase;

// A charset the decoder does not know; reported by GetBodydata's handler.
class CharsetError : public std::runtime_error {
 public:
  explicit CharsetError(const QString& description)
      : std::runtime_error(description.toStdString()), description_(description) {}
  const QString& description() const { return description_; }

 private:
  QString description_;
};

// The connection bootstrap: asks the service's endpoint for the connection data, picks the
// string of the user's network line and opens the one connection. Plugged into
// ServiceDatabase::setConnector, so any query that finds the connection closed runs it.
class Bootstrap {
 public:
  // The whole request, redirects included, counted from its start; and the largest answer.
  static constexpr int kTimeoutMs = 20 * 1000;
  static constexpr qint64 kMaxBodyBytes = 64 * 1024;

  Bootstrap(ServiceDatabase& db, BootstrapHost& host,
            const ClientSettings& settings = ClientSettings::current());

  // Opens the connection, or sets the stop flag after telling the user why not.
  void lconnrun();

  // The synchronous POST to the endpoint at url. Returns the body of the answer, whatever its
  // status, decoded in the charset coding (a body of one byte or none comes back undecoded), or
  // "wrong" after showing the request's message (no answer within kTimeoutMs, a body over
  // kMaxBodyBytes, a failed connection or certificate). The UI thread waits in a local event
  // loop that keeps the windows working; the stop flag ends the wait with "wrong" and no message.
  QString GetBodydata(const QString& url, const QString& coding);

  // Decodes bytes in the named charset; throws CharsetError for an unknown name.
  static QString BytesToBstr(const QByteArray& body, const QString& codeBase);

  // The form body: the two fields as they stand, from the client settings.
  QByteArray formBody() const;

  const QString& lastAnswer() const { return lastAnswer_; }
  const QString& connectionString() const { return connectionString_; }

  // Shorter time-outs for tests of silent endpoints.
  void setTimeoutMs(int ms) { timeoutMs_ = ms; }

 private:
  ServiceDatabase& db_;
  BootstrapHost& host_;
  ClientSettings settings_;
  QString lastAnswer_;
  QString connectionString_;
  int timeoutMs_ = kTimeoutMs;
  bool running_ = false;
};
