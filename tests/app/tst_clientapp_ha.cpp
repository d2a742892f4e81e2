#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "app/ClientApp.h"
#include "bench/support/ClientFolder.h"
#include "bench/support/ServiceProcess.h"
#include "common/ClientSettings.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "database/CommitFate.h"
#include "database/ServiceDatabase.h"
#include "mainwindow/Fdomain.h"
#include "mainwindow/KeywordColumns.h"
#include "startup/fload.h"
#include "testsites/WebEngineEnvironment.h"

namespace {

// scripts/pg-ha.sh with these arguments; its exit code (-1: did not end in time), output in *out.
int pair(const QStringList& arguments, QString* out = nullptr, int boundMs = 240000) {
  QProcess script;
  script.setProcessChannelMode(QProcess::SeparateChannels);
  script.start(QStringLiteral("bash"), QStringList{qEnvironmentVariable("SEO_SOURCE_DIR") +
                                                   QStringLiteral("/scripts/pg-ha.sh")} +
                                           arguments);
  if (!script.waitForFinished(boundMs)) {
    script.kill();
    script.waitForFinished(5000);
    return -1;
  }
  if (out) *out = QString::fromUtf8(script.readAllStandardOutput());
  const QByteArray errors = script.readAllStandardError();
  if (script.exitCode() != 0) qWarning("pg-ha.sh: %s", errors.constData());
  return script.exitCode();
}

// The same, waited for on the event loop, so the client's window keeps working meanwhile.
bool pairWhileServing(const QStringList& arguments) {
  QProcess script;
  script.start(QStringLiteral("bash"), QStringList{qEnvironmentVariable("SEO_SOURCE_DIR") +
                                                   QStringLiteral("/scripts/pg-ha.sh")} +
                                           arguments);
  return QTest::qWaitFor([&] { return script.state() == QProcess::NotRunning; }, 60000) &&
         script.exitCode() == 0;
}

}  // namespace

