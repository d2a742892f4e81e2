#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "common/widgets/Dialogs.h"
#include "startup/RunningCopy.h"
#include "startup/StartupWindow.h"

namespace {

void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("x");
}

const char* kChildEnv = "SEO_RUNNINGCOPY_CHILD";

}  // namespace

// The component check against a temporary plugin, resource and ODBC configuration.
class RuntimeComponentsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  ComponentPlaces places(const QString& root) {
    ComponentPlaces p;
    p.sqlDrivers = root + "/plugins/sqldrivers";
    p.libexec = root + "/libexec";
    p.resources = root + "/resources";
    p.odbcDrivers = root + "/odbc";
    p.odbcSysIni = root + "/etc";
    p.programSetup = root + "/program/setup";
    p.currentSetup = root + "/current/setup";
    QDir().mkpath(p.odbcSysIni);
    return p;
  }

  void installAll(const ComponentPlaces& p, bool upperCase = false) {
    for (const auto& c : supportFiles(p) + registeredComponents(p))
      touch(c.directory + '/' + (upperCase ? c.name.toUpper() : c.name));
  }

 private slots:
  void allPresentRegistersAndSaysNothing_data() {
    QTest::addColumn<bool>("upperCase");
    QTest::newRow("names as listed") << false;
    QTest::newRow("names differing in letter case") << true;
  }
  void allPresentRegistersAndSaysNothing() {
    QFETCH(bool, upperCase);
    const auto p = places(dir_.filePath(QTest::currentDataTag()));
    installAll(p, upperCase);
    const auto result = CheckRuntimeComponents(p);
    QVERIFY(result.copied.isEmpty());
    QVERIFY(result.missing.isEmpty());
    QVERIFY(result.message.isEmpty());
    QCOMPARE(result.registered, QStringList{"libtdsodbc.so"});
    QFile ini(p.odbcSysIni + "/odbcinst.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("[FreeTDS]"));
    // A second run registers nothing twice.
    CheckRuntimeComponents(p);
    ini.seek(0);
    QCOMPARE(ini.readAll().count("[FreeTDS]"), 1);
  }

  void missingComponentsComeFromSetup() {
    const auto p = places(dir_.filePath("from-setup"));
    touch(p.programSetup + "/libqsqlpsql.so");
    touch(p.currentSetup + "/LIBTDSODBC.SO");
    for (const auto& c : supportFiles(p))
      if (c.name != "libqsqlpsql.so") touch(c.directory + '/' + c.name);
    const auto result = CheckRuntimeComponents(p);
    QCOMPARE(result.copied, (QStringList{"libqsqlpsql.so", "libtdsodbc.so"}));
    QVERIFY(QFile::exists(p.sqlDrivers + "/libqsqlpsql.so"));
    QVERIFY(result.message.isEmpty());
    QCOMPARE(result.registered, QStringList{"libtdsodbc.so"});
  }

  void missingWithoutSetupNamesPlaceAndPackage_data() {
    QTest::addColumn<bool>("noRights");
    QTest::newRow("no setup folder") << false;
    QTest::newRow("target place cannot be written") << true;
  }
  void missingWithoutSetupNamesPlaceAndPackage() {
    QFETCH(bool, noRights);
    auto p = places(dir_.filePath(QTest::currentDataTag()));
    installAll(p);
    QFile::remove(p.resources + "/icudtl.dat");
    if (noRights) {
      // A place below a plain file can never be created, whoever runs the test.
      touch(p.programSetup + "/icudtl.dat");
      touch(p.resources + "/blocker");
      p.resources += "/blocker/sub";
    }
    const auto result = CheckRuntimeComponents(p);
    QVERIFY(result.copied.isEmpty());
    QVERIFY(!result.missing.isEmpty());
    QVERIFY(result.message.startsWith(
        "部分文件缺失或安装受阻，请将setup目录下的.ocx和.dll文件手工复制到"));
    QVERIFY(result.message.contains(p.resources));
    QVERIFY(result.message.contains("libqt6webenginecore6"));
  }

  void markerRunsCheckOnce() {
    const QString work = dir_.filePath("marker");
    QDir().mkpath(work);
    const QString old = QDir::currentPath();
    QDir::setCurrent(work);
    const auto p = places(dir_.filePath("marker-places"));  // nothing installed, no setup
    dialogs::DialogCapture capture;
    int logins = 0;
    {
      StartupWindow w(QStringLiteral("seo-client-test-marker"));
      connect(&w, &StartupWindow::showLogin, [&] { ++logins; });
      w.load(p);  // no marker: nothing checked
      QVERIFY(capture.messages.isEmpty());
    }
    touch(work + "/SetDomain.ini");
    {
      StartupWindow w(QStringLiteral("seo-client-test-marker"));
      connect(&w, &StartupWindow::showLogin, [&] { ++logins; });
      w.load(p);
      QVERIFY(!w.isVisible());
    }
    QDir::setCurrent(old);
    QCOMPARE(logins, 2);
    QVERIFY(!QFile::exists(work + "/SetDomain.ini"));
    QCOMPARE(capture.messages.size(), 1);
    QVERIFY(capture.messages[0].contains(p.sqlDrivers));
  }

  // The FreeTDS driver where unixODBC finds it: an absolute Driver= entry of odbcinst.ini, or a
  // bare name looked for in the multiarch library folders (this build's architecture first).
  void freeTdsDriverFolder_data() {
    QTest::addColumn<QString>("ini");        // odbcinst.ini; "" = no file. ROOT = the fixture root
    QTest::addColumn<QString>("libraries");  // this build's library folder
    QTest::addColumn<QString>("driverAt");   // folder holding libtdsodbc.so; "" = none
    QTest::addColumn<QString>("expected");
    const QString x86 = "usr/lib/x86_64-linux-gnu", arm = "usr/lib/aarch64-linux-gnu";
    const QString bare =
        "[FreeTDS]\nDescription=TDS driver\nDriver=libtdsodbc.so\nSetup=libtdsS.so\n";
    QTest::newRow("bare name, this architecture") << bare << x86 << x86 + "/odbc" << x86 + "/odbc";
    QTest::newRow("bare name, another architecture")
        << bare << arm << x86 + "/odbc" << x86 + "/odbc";
    QTest::newRow("bare name in the library folder itself") << bare << arm << arm << arm;
    QTest::newRow("absolute entry outside the library folders")
        << "[FreeTDS]\nDriver = ROOT/opt/freetds/lib/libtdsodbc.so\n"
        << x86 << "opt/freetds/lib"
        << "opt/freetds/lib";
    QTest::newRow("registered under another name")
        << "[ODBC "
           "Driver]\nDriver=ROOT/opt/other/libtdsodbc.so\n[SQLite]\nDriver=libsqlite3odbc.so\n"
        << x86 << "opt/other"
        << "opt/other";
    QTest::newRow("absolute entry whose file is gone")
        << "[FreeTDS]\nDriver=ROOT/opt/gone/libtdsodbc.so\n"
        << arm << arm + "/odbc" << arm + "/odbc";
    QTest::newRow("no configuration") << "" << arm << "usr/lib/odbc"
                                      << "usr/lib/odbc";
    QTest::newRow("not installed: copied into this architecture's folder")
        << bare << arm << "" << arm + "/odbc";
  }
  void freeTdsDriverFolder() {
    QFETCH(QString, ini);
    QFETCH(QString, libraries);
    QFETCH(QString, driverAt);
    QFETCH(QString, expected);
    const QString root = dir_.filePath(QString("odbc-%1").arg(QTest::currentDataTag()));
    QDir().mkpath(root + "/usr/lib/x86_64-linux-gnu");
    QDir().mkpath(root + "/usr/lib/aarch64-linux-gnu");
    QDir().mkpath(root + "/etc");
    if (!driverAt.isEmpty()) touch(root + '/' + driverAt + "/libtdsodbc.so");
    const QString iniPath = root + "/etc/odbcinst.ini";
    if (!ini.isEmpty()) {
      QFile f(iniPath);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QString(ini).replace("ROOT", root).toUtf8());
    }
    const QString folder = odbcsetup::freeTdsDriverFolder(
        odbcsetup::freeTdsDriverEntry(iniPath),
        odbcsetup::driverSearchFolders(root + '/' + libraries, root + "/usr/lib"));
    QCOMPARE(folder, root + '/' + expected);
  }

  void odbcinstReportsItsConfiguration() {
    const QString output =
        "unixODBC 2.3.11\nDRIVERS............: /opt/odbc/odbcinst.ini\n"
        "SYSTEM DATA SOURCES: /opt/odbc/odbc.ini\nUSER DATA SOURCES..: /root/.odbc.ini\n";
    QCOMPARE(odbcsetup::driversFileFromOdbcinst(output), QString("/opt/odbc/odbcinst.ini"));
    QCOMPARE(odbcsetup::driversFileFromOdbcinst("odbcinst: command not found"), QString());
  }

  // On this machine (FreeTDS installed from Debian's package) the check finds the installed driver
  // in the configuration unixODBC itself reads.
  void thisMachineFindsTheInstalledDriver() {
    if (!QFile::exists("/usr/bin/odbcinst") && qEnvironmentVariable("CI") != "true")
      QSKIP("unixODBC is not installed here");
    const ComponentPlaces p = ComponentPlaces::forThisBuild();
    QVERIFY2(!findCaseBlind(p.odbcDrivers, "libtdsodbc.so").isEmpty(), qPrintable(p.odbcDrivers));
    QVERIFY2(QFile::exists(p.odbcSysIni + "/odbcinst.ini"), qPrintable(p.odbcSysIni));
  }

  // Two real processes: the first copy listens, the second asks it to close.
  void secondCopyClosesFirst() {
    const QString program =
        QStringLiteral("seo-client-test-%1").arg(QCoreApplication::applicationPid());
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, program);
    first.setProcessEnvironment(env);
    first.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readLine().trimmed(), QByteArray("listening"));

    // The message comes first: while it is shown, the first copy has not been asked to close.
    QStringList messages;
    bool askedBeforeMessage = true;
    const dialogs::Hooks previous = dialogs::installHooks({[&](const QString& text) {
      messages << text;
      askedBeforeMessage = first.state() != QProcess::Running ||
                           (first.waitForReadyRead(1000) && first.peek(64).contains("closed"));
    }});
    StartupWindow second(program);
    second.load(places(dir_.filePath("copy")));
    dialogs::installHooks(previous);
    QCOMPARE(messages, QStringList{"程序初始化错误，请重新启动"});
    QVERIFY(!askedBeforeMessage);
    if (first.state() != QProcess::NotRunning) QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(first.readAll().contains("closed"));
  }
};

// The same binary serves as the first copy when started with the child variable.
int main(int argc, char** argv) {
  const QByteArray child = qgetenv(kChildEnv);
  if (!child.isEmpty()) {
    QCoreApplication app(argc, argv);
    RunningCopy copy(QString::fromUtf8(child));
    if (!copy.listen()) return 2;
    QObject::connect(&copy, &RunningCopy::closeRequested, [&] {
      printf("closed\n");
      fflush(stdout);
      app.quit();
    });
    printf("listening\n");
    fflush(stdout);
    return app.exec();
  }
  QApplication app(argc, argv);
  RuntimeComponentsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_runtimecomponents.moc"
