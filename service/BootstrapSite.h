#pragma once

#include <QStringList>

#include "service/CommandLine.h"

namespace testsites {
class SiteServer;
}

// The connection bootstrap and the simulated sites seo-service serves.
namespace service {

// Registers them on a started server. clientStrings: the connection strings handed out (one, or
// one per pooler, by account). False with the reason when a string cannot be written in the
// bootstrap's number-text code.
bool registerBootstrapAndSites(testsites::SiteServer& server, const ServiceCommand& command,
                               const QStringList& clientStrings, QString* error);

}  // namespace service
