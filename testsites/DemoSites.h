#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include "testsites/SiteServer.h"

// The simulated sites that seo-service serves for the demo (and that tests may serve too): the
// bootstrap endpoint, the engines (www hosts), the keywords' target sites, the translator, the
// address-echo page and the service's own pages that the seeded configuration points at.
namespace testsites {

struct DemoSiteOptions {
  // The two form fields the bootstrap endpoint checks (usernamewith, passwith).
  QString formUser = QStringLiteral("olednbmk");
  QString formPass = QStringLiteral("kaw#@q");
  // The three parts of the answer: part 0 (unused by the client) and one connection string per
  // network line (电信用户, 网通用户).
  QString head = QStringLiteral("service");
  QString line1;
  QString line2;
  // Several poolers: one (line1, line2) pair each, the same strings but for the address. The
  // answer lists every address in one string per line ("Server=h1,h2;Port=p1,p2"); the client
  // keeps each account to one of them. Empty: line1 and line2.
  QList<QPair<QString, QString>> lineChoices;
  // The port the sites are reached on, for addresses inside the pages.
  quint16 port = 0;
  // The simulated engines' scenario, a JSON file the demo user can edit (written with the demo
  // table when missing; read again when it changes). Empty: the demo table in memory.
  QString engineScenarioFile;
};

// The form fields of an application/x-www-form-urlencoded body ('+' and %XX decoded).
QMap<QString, QString> parseFormBody(const QByteArray& body);

// The answer for a right form pair: head|data|line1|data|line2 in the number-text code. Empty
// (error set) when a character cannot be written in the code.
QByteArray bootstrapAnswer(const DemoSiteOptions& options, QString* error = nullptr);

// The answer for a wrong form pair or a failed encoding: too short to hold connection data.
inline QByteArray noConnectionData() {
  return QByteArrayLiteral("0");
}

// Registers every demo route on server. The bootstrap answers POST "/geturl/dataurl.php" on any
// host; other methods there get 405; unknown paths 404.
void registerDemoSites(SiteServer& server, const DemoSiteOptions& options);

}  // namespace testsites
