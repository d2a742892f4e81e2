#include "startup/RuntimeComponents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QSettings>
#include <QTextStream>

namespace {

const QString kOdbcSection = QStringLiteral("FreeTDS");

bool odbcDriverRegistered(const QString& sysIni) {
  QFile file(QDir(sysIni).filePath(QStringLiteral("odbcinst.ini")));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  const QString wanted = QLatin1Char('[') + kOdbcSection.toLower() + QLatin1Char(']');
  while (!file.atEnd())
    if (QString::fromUtf8(file.readLine()).trimmed().toLower() == wanted) return true;
  return false;
}

void registerOdbcDriver(const QString& sysIni, const QString& driverPath) {
  if (odbcDriverRegistered(sysIni)) return;
  QFile file(QDir(sysIni).filePath(QStringLiteral("odbcinst.ini")));
  if (!file.open(QIODevice::Append | QIODevice::Text)) return;
  QTextStream out(&file);
  out << "\n[" << kOdbcSection << "]\nDescription=FreeTDS ODBC driver\nDriver=" << driverPath
      << "\nUsageCount=1\n";
}

bool placeFrom(const RuntimeComponent& c, const QString& setupDir) {
  const QString source = findCaseBlind(setupDir, c.name);
  if (source.isEmpty()) return false;
  QDir().mkpath(c.directory);
  const QString target = QDir(c.directory).filePath(c.name);
  if (!QFile::copy(QDir(setupDir).filePath(source), target)) return false;
  QFile::setPermissions(target, QFile(QDir(setupDir).filePath(source)).permissions());
  return true;
}

}  // namespace

QString findCaseBlind(const QString& dir, const QString& name) {
  const QDir d(dir);
  if (!d.exists()) return {};
  for (const QString& entry : d.entryList(QDir::Files | QDir::System | QDir::Hidden))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  return {};
}

ComponentPlaces ComponentPlaces::forThisBuild() {
  ComponentPlaces p;
  p.sqlDrivers = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/sqldrivers");
  p.libexec = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath);
  p.resources = QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources");
  p.odbcDrivers = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc");
  const QString sysIni = qEnvironmentVariable("ODBCSYSINI");
  p.odbcSysIni = sysIni.isEmpty() ? QStringLiteral("/etc") : sysIni;
  p.programSetup = QCoreApplication::applicationDirPath() + QStringLiteral("/setup");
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
    if (findCaseBlind(c.directory, c.name).isEmpty() && placeFrom(c, setupDir))
      result.copied << c.name;
    const QString found = findCaseBlind(c.directory, c.name);
    if (found.isEmpty()) {
      result.missing << c;
      return;
    }
    if (c.registered) {
      registerOdbcDriver(places.odbcSysIni, QDir(c.directory).filePath(found));
      if (odbcDriverRegistered(places.odbcSysIni)) result.registered << c.name;
    }
  };
  for (const auto& c : supportFiles(places)) run(c, places.programSetup);
  for (const auto& c : registeredComponents(places)) run(c, places.currentSetup);

  if (!result.missing.isEmpty()) {
    QStringList dirs;
    QStringList lines;
    for (const auto& c : result.missing) {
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
