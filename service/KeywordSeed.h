#pragma once

#include <QSqlDatabase>

// The demo's keywords for the seeded demo and promoter accounts, on the simulated engines at
// http://www.{google,baidu,sogou}.localhost:port. Their targets are target sites served on
// *.site.localhost:port and stand where the demo scenario (testsites::SimulatedEngines::
// demoScenarios(port)) lists them. Does nothing when the account already
// has keywords. Throws std::runtime_error with the driver's text.
namespace service {

void seedKeywords(QSqlDatabase& db, quint16 port, const QString& demoCode,
                  const QString& promoterCode);

}  // namespace service
