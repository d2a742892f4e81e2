#pragma once

#include <QStringList>
#include <memory>
#include <vector>

#include "service/CommandLine.h"
#include "service/Pooler.h"

// The PgBouncers clients reach the database through; seo-service's own set-up went direct.
namespace service {

class PoolerFleet {
 public:
  // Starts command.poolers of them in front of the prepared database (none when 0). Throws
  // std::runtime_error with the reason when one cannot start or the backend is not PostgreSQL.
  void start(const ServiceCommand& command, const SetupResult& prepared);
  void stop();
  // Every pooler to this server from now on (the pair's new primary).
  void repoint(const ServerNode& server);

  // The connection string a client is handed for each pooler, in order.
  const QStringList& connectionStrings() const { return connectionStrings_; }
  std::vector<quint16> ports() const;

 private:
  std::vector<std::unique_ptr<Pooler>> poolers_;
  QStringList connectionStrings_;
};

}  // namespace service
