/*
 * Checks the run-time components and reports what is still missing. forThisBuild finds the folders
 * from Qt's paths, "odbcinst -j" and odbcinst.ini. CheckRuntimeComponents then copies each missing
 * component from a setup folder and appends a [FreeTDS] section to odbcinst.ini for the driver.
 */
#include "startup/RuntimeComponents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QSettings>

#include "common/FileSave.h"

namespace {

const QString kOdbcSection = QStringLiteral("FreeTDS");

bool odbcDriverRegistered(const QString& sysIni) {
  QFile file(QDir(sysIni).filePath(QStringLiteral("odbcinst.ini")));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  // Each line is trimmed and lowercased before the comparison, so both "  [FreeTDS] " and
  // "[freetds]" count.
  const QString wanted = QLatin1Char('[') + kOdbcSection.toLower() + QLatin1Char(']');
  while (!file.atEnd())
    if (QString::fromUtf8(file.readLine()).trimmed().toLower() == wanted) return true;
  return false;
}

void registerOdbcDriver(const QString& sysIni, const QString& driverPath) {
  // If a [FreeTDS] section already exists, the file is left alone, whatever driver path that
  // section names.
  if (odbcDriverRegistered(sysIni)) return;
  // A failed append is cut back off, so a half-written section never reads as registered.
  const QString section =
      QStringLiteral("\n[%1]\nDescription=FreeTDS ODBC driver\nDriver=%2\nUsageCount=1\n")
          .arg(kOdbcSection, driverPath);
  common::filesave::appendToFile(QDir(sysIni).filePath(QStringLiteral("odbcinst.ini")),
                                 section.toUtf8());
}

bool placeFrom(const RuntimeComponent& c, const QString& setupDir) {
  const QString source = findCaseBlind(setupDir, c.name);
  // Returns false when setup holds no file of that name in any letter case, or when the copy
  // fails.
  if (source.isEmpty()) return false;
  QDir().mkpath(c.directory);
  // The copy takes the component's own spelling of the name, whatever the case of the file in
  // setup.
  const QString target = QDir(c.directory).filePath(c.name);
  if (!QFile::copy(QDir(setupDir).filePath(source), target)) return false;
  // Permissions follow the source, so an executable such as QtWebEngineProcess stays executable.
  QFile::setPermissions(target, QFile(QDir(setupDir).filePath(source)).permissions());
  return true;
}

}  // namespace

QString findCaseBlind(const QString& dir, const QString& name) {
  const QDir d(dir);
  if (!d.exists()) return {};
  // Hidden and system entries are included. When several names differ only in case, the first one
  // in the listing wins.
  for (const QString& entry : d.entryList(QDir::Files | QDir::System | QDir::Hidden))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  return {};
}

namespace startup::odbcsetup {

QString driversFileFromOdbcinst(const QString& output) {
  // "DRIVERS............: /etc/odbcinst.ini"
  for (const QString& line : output.split(QLatin1Char('\n'))) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    // A line counts only if it starts with DRIVERS and has a colon. The first such line wins, and
    // its value is everything after its first colon, trimmed.
    if (colon < 0 || !line.startsWith(QLatin1String("DRIVERS"))) continue;
    return line.mid(colon + 1).trimmed();
  }
  return {};
}

QString freeTdsDriverEntry(const QString& odbcinstIni) {
  QFile file(odbcinstIni);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QString section;
  QString named;   // Driver= of [FreeTDS]
  QString byFile;  // the first Driver= naming libtdsodbc.so
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    // Driver= lines that come before any header fall under an empty section, so they can match
    // only by file name.
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      section = line.mid(1, line.size() - 2).trimmed();
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // The key is compared without regard to case, but a commented line such as "#Driver=" does not
    // match.
    if (eq < 0 || line.left(eq).trimmed().compare(QLatin1String("Driver"), Qt::CaseInsensitive))
      continue;
    const QString value = line.mid(eq + 1).trimmed();
    if (section.compare(kOdbcSection, Qt::CaseInsensitive) == 0 && named.isEmpty()) named = value;
    if (byFile.isEmpty() && QFileInfo(value).fileName().compare(QLatin1String(kFreeTdsDriverFile),
                                                                Qt::CaseInsensitive) == 0)
      byFile = value;
  }
  // A [FreeTDS] entry wins even when another section named libtdsodbc.so earlier.
  return named.isEmpty() ? byFile : named;
}

QStringList driverSearchFolders(const QString& librariesPath, const QString& usrLib) {
  QStringList folders;
  auto add = [&folders](const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    if (!folder.isEmpty() && !folders.contains(clean)) folders << clean;
  };
  // Example: librariesPath /usr/lib/x86_64-linux-gnu puts its /odbc folder first. When the triplet
  // loop reaches that same folder, the cleanPath comparison drops the duplicate.
  if (!librariesPath.isEmpty()) add(librariesPath + QStringLiteral("/odbc"));
  // Triplet folders are added in name order, whether or not their odbc subfolder exists.
  for (const QString& triplet :
       QDir(usrLib).entryList({QStringLiteral("*-linux-*")}, QDir::Dirs, QDir::Name))
    add(usrLib + QLatin1Char('/') + triplet + QStringLiteral("/odbc"));
  if (!librariesPath.isEmpty()) add(librariesPath);
  add(usrLib + QStringLiteral("/odbc"));
  return folders;
}

