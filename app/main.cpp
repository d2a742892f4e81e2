#include <QApplication>

#include "app/ClientApp.h"
#include "common/ClientSettings.h"
#include "common/CodePage.h"
#include "common/Dialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const ClientSettings& settings = ClientSettings::current();
  codepage::setName(settings.codePage());
  dialogs::setProgramTitle(settings.programTitle());

  ClientApp client;
  client.start();
  return app.exec();
}
