#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "config/ServiceConfig.h"

class ServiceDatabase;

// The configuration of this run: loaded on first use (the sign-in is the first user), then read
// by everyone. A load that cannot complete shows its message and ends the program.
class ServiceConfigStore : public QObject {
  Q_OBJECT
 public:
  explicit ServiceConfigStore(ServiceDatabase& db, QObject* parent = nullptr);

  // Ends the message of an empty configuration table.
  void setSupportAddress(const QString& address) { supportAddress_ = address; }
  // What "the program ends" means for this run (the composition root sets it).
  void setProgramEnd(std::function<void()> end) { programEnd_ = std::move(end); }

  // Loads the configuration unless it is loaded; true when it is. False with the stop flag set
  // when the connection failed (that path has reported) or the load failed (reported here, and
  // the program end was requested).
  bool ensureLoaded();
  bool isLoaded() const { return config_.loaded; }
  const ServiceConfig& config() const { return config_; }

  // The login window's password button: the password-recovery page in the system's browser.
  void openPasswordPage();

 signals:
  void loaded(const ServiceConfig& config);

 private:
  ServiceDatabase& db_;
  ServiceConfig config_;
  QString supportAddress_;
  std::function<void()> programEnd_;
};
