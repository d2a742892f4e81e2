/*
 * Lists the engines offered for a keyword. Names and address keys come from the web engine table,
 * and addresses are the settings under each key. Keyword encoding and results addresses are passed
 * straight through to the web functions.
 */
#include "mainwindow/EngineTable.h"

#include "common/ClientSettings.h"
#include "web/Engines.h"

namespace mainwindow::engines {

QStringList engineNames() {
  QStringList names;
  for (const web::EngineRow& row : web::engineTable()) names << row.displayName;
  return names;
}

QStringList engineAddresses(const QString& engineName, const ClientSettings& settings) {
  QStringList addresses;
  for (const QString& key : web::rowOfName(engineName).addressKeys)
    addresses << settings.value(key);
  return addresses;
}

QStringList engineAddresses(const QString& engineName) {
  return engineAddresses(engineName, ClientSettings::current());
}

QString encodeKeyword(const QString& keyword) {
  return web::encodeKeyword(keyword);
}

QString resultsAddress(const QString& base, const QString& keyword, int page) {
  return web::resultsAddress(base, keyword, page);
}

}  // namespace mainwindow::engines
