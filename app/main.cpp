#include <QApplication>

#include "app/SignInWiring.h"
#include "common/ClientSettings.h"
#include "common/CodePage.h"
#include "common/Dialogs.h"
#include "startup/fload.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const ClientSettings& settings = ClientSettings::current();
  codepage::setName(settings.codePage());
  dialogs::setProgramTitle(settings.programTitle());

  SignInWiring signIn;
  signIn.loginWindow().show();
  return app.exec();
}
