/*
 * Builds throwaway trees of plugin, library, resource, ODBC and setup folders, fills them with the
 * files that supportFiles and registeredComponents list, and checks what CheckRuntimeComponents
 * copies, reports missing, registers in odbcinst.ini and tells the user. Further slots feed
 * hand-written odbcinst.ini contents and folder layouts to the odbcsetup helpers that locate the
 * FreeTDS driver, and run StartupWindow with and without the SetDomain.ini marker in the working
 * folder. The executable doubles as a child process: when kChildEnv is set, main only runs a
 * RunningCopy listener, which secondCopyClosesFirst starts and then has a second StartupWindow ask
 * to close.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "common/widgets/Dialogs.h"
#include "startup/RunningCopy.h"
#include "startup/StartupWindow.h"

namespace {

// Creates any missing parent folders first, then writes one byte so the file exists and is not
// empty; a failing QVERIFY here returns from this helper only, not from the calling test.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("x");
}

// Read by main before any application object exists; its value is the program name the child
// listens under.
const char* kChildEnv = "SEO_RUNNINGCOPY_CHILD";

}  // namespace

// The component check against a temporary plugin, resource and ODBC configuration.
class RuntimeComponentsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // Every place sits under root, so each row gets its own files; odbcSysIni is the only folder
  // made here, the others exist only once touch writes into them, so a test can leave a place
  // absent.
  ComponentPlaces places(const QString& root) {
    ComponentPlaces p;
    p.sqlDrivers = root + QStringLiteral("/plugins/sqldrivers");
    p.libexec = root + QStringLiteral("/libexec");
    p.resources = root + QStringLiteral("/resources");
    p.odbcDrivers = root + QStringLiteral("/odbc");
    p.odbcSysIni = root + QStringLiteral("/etc");
    p.programSetup = root + QStringLiteral("/program/setup");
    p.currentSetup = root + QStringLiteral("/current/setup");
    QDir().mkpath(p.odbcSysIni);
    return p;
  }

  // With upperCase every file is written under its capitalised name, which the check must still
  // accept as present.
  void installAll(const ComponentPlaces& p, bool upperCase = false) {
    for (const auto& c : supportFiles(p) + registeredComponents(p))
      touch(c.directory + QLatin1Char('/') + (upperCase ? c.name.toUpper() : c.name));
  }

 private slots:
  void allPresentRegistersAndSaysNothing_data() {
    QTest::addColumn<bool>("upperCase");
    QTest::newRow("names as listed") << false;
    QTest::newRow("names differing in letter case") << true;
  }
  void allPresentRegistersAndSaysNothing() {
    QFETCH(bool, upperCase);
    // The data tag names the subfolder, since dir_ lives for the whole test object and rows would
    // otherwise see each other's files.
    const auto p = places(dir_.filePath(QString::fromUtf8(QTest::currentDataTag())));
    installAll(p, upperCase);
    const auto result = CheckRuntimeComponents(p);
    QVERIFY(result.copied.isEmpty());
    QVERIFY(result.missing.isEmpty());
    QVERIFY(result.message.isEmpty());
    // Nothing is missing, yet libtdsodbc.so is still reported as registered and its [FreeTDS]
    // section written.
    QCOMPARE(result.registered, QStringList{QStringLiteral("libtdsodbc.so")});
    QFile ini(p.odbcSysIni + QStringLiteral("/odbcinst.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("[FreeTDS]"));
    // A second run registers nothing twice.
    CheckRuntimeComponents(p);
    // The file is still open from the first read; rewinding rereads it after the second run, and
    // one [FreeTDS] section means no duplicate registration.
    ini.seek(0);
    QCOMPARE(ini.readAll().count("[FreeTDS]"), 1);
  }

  void missingComponentsComeFromSetup() {
    const auto p = places(dir_.filePath(QStringLiteral("from-setup")));
    // libqsqlpsql.so exists only in the program's setup folder and the FreeTDS driver only in the
    // current one, in capitals, so both setup folders and case-blind lookup are exercised.
    touch(p.programSetup + QStringLiteral("/libqsqlpsql.so"));
    touch(p.currentSetup + QStringLiteral("/LIBTDSODBC.SO"));
    for (const auto& c : supportFiles(p))
      if (c.name != QStringLiteral("libqsqlpsql.so"))
        touch(c.directory + QLatin1Char('/') + c.name);
    const auto result = CheckRuntimeComponents(p);
    // Copied names come back as listed, in lower case, even though one was found as LIBTDSODBC.SO.
    QCOMPARE(result.copied,
             (QStringList{QStringLiteral("libqsqlpsql.so"), QStringLiteral("libtdsodbc.so")}));
    QVERIFY(QFile::exists(p.sqlDrivers + QStringLiteral("/libqsqlpsql.so")));
    QVERIFY(result.message.isEmpty());
    QCOMPARE(result.registered, QStringList{QStringLiteral("libtdsodbc.so")});
  }

  void missingWithoutSetupNamesPlaceAndPackage_data() {
    QTest::addColumn<bool>("noRights");
    QTest::newRow("no setup folder") << false;
    QTest::newRow("target place cannot be written") << true;
  }
  void missingWithoutSetupNamesPlaceAndPackage() {
    QFETCH(bool, noRights);
    auto p = places(dir_.filePath(QString::fromUtf8(QTest::currentDataTag())));
    installAll(p);
    // In the no-rights row a setup copy of icudtl.dat exists, but the resources place is moved
    // below a plain file, so it can never receive the copy.
    QFile::remove(p.resources + QStringLiteral("/icudtl.dat"));
    if (noRights) {
      // A place below a plain file can never be created, whoever runs the test.
      touch(p.programSetup + QStringLiteral("/icudtl.dat"));
      touch(p.resources + QStringLiteral("/blocker"));
      p.resources += QStringLiteral("/blocker/sub");
    }
    const auto result = CheckRuntimeComponents(p);
    QVERIFY(result.copied.isEmpty());
    QVERIFY(!result.missing.isEmpty());
    // The message must name the place that lacks files and the package that provides it.
    QVERIFY(result.message.startsWith(
        QStringLiteral("部分文件缺失或安装受阻，请将setup目录下的.ocx和.dll文件手工复制到")));
    QVERIFY(result.message.contains(p.resources));
    QVERIFY(result.message.contains(QStringLiteral("libqt6webenginecore6")));
  }

  void markerRunsCheckOnce() {
    const QString work = dir_.filePath(QStringLiteral("marker"));
    QDir().mkpath(work);
    const QString old = QDir::currentPath();
    // The marker is looked for in the current folder, so the test switches into a folder of its
    // own.
    QDir::setCurrent(work);
    const auto p =
        places(dir_.filePath(QStringLiteral("marker-places")));  // nothing installed, no setup
    // Dialog texts raised while capture lives are read back from capture.messages.
    common::dialogs::DialogCapture capture;
    int logins = 0;
    {
      StartupWindow w(QStringLiteral("seo-client-test-marker"));
      connect(&w, &StartupWindow::showLogin, &w, [&] { ++logins; });
      // Without SetDomain.ini no check runs, so the empty places give no message even though
      // nothing is installed.
      w.load(p);  // no marker: nothing checked
      QVERIFY(capture.messages.isEmpty());
    }
    touch(work + QStringLiteral("/SetDomain.ini"));
    {
      StartupWindow w(QStringLiteral("seo-client-test-marker"));
      connect(&w, &StartupWindow::showLogin, &w, [&] { ++logins; });
      w.load(p);
      QVERIFY(!w.isVisible());
    }
    // Restored before any assertion, since a failing QCOMPARE would return and leave later slots
    // in this folder.
    QDir::setCurrent(old);
    // The login is offered after both loads, with or without a reported problem, and the marker is
    // consumed by the second.
    QCOMPARE(logins, 2);
    QVERIFY(!QFile::exists(work + QStringLiteral("/SetDomain.ini")));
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
    // Relative to the fixture root; root is prefixed when files are made and when the result is
    // compared.
    const QString x86 = QStringLiteral("usr/lib/x86_64-linux-gnu"),
                  arm = QStringLiteral("usr/lib/aarch64-linux-gnu");
    const QString bare = QStringLiteral(
        "[FreeTDS]\nDescription=TDS driver\nDriver=libtdsodbc.so\nSetup=libtdsS.so\n");
    QTest::newRow("bare name, this architecture")
        << bare << x86 << x86 + QStringLiteral("/odbc") << x86 + QStringLiteral("/odbc");
    // The build is ARM but the driver exists only in the x86 folder, so the search falls through
    // to another architecture.
    QTest::newRow("bare name, another architecture")
        << bare << arm << x86 + QStringLiteral("/odbc") << x86 + QStringLiteral("/odbc");
    QTest::newRow("bare name in the library folder itself") << bare << arm << arm << arm;
    // Spaces around '=' are allowed; ROOT becomes the fixture root before writing.
    QTest::newRow("absolute entry outside the library folders")
        << "[FreeTDS]\nDriver = ROOT/opt/freetds/lib/libtdsodbc.so\n"
        << x86 << "opt/freetds/lib"
        << "opt/freetds/lib";
    // The driver is found by its file name in any section, not only under [FreeTDS].
    QTest::newRow("registered under another name")
        << "[ODBC "
           "Driver]\nDriver=ROOT/opt/other/libtdsodbc.so\n[SQLite]\nDriver=libsqlite3odbc.so\n"
        << x86 << "opt/other"
        << "opt/other";
    // A Driver= path whose file is gone falls back to the folder search, which finds the ARM copy.
    QTest::newRow("absolute entry whose file is gone")
        << "[FreeTDS]\nDriver=ROOT/opt/gone/libtdsodbc.so\n"
        << arm << arm + QStringLiteral("/odbc") << arm + QStringLiteral("/odbc");
    // With no odbcinst.ini the search still covers usr/lib itself, the second folder handed to
    // driverSearchFolders.
    QTest::newRow("no configuration") << "" << arm << "usr/lib/odbc"
                                      << "usr/lib/odbc";
    // Nothing is found, so the result is the build's own library folder plus /odbc, where the
    // driver would be copied.
    QTest::newRow("not installed: copied into this architecture's folder")
        << bare << arm << "" << arm + QStringLiteral("/odbc");
  }
  void freeTdsDriverFolder() {
    QFETCH(QString, ini);
    QFETCH(QString, libraries);
    QFETCH(QString, driverAt);
    QFETCH(QString, expected);
    const QString root =
        dir_.filePath(QStringLiteral("odbc-%1").arg(QString::fromUtf8(QTest::currentDataTag())));
    // Both multiarch folders and etc always exist, so only where the driver lies differs between
    // rows.
    QDir().mkpath(root + QStringLiteral("/usr/lib/x86_64-linux-gnu"));
    QDir().mkpath(root + QStringLiteral("/usr/lib/aarch64-linux-gnu"));
    QDir().mkpath(root + QStringLiteral("/etc"));
    if (!driverAt.isEmpty())
      touch(root + QLatin1Char('/') + driverAt + QStringLiteral("/libtdsodbc.so"));
    const QString iniPath = root + QStringLiteral("/etc/odbcinst.ini");
    if (!ini.isEmpty()) {
      QFile f(iniPath);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The fetched text is copied because replace changes the string in place.
      f.write(QString(ini).replace(QStringLiteral("ROOT"), root).toUtf8());
    }
    const QString folder = startup::odbcsetup::freeTdsDriverFolder(
        startup::odbcsetup::freeTdsDriverEntry(iniPath),
        startup::odbcsetup::driverSearchFolders(root + QLatin1Char('/') + libraries,
                                                root + QStringLiteral("/usr/lib")));
    QCOMPARE(folder, root + QLatin1Char('/') + expected);
  }

  // Only the DRIVERS line is taken; output without it, as when odbcinst is absent, gives an empty
  // string.
  void odbcinstReportsItsConfiguration() {
    const QString output = QStringLiteral(
        "unixODBC 2.3.11\nDRIVERS............: /opt/odbc/odbcinst.ini\n"
        "SYSTEM DATA SOURCES: /opt/odbc/odbc.ini\nUSER DATA SOURCES..: /root/.odbc.ini\n");
    QCOMPARE(startup::odbcsetup::driversFileFromOdbcinst(output),
             QStringLiteral("/opt/odbc/odbcinst.ini"));
    QCOMPARE(
        startup::odbcsetup::driversFileFromOdbcinst(QStringLiteral("odbcinst: command not found")),
        QString());
  }

  // On this machine (FreeTDS installed from Debian's package) the check finds the installed driver
  // in the configuration unixODBC itself reads.
  void thisMachineFindsTheInstalledDriver() {
    // Outside CI the slot is skipped where odbcinst is absent; with CI=true it always runs and
    // fails instead of skipping.
    if (!QFile::exists(QStringLiteral("/usr/bin/odbcinst")) &&
        qEnvironmentVariable("CI") != QStringLiteral("true"))
      QSKIP("unixODBC is not installed here");
    const ComponentPlaces p = ComponentPlaces::forThisBuild();
    QVERIFY2(!findCaseBlind(p.odbcDrivers, QStringLiteral("libtdsodbc.so")).isEmpty(),
             qPrintable(p.odbcDrivers));
    QVERIFY2(QFile::exists(p.odbcSysIni + QStringLiteral("/odbcinst.ini")),
             qPrintable(p.odbcSysIni));
  }

  // Two real processes: the first copy listens, the second asks it to close.
  void secondCopyClosesFirst() {
    // The listener name includes this process's pid, so it is specific to this run.
    const QString program =
        QStringLiteral("seo-client-test-%1").arg(QCoreApplication::applicationPid());
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildEnv), program);
    first.setProcessEnvironment(env);
    first.start(QCoreApplication::applicationFilePath(), {});
    // The second copy is started only after the child prints "listening", or it might find no
    // running copy to ask.
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readLine().trimmed(), QByteArray("listening"));

    // The message comes first: while it is shown, the first copy has not been asked to close.
    QStringList messages;
    bool askedBeforeMessage = true;
    const common::dialogs::Hooks previous =
        common::dialogs::installHooks({[&](const QString& text) {
          messages << text;
          // True when, by the time the message appears, the child has already exited or printed
          // "closed" within a second.
          askedBeforeMessage = first.state() != QProcess::Running ||
                               (first.waitForReadyRead(1000) && first.peek(64).contains("closed"));
        }});
    StartupWindow second(program);
    second.load(places(dir_.filePath(QStringLiteral("copy"))));
    // The earlier hooks are put back before assertions, so a failure cannot leave this hook
    // installed.
    common::dialogs::installHooks(previous);
    QCOMPARE(messages, QStringList{QStringLiteral("程序初始化错误，请重新启动")});
    QVERIFY(!askedBeforeMessage);
    // The child may already have quit after printing "closed"; otherwise the test waits up to ten
    // seconds for it.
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
    // Exit code 2 marks a failed listen, distinct from the 0 the test expects.
    if (!copy.listen()) return 2;
    QObject::connect(&copy, &RunningCopy::closeRequested, &app, [&] {
      // Flushed at once, as stdout is a pipe to the parent, which waits for these words before
      // going on.
      printf("closed\n");
      fflush(stdout);
      app.quit();
    });
    printf("listening\n");
    fflush(stdout);
    return app.exec();
  }
  // A full QApplication, since the tests create StartupWindow widgets.
  QApplication app(argc, argv);
  RuntimeComponentsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_runtimecomponents.moc"
