/*
 * Starts one PgBouncer per requested pooler, all in front of the same PostgreSQL server with the
 * same client and pooler roles, and records for each one the connection string clients are handed.
 * The connection strings and ports follow the order in which the poolers were started. Repointing
 * and stopping go through every pooler in that order.
 */
#include "service/PoolerFleet.h"

#include <stdexcept>

namespace service {

void PoolerFleet::start(const ServiceCommand& command, const SetupResult& prepared) {
  // Zero poolers leaves the fleet empty, whatever the backend.
  if (command.poolers == 0) return;
  if (prepared.dialect != Dialect::PostgreSql)
    throw std::runtime_error("the poolers need a PostgreSQL database");
  const SetupOptions& setup = command.setup;
  for (int i = 0; i < command.poolers; ++i) {
    PoolerOptions po;
    po.serverHost = setup.pgHost;
    po.serverPort = setup.pgPort;
    po.serverSocketDir = command.pgSocketDir;
    po.database = setup.pgDatabase;
    po.role = setup.clientRole;
    po.password = prepared.clientPassword;
    po.serverRole = prepared.poolerRole;
    po.serverPassword = prepared.poolerPassword;
    // Consecutive ports from the first one: 6432 gives 6432, 6433, and so on; 0 lets each pooler
    // pick a free port.
    po.listenPort = command.firstPoolerPort > 0 ? quint16(command.firstPoolerPort + uint(i)) : 0;
    po.poolSize = command.poolSize;
    // The pooler is stored before it starts, so stop() also reaches one whose start threw.
    poolers_.push_back(std::make_unique<Pooler>());
    poolers_.back()->start(po);
    // Built after start() because port() is only known then, when it was chosen freely.
    connectionStrings_ << postgresConnectionString(
        QStringLiteral("127.0.0.1"), poolers_.back()->port(), setup.pgDatabase, setup.clientRole,
        prepared.clientPassword, setup.guarded);
  }
}

void PoolerFleet::repoint(const ServerNode& server) {
  for (auto& pooler : poolers_) pooler->repoint(server.host, server.port);
}

void PoolerFleet::stop() {
  for (auto& pooler : poolers_) pooler->stop();
}

std::vector<quint16> PoolerFleet::ports() const {
  std::vector<quint16> result;
  for (const auto& pooler : poolers_) result.push_back(pooler->port());
  return result;
}

}  // namespace service
