/*
 * Checks the two statements behind the configuration load and the advertisement draw. Rendered as
 * literal SQL Server text, each must equal its documented text, and run through ServiceDatabase on
 * SQLite and PostgreSQL, each must succeed and return the expected number of rows. build maps a
 * row name to its statement, and rows() supplies the documented pairs.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "config/AdvertStatements.h"
#include "config/ConfigStatements.h"
#include "database/ServiceDatabase.h"
#include "tests/support/TestDatabases.h"

// The statements of the configuration and the advertisement line: the documented SQL Server text
// beside what the project renders, and each one run for real.
class ConfigStatementsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  static void rows() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("documented");
    QTest::newRow("configuration row") << "config"
                                       << "SELECT * FROM lconfig_all";
    QTest::newRow("advertisements of kind 1") << "adverts"
                                              << "select * from lad where lkind=1";
  }

  // Any name other than "config" gives the advertisement statement.
  static Statement build(const QString& name) {
    if (name == QLatin1String("config")) return configsql::selectServiceConfig();
    return advertsql::selectAdverts();
  }

 private slots:
  void matchesDocumentedText_data() { rows(); }
  void matchesDocumentedText() {
    QFETCH(QString, name);
    QFETCH(QString, documented);
    QCOMPARE(build(name).renderLiteral(Dialect::SqlServer), documented);
  }

  void runsOnBackends_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("name");
    for (const char* backend : {"sqlite", "postgres"})
      for (const char* name : {"config", "adverts"})
        QTest::newRow(
            qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(backend), QLatin1String(name))))
            << backend << name;
  }
  void runsOnBackends() {
    QFETCH(QString, backend);
    QFETCH(QString, name);
    QString ado;
    SEO_TEST_DATABASE(backend, dir_.path(), ado);
    // One kind-1 advertisement is inserted while the configuration table stays empty, so the
    // advertisement statement returns one record and the configuration statement returns none.
    QVERIFY(testsupport::exec(
                ado, QStringLiteral("insert into lad(lkind,ltext,laddress) values (1,'a','b')"))
                .isEmpty());
    StopFlag stop;
    ServiceDatabase db(stop);
    db.open(ado);
    QVERIFY(testsupport::runStatement(db, build(name)));
    QCOMPARE(db.rsmain.recordCount(), name == QLatin1String("adverts") ? 1 : 0);
  }
};

QTEST_GUILESS_MAIN(ConfigStatementsTest)
#include "tst_config_statements.moc"
