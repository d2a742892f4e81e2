#include "service/BootstrapSite.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "service/ServiceSetup.h"
#include "testsites/DemoSites.h"
#include "testsites/SiteServer.h"

namespace service {

bool registerBootstrapAndSites(testsites::SiteServer& server, const ServiceCommand& command,
                               const QStringList& clientStrings, QString* error) {
  const auto firstLine = [&](const QString& connection) {
    return command.noMarkers ? connection : withMarkers(connection);
  };
  testsites::DemoSiteOptions sites;
  sites.formUser = command.formUser;
  sites.formPass = command.formPass;
  sites.line1 = firstLine(clientStrings.first());
  sites.line2 = clientStrings.first();
  if (clientStrings.size() > 1)
    for (const QString& c : clientStrings) sites.lineChoices.append({firstLine(c), c});
  sites.port = server.port();
  sites.engineScenarioFile = QFileInfo(command.setup.sqlitePath)
                                 .absoluteDir()
                                 .filePath(QStringLiteral("engine-scenarios.json"));

  QString encodeError;
  const bool encodable =
      !testsites::bootstrapAnswer(sites, &encodeError).isEmpty() &&
      std::none_of(sites.lineChoices.cbegin(), sites.lineChoices.cend(), [&](const auto& lines) {
        testsites::DemoSiteOptions one = sites;
        one.line1 = lines.first;
        one.line2 = lines.second;
        return testsites::bootstrapAnswer(one, &encodeError).isEmpty();
      });
  if (!encodable) {
    *error = QStringLiteral(
                 "the connection data cannot be written in the number-text code (%1); "
                 "use a database path of ASCII characters")
                 .arg(encodeError);
    return false;
  }
  testsites::registerDemoSites(server, sites);
  return true;
}

}  // namespace service