// The composed client against seo-service --ha on the high-availability pair scripts/pg-ha.sh
// starts (a monitor, a primary, a synchronous secondary; failure detection tuned): the primary's
// whole node is lost between purchases, and the client carries on on the promoted node through
// the service's pooler. Whatever the user was told, every purchase told successful is stored
// once, none is charged twice, and the lost node rejoins. The guarded run (SEO_PG_GUARDED=1) does
// the same against seo-service --ha --guarded. Needs postgresql-15-auto-failover and
// pg-auto-failover-cli (scripts/install-deps.sh); skipped without them, a failure under CI=true.
class ClientAppHaTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString pairDir_;
  QString database_;
  QStringList nodePorts_;
  bench::ServiceProcess service_;
  QString previousDir_;

  // An administrator's connection to whichever node is primary now.
  QSqlDatabase admin() {
    const QString name = QStringLiteral("ha-admin");
    if (QSqlDatabase::contains(name)) QSqlDatabase::removeDatabase(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(QStringLiteral("127.0.0.1,127.0.0.1"));
    db.setUserName(QStringLiteral("postgres"));
    db.setDatabaseName(database_);
    db.setConnectOptions(QStringLiteral("port=%1;target_session_attrs=read-write;connect_timeout=5")
                             .arg(nodePorts_.join(QLatin1Char(','))));
    db.open();
    return db;
  }

  // One number from the primary; -1 when it cannot be read.
  double scalar(const QString& sql) {
    QSqlDatabase db = admin();
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
      qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
      return -1;
    }
    return q.value(0).toDouble();
  }

  // The node (1 or 2) that is primary now.
  QString primaryNode() {
    QString port;
    if (pair({QStringLiteral("primary"), pairDir_}, &port) != 0) return {};
    return QString::number(nodePorts_.indexOf(port.trimmed()) + 1);
  }

  // The client's string for the pair itself, as the administrator (no pooler).
  QString straightToThePair() const {
    return QStringLiteral(
               "Provider=PostgreSQL;Server=127.0.0.1,127.0.0.1;Port=%1;Database=%2;User "
               "ID=postgres;Target Session Attrs=read-write")
        .arg(nodePorts_.join(QLatin1Char(',')), database_);
  }

 public:
  static void initMain() { testsites::prepareWebEngineEnvironment(); }

 private slots:
  void initTestCase() {
    qputenv("SEO_PG_HA_FAST", "1");
    QString exports;
    const int started = pair({QStringLiteral("start")}, &exports);
    if (started == 3) {
      if (qEnvironmentVariable("CI") == QLatin1String("true"))
        QFAIL("pg_auto_failover is not installed (scripts/install-deps.sh) under CI");
      QSKIP(
          "pg_auto_failover not installed: postgresql-15-auto-failover and pg-auto-failover-cli "
          "(bash scripts/install-deps.sh)");
    }
    QCOMPARE(started, 0);
    for (const QString& line : exports.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const QString assignment = line.section(QLatin1Char(' '), 1);
      const QString name = assignment.section(QLatin1Char('='), 0, 0);
      QString value = assignment.section(QLatin1Char('='), 1);
      value.remove(QLatin1Char('\''));
      qputenv(name.toUtf8().constData(), value.toUtf8());
    }
    pairDir_ = qEnvironmentVariable("SEO_PG_DIR");
    nodePorts_ = qEnvironmentVariable("SEO_PG_HA_PORTS").split(QLatin1Char(','));
    QCOMPARE(nodePorts_.size(), 2);
    database_ = QStringLiteral("ha_%1").arg(QCoreApplication::applicationPid());
    QString why;
    QStringList options{QStringLiteral("--ha"), QStringLiteral("--pooler"), QStringLiteral("1"),
                        QStringLiteral("--pg-database"), database_};
    if (qEnvironmentVariable("SEO_PG_GUARDED") == QLatin1String("1"))
      options << QStringLiteral("--guarded");
    QVERIFY2(service_.start(QStringLiteral("postgres"), dir_.path(), &why, options),
             qPrintable(why));
    const QString folder = dir_.filePath(QStringLiteral("client"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(bench::writeClientFolder(folder, service_.port()));
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(folder);
    ClientSettings::setCurrent(ClientSettings::load(QStringLiteral("client.ini")));
  }

  void cleanupTestCase() {
    if (!previousDir_.isEmpty()) QDir::setCurrent(previousDir_);
    service_.stop();
    if (QSqlDatabase::contains(QStringLiteral("ha-admin")))
      QSqlDatabase::removeDatabase(QStringLiteral("ha-admin"));
    if (!pairDir_.isEmpty()) pair({QStringLiteral("stop"), pairDir_});
  }

  // Purchases before, during and after the loss of the primary's node, then a rank update on the
  // promoted node; the user's answers are compared with what the database holds.
  void purchasesAndRanksThroughFailover() {
    // The seeded promoter has no money of his own: enough for the purchases below.
    QCOMPARE(
        scalar(QStringLiteral("with paid as (update luser_domain set lmoneynow = 1000 where "
                              "lcode_disc = 's0800001' returning 1) select count(*) from paid")),
        1.0);
    common::dialogs::DialogCapture capture;
    ClientApp app;
    fload& login = app.loginWindow();
    app.start();
    QTRY_VERIFY(login.isVisible());
    login.llogmade->setCurrentIndex(0);
    login.lname->setText(QStringLiteral("promoter"));
    login.lpass->setText(QStringLiteral("promoter123"));
    QTest::mouseClick(login.llogin, Qt::LeftButton);
    Fdomain& main = app.mainWindow();
    QTRY_VERIFY_WITH_TIMEOUT(main.isVisible() && main.firstActivationMark() == 1, 20000);
    auto* grid = main.findChild<ResultGrid*>(QStringLiteral("grid1"));
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("lmykeylist")), Qt::LeftButton);
    QTRY_VERIFY(grid->rowCount() > 1);

    const QString records = QStringLiteral(
        "select count(*) from lrecord where ltxid is not null and lfrom = 's0800001'");
    const QString balance =
        QStringLiteral("select lmoneynow from luser_domain where lcode_disc = 's0800001'");
    const double recordsBefore = scalar(records);
    const double balanceBefore = scalar(balance);
    QVERIFY(recordsBefore >= 0 && balanceBefore > 0);

    // One purchase of a month; what the user was told.
    auto buy = [&]() -> QString {
      capture.messages.clear();
      emit grid->cellDoubleClicked2(1, mainwindow::keywordcol::Buy);
      main.findChild<QLineEdit*>(QStringLiteral("lbuynum"))->setText(QStringLiteral("1"));
      capture.answers = {true};
      QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("lbuykey")), Qt::LeftButton);
      if (!QTest::qWaitFor([&] { return !capture.messages.isEmpty(); }, 60000)) return {};
      return capture.messages.first();
    };
    const QString bought = QStringLiteral("购买成功");
    int acknowledged = 0;
    QStringList told;
    for (int i = 0; i < 2; ++i) {
      told << buy();
      QCOMPARE(told.last(), bought);
      ++acknowledged;
    }
    const double price = (balanceBefore - scalar(balance)) / 2;
    QVERIFY(price > 0);

    // The primary's whole node is lost; the client keeps buying until it is served again.
    const QString lost = primaryNode();
    QVERIFY(!lost.isEmpty());
    QVERIFY(pairWhileServing({QStringLiteral("stop-node"), lost, pairDir_}));
    QElapsedTimer clock;
    clock.start();
    bool servedAgain = false;
    while (!servedAgain && clock.elapsed() < 90000) {
      told << buy();
      if (told.last() == bought) {
        ++acknowledged;
        servedAgain = true;
      } else {
        QTest::qWait(500);
      }
    }
    QVERIFY2(servedAgain, qPrintable(told.join(QLatin1Char('|'))));
    qInfo("served again %lld ms after the node was lost; told: %s", clock.elapsed(),
          qPrintable(told.join(QLatin1Char('|'))));
    QVERIFY(primaryNode() != lost);

    // A rank update on the promoted node.
    capture.messages.clear();
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("PushButton6")), Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(capture.messages.filter(QStringLiteral("更新完成")).size() == 1,
                              qPrintable(capture.messages.join(QLatin1Char('|'))), 120000);

    // 重新登录: a purchase whose outcome the failover hid is found out first.
    capture.messages.clear();
    QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("PushButton2")), Qt::LeftButton);
    QTRY_VERIFY(!main.isVisible());
    QTRY_VERIFY(login.isVisible());
    login.lpass->setText(QStringLiteral("promoter123"));
    QTest::mouseClick(login.llogin, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(main.isVisible(), 20000);
    const int settledStored =
        int(capture.messages.filter(QRegularExpression(QStringLiteral("^之前结果未知.*已经成功")))
                .size());

    // Every purchase told successful is stored, once; nothing else was charged.
    const double stored = scalar(records) - recordsBefore;
    QCOMPARE(stored, double(acknowledged + settledStored));
    QCOMPARE(scalar(QStringLiteral("select count(*) from (select ltxid from lrecord where ltxid is "
                                   "not null group by ltxid having count(*) > 1) twice")),
             0.0);
    QCOMPARE(balanceBefore - scalar(balance), stored * price);
    app.stopFlag().set();

    // The lost node comes back as the secondary.
    QVERIFY(pairWhileServing({QStringLiteral("start-node"), lost, pairDir_}));
    QCOMPARE(pair({QStringLiteral("wait-healthy"), pairDir_}), 0);
  }

  // A transaction whose COMMIT answer is lost in a failover is looked up on the promoted node by
  // its id. The promoted node never saw an id the lost primary gave out without sending it a
  // record, and hands it out again: asked bare, txid_status then answers for another transaction
  // ("committed"). The client's id names its timeline, so that answer is never taken: it looks
  // for what the transaction wrote instead (nothing).
  void transactionIdAcrossPromotion() {
    StopFlag stop;
    ServiceDatabase db(stop);
    const QString ado = straightToThePair();
    db.setConnector([&] {
      try {
        db.open(ado);
      } catch (const DbError&) {
        // Not reached: the lookup says so.
      }
    });
    db.open(ado);
    db.beginTransaction();
    const QString id = db.transactionId();
    QVERIFY2(id.contains(QLatin1Char('@')), qPrintable(id));

    const QString lost = primaryNode();
    QCOMPARE(pair({QStringLiteral("stop-node"), lost, pairDir_}), 0);
    // The promoted node hands out ids again, from where its copy stood.
    QElapsedTimer clock;
    clock.start();
    while (scalar(QStringLiteral("select 1")) != 1 && clock.elapsed() < 60000) QTest::qWait(200);
    QSqlDatabase primary = admin();
    QSqlQuery q(primary);
    QVERIFY(q.exec(QStringLiteral("create table if not exists ha_ids (i int)")));
    for (int i = 0; i < 30; ++i) QVERIFY(q.exec(QStringLiteral("insert into ha_ids values (1)")));
    QVERIFY(
        q.exec(QStringLiteral("select txid_status(%1)").arg(id.section(QLatin1Char('@'), 0, 0))));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("committed"));  // another transaction's

    db.close();
    QCOMPARE(db.transactionState(id), ServiceDatabase::TransactionState::Forgotten);
    bool lookedForContent = false;
    const auto fate = database::commitfate::ask(db, id, [&] {
      lookedForContent = true;
      return database::commitfate::Fate::NotStored;
    });
    QCOMPARE(fate, database::commitfate::Fate::NotStored);
    QVERIFY(lookedForContent);

    QCOMPARE(pair({QStringLiteral("start-node"), lost, pairDir_}), 0);
    QCOMPARE(pair({QStringLiteral("wait-healthy"), pairDir_}), 0);
  }
};

QTEST_MAIN(ClientAppHaTest)
#include "tst_clientapp_ha.moc"
