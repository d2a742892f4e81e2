#include <QLoggingCategory>
#include <QtTest>

#include "common/Logging.h"
#include "common/widgets/Dialogs.h"
#include "mainwindow/EngineTable.h"
#include "mainwindow/ResultWalker.h"
#include "tests/mainwindow/KeywordFixture.h"

namespace {

// Every message of the seo.* categories, as "category: text".
QStringList captured;
QtMessageHandler previousHandler = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const QString category = QString::fromLatin1(context.category ? context.category : "");
  if (category.startsWith(QLatin1String("seo."))) {
    captured << category + QStringLiteral(": ") + text;
    return;
  }
  if (previousHandler) previousHandler(type, context, text);
}

QStringList linesOf(const QString& category) {
  QStringList lines;
  for (const QString& line : captured)
    if (line.startsWith(category + QLatin1Char(':'))) lines << line;
  return lines;
}

}  // namespace

// What the client logs: the rank update's verdicts when switched on, nothing of them by default,
// and a failed statement without its bound values.
class TstLogging : public QObject {
  Q_OBJECT

 public:
  static void initMain() { kwtest::browserEnvironment(); }

 private:
  kwtest::Engines engines_;

 private slots:
  void initTestCase() {
    QVERIFY(engines_.start());
    previousHandler = qInstallMessageHandler(capture);
  }
  void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
  void init() { captured.clear(); }
  void cleanup() { QLoggingCategory::setFilterRules(QString()); }

  void rankVerdicts_data() {
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("logged");
    QTest::newRow("walker switched on by its rule") << "seo.walker.info=true" << true;
    QTest::newRow("every category switched on, two rules")
        << "seo.*.info=true;seo.run=false" << true;
    QTest::newRow("default rules: quiet") << "" << false;
  }
  void rankVerdicts() {
    QFETCH(QString, rules);
    QFETCH(bool, logged);
    common::logging::applyRules(rules);
    kwtest::Fixture fx;
    QVERIFY(fx.open(testsupport::createSqliteDatabase(fx.dir.path())));
    fx.kw->walker().setPageBound(5000);
    const QString refusing = testsites::SimulatedEngines::refusingBaseUrl(QStringLiteral("sogou"));
    fx.addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                   QStringLiteral("搜狗"), refusing, 3});
    fx.addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                   QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 2});
    common::dialogs::DialogCapture boxes;
    fx.kw->UpdateRanks();
    QCOMPARE(boxes.messages.size(), 2);  // the unchecked keyword, then the end of the update

    const QStringList lines = linesOf(QStringLiteral("seo.walker"));
    if (!logged) {
      QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
      return;
    }
    QCOMPARE(lines.size(), 2);
    const QString failed =
        mainwindow::engines::resultsAddress(refusing, QStringLiteral("seo优化"), 3);
    const QStringList sogou = lines.filter(QStringLiteral("engine=搜狗"));
    const QStringList baidu = lines.filter(QStringLiteral("engine=百度"));
    QCOMPARE(sogou.size(), 1);
    QCOMPARE(baidu.size(), 1);
    QVERIFY2(sogou[0].contains(QStringLiteral("keyword=\"seo优化\" target=target-a.example.com")) &&
                 sogou[0].endsWith(QStringLiteral("could not check (no answer) at ") + failed),
             qPrintable(sogou[0]));
    QVERIFY2(baidu[0].endsWith(QStringLiteral("found on page 3")), qPrintable(baidu[0]));
  }

  // The server's reason may quote the value back (PostgreSQL names the text it could not read
  // as a number); the log keeps the statement's placeholders and masks the value.
  void failedStatementWithoutValues_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    QTest::newRow("sqlite, no such table") << "sqlite"
                                           << "select lid from no_such_table where lpass=:secret";
    QTest::newRow("postgres, value quoted back") << "postgres"
                                                 << "select cast(:secret as integer)";
  }
  void failedStatementWithoutValues() {
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    const QString secret = QStringLiteral("pw-Digest-5f4dcc3b");
    QTemporaryDir dir;
    QString ado;
    SEO_TEST_DATABASE(backend, dir.path(), ado);
    {
      StopFlag stop;
      ServiceDatabase db(stop);
      db.InitDatabaseObjects();
      db.open(ado);
      QVERIFY_THROWS_EXCEPTION(DbError,
                               db.execute(Statement(sql).bind(QStringLiteral("secret"), secret)));
    }
    if (backend == QStringLiteral("postgres")) testsupport::dropPostgresDatabase(ado);
    const QStringList lines = linesOf(QStringLiteral("seo.database"));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(sql), qPrintable(lines[0]));
    QVERIFY2(!lines[0].contains(secret), qPrintable(lines[0]));
  }
};

QTEST_MAIN(TstLogging)
#include "tst_logging.moc"
