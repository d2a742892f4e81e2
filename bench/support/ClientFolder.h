#pragma once

#include <QString>

#include "common/ClientSettings.h"

// The client's working folder for a benchmark run: general.ini with the seeded promoter's code
// and client.ini pointing at the stand-in, as the demo prepares them.
namespace bench {

// The settings of client.ini for a stand-in on port. The keychain stays off: no desktop
// secret store runs on a virtual display, and its bounded wait would be timed otherwise.
ClientSettings standInSettings(quint16 port);

// Writes general.ini and client.ini (from standInSettings) into folder.
bool writeClientFolder(const QString& folder, quint16 port);

}  // namespace bench
