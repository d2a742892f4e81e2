#pragma once

#include <QString>
#include <optional>

#include "service/ServiceSetup.h"

class QCoreApplication;

// seo-service's command line, read into what each of its jobs needs.
namespace service {

struct ServiceCommand {
  quint16 port = 18080;  // 0: a free one
  SetupOptions setup;
  bool printPort = false;
  bool initOnly = false;
  bool noMarkers = false;
  // The bootstrap's expected form fields (usernamewith, passwith).
  QString formUser;
  QString formPass;
  // PostgreSQL through PgBouncers: how many (0: clients go direct), from which port, pool size.
  int poolers = 0;
  uint firstPoolerPort = 0;
  int poolSize = 20;
  QString pgSocketDir;
};

// Parses the application's arguments (--help exits here). A bad value gives nothing and the
// reason in *error.
std::optional<ServiceCommand> parseCommandLine(const QCoreApplication& app, QString* error);

}  // namespace service