QString freeTdsDriverFolder(const QString& driverEntry, const QStringList& searchFolders) {
  const QFileInfo entry(driverEntry);
  // An absolute entry whose file is gone falls through to the search by file name, just as a bare
  // name does. With no search folders the result is empty.
  if (!driverEntry.isEmpty() && entry.isAbsolute() && entry.exists()) return entry.absolutePath();
  const QString fileName =
      driverEntry.isEmpty() ? QString::fromLatin1(kFreeTdsDriverFile) : entry.fileName();
  for (const QString& folder : searchFolders)
    if (!findCaseBlind(folder, fileName).isEmpty()) return folder;
  return searchFolders.value(0);
}

}  // namespace startup::odbcsetup

namespace {

// The odbcinst.ini unixODBC reads, as "odbcinst -j" reports it; empty when the tool is missing or
// does not answer within a few seconds.
QString odbcinstDriversFile() {
  QProcess odbcinst;
  odbcinst.start(QStringLiteral("odbcinst"), {QStringLiteral("-j")}, QIODevice::ReadOnly);
  // If the tool cannot start or runs past three seconds, it is killed and given one more second to
  // end.
  if (!odbcinst.waitForFinished(3000)) {
    odbcinst.kill();
    odbcinst.waitForFinished(1000);
    return {};
  }
  if (odbcinst.exitStatus() != QProcess::NormalExit || odbcinst.exitCode() != 0) return {};
  return startup::odbcsetup::driversFileFromOdbcinst(
      QString::fromLocal8Bit(odbcinst.readAllStandardOutput().left(64 * 1024)));
}

}  // namespace

ComponentPlaces ComponentPlaces::forThisBuild() {
  ComponentPlaces p;
  p.sqlDrivers = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/sqldrivers");
  p.libexec = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath);
  p.resources = QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources");
  const QString driversFile = odbcinstDriversFile();
  const QString sysIni = qEnvironmentVariable("ODBCSYSINI");
  // Example: if odbcinst reports /etc/unixODBC/odbcinst.ini, the result is /etc/unixODBC; with no
  // tool and no ODBCSYSINI, it is /etc.
  p.odbcSysIni = !driversFile.isEmpty() ? QFileInfo(driversFile).absolutePath()
                 : sysIni.isEmpty()     ? QStringLiteral("/etc")
                                        : sysIni;
  p.odbcDrivers = startup::odbcsetup::freeTdsDriverFolder(
      startup::odbcsetup::freeTdsDriverEntry(
          QDir(p.odbcSysIni).filePath(QStringLiteral("odbcinst.ini"))),
      startup::odbcsetup::driverSearchFolders(QLibraryInfo::path(QLibraryInfo::LibrariesPath)));
  p.programSetup = QCoreApplication::applicationDirPath() + QStringLiteral("/setup");
  // This path is resolved against the current directory at call time.
  p.currentSetup = QDir::current().filePath(QStringLiteral("setup"));
  return p;
}

QVector<RuntimeComponent> supportFiles(const ComponentPlaces& p) {
  return {
      {QStringLiteral("libqsqlite.so"), p.sqlDrivers, QStringLiteral("libqt6sql6-sqlite")},
      {QStringLiteral("libqsqlpsql.so"), p.sqlDrivers, QStringLiteral("libqt6sql6-psql")},
      {QStringLiteral("libqsqlodbc.so"), p.sqlDrivers, QStringLiteral("libqt6sql6-odbc")},
      {QStringLiteral("QtWebEngineProcess"), p.libexec, QStringLiteral("libqt6webenginecore6-bin")},
      {QStringLiteral("qtwebengine_resources.pak"), p.resources,
       QStringLiteral("libqt6webenginecore6")},
      {QStringLiteral("icudtl.dat"), p.resources, QStringLiteral("libqt6webenginecore6")},
  };
}

QVector<RuntimeComponent> registeredComponents(const ComponentPlaces& p) {
  return {{QStringLiteral("libtdsodbc.so"), p.odbcDrivers, QStringLiteral("tdsodbc"), true}};
}

ComponentCheckResult CheckRuntimeComponents(const ComponentPlaces& places,
                                            const std::function<void()>& yield) {
  ComponentCheckResult result;
  auto run = [&](const RuntimeComponent& c, const QString& setupDir) {
    if (yield) yield();
    // A component is copied only when no file of its name exists in any case. The copied list
    // records only successful copies.
    if (findCaseBlind(c.directory, c.name).isEmpty() && placeFrom(c, setupDir))
      result.copied << c.name;
    // The second lookup gets the name as spelled on disk, which the registered driver path uses.
    const QString found = findCaseBlind(c.directory, c.name);
    if (found.isEmpty()) {
      result.missing << c;
      return;
    }
    if (c.registered) {
      registerOdbcDriver(places.odbcSysIni, QDir(c.directory).filePath(found));
      // The driver counts as registered whenever a [FreeTDS] section exists afterwards, even one
      // written before this run.
      if (odbcDriverRegistered(places.odbcSysIni)) result.registered << c.name;
    }
  };
  // Support files come from the setup folder beside the program, the driver from the current
  // directory's setup. yield runs before each of the seven components.
  for (const auto& c : supportFiles(places)) run(c, places.programSetup);
  for (const auto& c : registeredComponents(places)) run(c, places.currentSetup);

  if (!result.missing.isEmpty()) {
    QStringList dirs;
    QStringList lines;
    for (const auto& c : result.missing) {
      // Each folder is named once, in the order of its first missing component, and every missing
      // component gets its own line.
      if (!dirs.contains(c.directory)) dirs << c.directory;
      lines << QStringLiteral("%1（%2，Debian 软件包 %3）").arg(c.name, c.directory, c.package);
    }
    result.message =
        QStringLiteral("部分文件缺失或安装受阻，请将setup目录下的.ocx和.dll文件手工复制到") +
        dirs.join(QStringLiteral("、")) + QStringLiteral("目录下") + QLatin1Char('\n') +
        lines.join(QLatin1Char('\n'));
  }
  return result;
}
