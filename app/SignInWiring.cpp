#include "app/SignInWiring.h"

#include <QApplication>
#include <QVariant>

#include "common/ClientSettings.h"
#include "startup/Bootstrap.h"
#include "startup/SecretStore.h"
#include "startup/fload.h"

SignInWiring::SignInWiring() {
  const ClientSettings& settings = ClientSettings::current();
  const QString keychain = settings.value(QStringLiteral("keychain")).trimmed().toLower();
  secrets_ =
      makeSecretStore(!(keychain == QLatin1String("false") || keychain == QLatin1String("0")));
  login_ = std::make_unique<fload>(db_, account_, secrets_.get());
  bootstrap_ = std::make_unique<Bootstrap>(db_, *login_);
  db_.setConnector([this] { bootstrap_->lconnrun(); });
  QObject::connect(login_.get(), &fload::programEndRequested, qApp,
                   [] { QCoreApplication::exit(0); });
}

SignInWiring::~SignInWiring() {
  db_.setConnector({});
}
