#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// The components this build loads at run time, looked for where Qt and unixODBC load them, put in
// place from a "setup" folder when missing, and registered where that means something (the
// FreeTDS driver in unixODBC's odbcinst.ini). Every step ignores its own errors and goes on.
struct RuntimeComponent {
  QString name;       // file name, compared without regard to letter case
  QString directory;  // where it must be
  QString package;    // the Debian package that brings it
  bool registered = false;
};

struct ComponentPlaces {
  QString sqlDrivers;    // Qt's sqldrivers plugin folder
  QString libexec;       // QtWebEngineProcess
  QString resources;     // WebEngine resources
  QString odbcDrivers;   // the FreeTDS ODBC driver
  QString odbcSysIni;    // folder of odbcinst.ini (ODBCSYSINI, else /etc)
  QString programSetup;  // "setup" beside the program
  QString currentSetup;  // "setup" in the current directory

  static ComponentPlaces forThisBuild();
};

// Support files (copied from the program's setup folder), then registered components (copied
// from the current directory's setup folder and registered).
QVector<RuntimeComponent> supportFiles(const ComponentPlaces& places);
QVector<RuntimeComponent> registeredComponents(const ComponentPlaces& places);

struct ComponentCheckResult {
  QStringList copied;
  QStringList registered;
  QVector<RuntimeComponent> missing;
  QString message;  // empty when nothing is missing
};

// Runs both lists; yield is called once per component (the window stays responsive).
ComponentCheckResult CheckRuntimeComponents(const ComponentPlaces& places,
                                            const std::function<void()>& yield = {});

// The file in dir whose name equals name without regard to letter case, or an empty text.
QString findCaseBlind(const QString& dir, const QString& name);
