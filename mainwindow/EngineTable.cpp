#include "mainwindow/EngineTable.h"

#include "common/ClientSettings.h"
#include "web/Engines.h"

namespace engines {

QStringList EngineNames() {
  QStringList names;
  for (const web::EngineRow& row : web::EngineTable()) names << row.displayName;
  return names;
}

QStringList EngineAddresses(const QString& engineName, const ClientSettings& settings) {
  QStringList addresses;
  for (const QString& key : web::RowOfName(engineName).addressKeys)
    addresses << settings.value(key);
  return addresses;
}

QStringList EngineAddresses(const QString& engineName) {
  return EngineAddresses(engineName, ClientSettings::current());
}

QString EncodeKeyword(const QString& keyword) {
  return web::EncodeKeyword(keyword);
}

QString ResultsAddress(const QString& base, const QString& keyword, int page) {
  return web::ResultsAddress(base, keyword, page);
}

}  // namespace engines
