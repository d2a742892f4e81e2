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
  QString odbcSysIni;    // folder of the odbcinst.ini unixODBC reads
  QString programSetup;  // "setup" beside the program
  QString currentSetup;  // "setup" in the current directory

  // Qt's own folders; unixODBC's configuration as "odbcinst -j" reports it (else ODBCSYSINI, else
  // /etc); the FreeTDS driver where that configuration's Driver= entry or the multiarch library
  // folder puts it.
  static ComponentPlaces forThisBuild();
};

// Finding the FreeTDS driver the way unixODBC does, in plain functions over texts and folders.
namespace startup::odbcsetup {

inline constexpr auto kFreeTdsDriverFile = "libtdsodbc.so";

// The odbcinst.ini path from "odbcinst -j" output (its DRIVERS line); empty when not given.
QString driversFileFromOdbcinst(const QString& output);

// The Driver= value of the [FreeTDS] section of an odbcinst.ini, else of the first section whose
// driver file is libtdsodbc.so; empty when neither is there or the file cannot be read.
QString freeTdsDriverEntry(const QString& odbcinstIni);

// The folders a driver registered by bare name is looked for in: the multiarch folder of this
// build's libraries first (libraries + "/odbc", such as /usr/lib/x86_64-linux-gnu/odbc), then
// every other multiarch folder, the libraries folder itself and /usr/lib/odbc.
QStringList driverSearchFolders(const QString& librariesPath,
                                const QString& usrLib = QStringLiteral("/usr/lib"));

// The folder that holds the driver: that of an absolute Driver= entry when the file is there, else
// the first search folder holding the entry's file name (libtdsodbc.so when there is no entry),
// else the first search folder (where a copy from "setup" goes).
QString freeTdsDriverFolder(const QString& driverEntry, const QStringList& searchFolders);

}  // namespace startup::odbcsetup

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
