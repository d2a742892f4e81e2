#include "config/ServiceConfigStore.h"

#include <QCoreApplication>

#include "common/widgets/Dialogs.h"
#include "config/ConfigLoader.h"
#include "config/LinkActions.h"
#include "database/ServiceDatabase.h"

ServiceConfigStore::ServiceConfigStore(ServiceDatabase& db, QObject* parent)
    : QObject(parent), db_(db), programEnd_([] { QCoreApplication::exit(1); }) {}

bool ServiceConfigStore::ensureLoaded() {
  if (config_.loaded) return true;
  const ConfigLoadResult r = loadServiceConfig(db_, config_, supportAddress_);
  switch (r.status) {
    case ConfigLoadStatus::Loaded:
      emit loaded(config_);
      return true;
    case ConfigLoadStatus::NotConnected:
      return false;
    case ConfigLoadStatus::EmptyTable:
    case ConfigLoadStatus::Failed:
      common::dialogs::showMessage(r.message);
      if (programEnd_) programEnd_();
      return false;
  }
  return false;
}

void ServiceConfigStore::openPasswordPage() {
  if (!ensureLoaded()) return;
  config::links::openAddress(config_.regTransUrl);
}
