#pragma once

#include <QString>

#include "config/ServiceConfig.h"

class ServiceDatabase;

// Reads the lconfig_all row into a ServiceConfig through the query pattern on rsmain.
enum class ConfigLoadStatus {
  Loaded,
  NotConnected,  // the connection could not be made; it has reported, nothing more to say
  EmptyTable,    // no row: the program cannot go on
  Failed,        // query error, missing column or NULL value: the program cannot go on
};

struct ConfigLoadResult {
  ConfigLoadStatus status = ConfigLoadStatus::Failed;
  QString message;  // the text to show before the program ends (EmptyTable, Failed)
};

// Clears the stop flag first, sets it again on any failure; `out` is only replaced on success.
// supportAddress ends the empty-table message.
ConfigLoadResult loadServiceConfig(ServiceDatabase& db, ServiceConfig& out,
                                   const QString& supportAddress);
