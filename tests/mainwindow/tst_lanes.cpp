#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "common/widgets/Dialogs.h"
#include "mainwindow/EngineLanes.h"
#include "mainwindow/VerificationList.h"
#include "tests/mainwindow/KeywordFixture.h"
#include "web/Engines.h"

using Latency = QMap<QString, int>;

// The rank update one lane per engine against one after the other: the same rows, the same
// closing texts, the same verification pages queued; a stop mid-pass leaves every row whole.
class TstLanes : public QObject {
  Q_OBJECT

 public:
  static void initMain() { kwtest::browserEnvironment(); }

 private:
  kwtest::Engines engines_;

  struct KeywordCase {
    QString engine;  // "baidu", "google", "sogou"
    QString keyword;
    int stored = 1;
  };
  // Each engine's keywords: one found where it stands, one moved, one gone (suspended), one found
  // on the last page of a short list; behind a verification page on the engines named.
  static QList<KeywordCase> cases() {
    QList<KeywordCase> all;
    for (const char* e : {"baidu", "google", "sogou"}) {
      const QString engine = QLatin1String(e);
      all << KeywordCase{engine, QStringLiteral("原位-") + engine, 2}
          << KeywordCase{engine, QStringLiteral("移动-") + engine, 4}
          << KeywordCase{engine, QStringLiteral("消失-") + engine, 1}
          << KeywordCase{engine, QStringLiteral("短表-") + engine, 3};
    }
    return all;
  }
  static QString targetOf(const QString& keyword) {
    return QStringLiteral("www.t-%1.example.com").arg(qHash(keyword) % 100000);
  }
  static QList<testsites::EngineScenario> scenarios(const QStringList& verifying,
                                                    const Latency& latency) {
    QList<testsites::EngineScenario> table;
    for (const KeywordCase& s : cases()) {
      testsites::EngineScenario sc;
      sc.keyword = s.keyword;
      sc.engines = {s.engine};
      sc.answerDelayMs = latency.value(s.engine);
      const QString target = QStringLiteral("http://") + targetOf(s.keyword) + QLatin1Char('/');
      if (s.keyword.startsWith(QStringLiteral("原位"))) sc.placed = {{15, target}};
      if (s.keyword.startsWith(QStringLiteral("移动"))) sc.placed = {{52, target}};
      if (s.keyword.startsWith(QStringLiteral("消失"))) sc.pages = 2;
      if (s.keyword.startsWith(QStringLiteral("短表"))) {
        sc.pages = 2;
        sc.placed = {{17, target}};
      }
      if (verifying.contains(s.engine) && s.keyword.startsWith(QStringLiteral("原位")))
        sc.shown = QStringLiteral("verification");
      table << sc;
    }
    return table;
  }

  // Every case's keyword in the fixture's database; their ids in case order.
  QList<qint64> addKeywords(kwtest::Fixture& fx) const {
    QList<qint64> ids;
    for (const KeywordCase& s : cases())
      ids << fx.addKeyword({s.keyword, targetOf(s.keyword),
                            web::rowOfAddress(engines_.url(s.engine)).displayName,
                            engines_.url(s.engine), s.stored});
    return ids;
  }

  // What a pass left: each keyword's row, the boxes shown, the verification pages queued.
  struct Outcome {
    QStringList rows;
    QStringList boxes;
    QStringList queued;
  };
  Outcome runPass(bool lanes, const QStringList& verifying, const Latency& latency, bool attended) {
    engines_.engines.setScenarios(scenarios(verifying, latency));
    engines_.engines.resetVerification();
    kwtest::Fixture fx;
    Outcome out;
    if (!fx.dir.isValid() || !fx.open(testsupport::createSqliteDatabase(fx.dir.path()))) return out;
    if (lanes) fx.kw->setEngineLanes(true);
    const QList<qint64> ids = addKeywords(fx);
    common::dialogs::DialogCapture capture;
    if (attended)
      fx.kw->UpdateRanks();
    else
      fx.kw->updateRanksUnattended();
    for (int i = 0; i < ids.size(); ++i)
      out.rows << QStringLiteral("%1 page=%2 up=%3 last=%4")
                      .arg(cases()[i].keyword, fx.field(ids[i], QStringLiteral("lnowpage")),
                           fx.field(ids[i], QStringLiteral("lup")),
                           fx.field(ids[i], QStringLiteral("ltimelast")));
    out.boxes = capture.messages;
    for (const auto& e : fx.kw->pendingVerifications().entries())
      out.queued << e.engine + QLatin1Char(' ') + e.keyword;
    out.queued.sort();
    if (lanes) {
      // Every lane's page was given back once its engine's keywords were done.
      if (fx.kw->engineLanes()->pagesOpen() != 0) out.rows << QStringLiteral("pages left open");
    }
    return out;
  }

 private slots:
  void initTestCase() { QVERIFY(engines_.start()); }
  void cleanupTestCase() { engines_.engines.setScenarios(testsites::engineTestScenarios()); }

  void sameRowsAsOneAfterTheOther_data() {
    QTest::addColumn<QStringList>("verifying");
    QTest::addColumn<Latency>("latency");
    QTest::addColumn<bool>("attended");
    // clang-format off
    QTest::newRow("pages and targets, engines at one pace")  << QStringList{}                  << Latency{}                                                   << true;
    QTest::newRow("engines at their own pace")               << QStringList{}                  << Latency{{QStringLiteral("baidu"), 10}, {QStringLiteral("google"), 60}, {QStringLiteral("sogou"), 120}}      << true;
    QTest::newRow("verification pages on two engines")       << QStringList{QStringLiteral("google"), QStringLiteral("sogou")} << Latency{{QStringLiteral("google"), 40}}                                     << false;
    // clang-format on
  }
  void sameRowsAsOneAfterTheOther() {
    QFETCH(QStringList, verifying);
    QFETCH(Latency, latency);
    QFETCH(bool, attended);
    const Outcome sequential = runPass(false, verifying, latency, attended);
    const Outcome lanes = runPass(true, verifying, latency, attended);
    QCOMPARE(sequential.rows.size(), cases().size());
    QVERIFY(sequential.rows.join(QLatin1Char('\n')).contains(QStringLiteral("page=6")));
    QCOMPARE(lanes.rows, sequential.rows);
    QCOMPARE(lanes.boxes, sequential.boxes);
    QCOMPARE(lanes.queued, sequential.queued);
    QCOMPARE(lanes.queued.size(), verifying.size());
  }

  // The user's own pass: each engine's verification page in a window of that engine's own, 跳过
  // holding for that engine only; the other engines' keywords are ranked meanwhile.
  void verificationWindowPerEngine() {
    const QStringList verifying{QStringLiteral("google"), QStringLiteral("sogou")};
    engines_.engines.setScenarios(scenarios(verifying, {}));
    engines_.engines.resetVerification();
    kwtest::Fixture fx;
    QVERIFY(fx.open(testsupport::createSqliteDatabase(fx.dir.path())));
    fx.kw->setEngineLanes(true);
    const QList<qint64> ids = addKeywords(fx);
    QSet<QWidget*> windows;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("verificationWindow") && w->isVisible()) {
          windows << w;
          w->findChild<QPushButton*>(QStringLiteral("verificationSkip"))->click();
        }
    });
    poll.start(20);
    common::dialogs::DialogCapture capture;
    fx.kw->UpdateRanks();
    poll.stop();
    QCOMPARE(windows.size(), 2);
    QCOMPARE(capture.messages.count(QStringLiteral("wrong")), 2);  // once for each engine
    QVERIFY2(
        capture.messages.contains(QStringLiteral("更新完成\n检查10个，名次变化9个，未能检查2个")),
        qPrintable(capture.messages.join(QLatin1Char('|'))));
    for (int i = 0; i < ids.size(); ++i) {
      const bool skipped = verifying.contains(cases()[i].engine) &&
                           cases()[i].keyword.startsWith(QStringLiteral("原位"));
      QCOMPARE(fx.field(ids[i], QStringLiteral("ltimelast")).isEmpty(), skipped);
    }
  }

  // A stop while every lane is inside a keyword: the keywords written are written whole, the
  // others are untouched, no closing box, and the lanes end at once.
  void stopMidPass() {
    engines_.engines.setScenarios(scenarios({}, {{QStringLiteral("baidu"), 20},
                                                 {QStringLiteral("google"), 40},
                                                 {QStringLiteral("sogou"), 60}}));
    const Outcome whole = runPass(false, {},
                                  {{QStringLiteral("baidu"), 20},
                                   {QStringLiteral("google"), 40},
                                   {QStringLiteral("sogou"), 60}},
                                  true);
    kwtest::Fixture fx;
    QVERIFY(fx.open(testsupport::createSqliteDatabase(fx.dir.path())));
    fx.kw->setEngineLanes(true);
    const QList<qint64> ids = addKeywords(fx);
    engines_.engines.clearServed();
    QElapsedTimer sinceStop;
    QTimer poll;
    int open = 0;
    connect(&poll, &QTimer::timeout, this, [&] {
      open = qMax(open, fx.kw->engineLanes()->pagesOpen());
      if (!sinceStop.isValid() &&
          engines_.engines.pagesServed(QStringLiteral("sogou"), QStringLiteral("移动-sogou"))
                  .size() >= 2) {
        fx.stop.set();
        sinceStop.start();
      }
    });
    poll.start(5);
    common::dialogs::DialogCapture capture;
    fx.kw->UpdateRanks();
    poll.stop();
    QVERIFY(sinceStop.isValid());
    QVERIFY2(sinceStop.elapsed() < 1000, qPrintable(QString::number(sinceStop.elapsed())));
    QCOMPARE(open, 3);  // the lanes ran side by side
    QVERIFY(capture.messages.isEmpty());
    int written = 0;
    int untouched = 0;
    for (int i = 0; i < ids.size(); ++i) {
      const QString row = QStringLiteral("%1 page=%2 up=%3 last=%4")
                              .arg(cases()[i].keyword, fx.field(ids[i], QStringLiteral("lnowpage")),
                                   fx.field(ids[i], QStringLiteral("lup")),
                                   fx.field(ids[i], QStringLiteral("ltimelast")));
      if (row == whole.rows[i]) {
        ++written;
      } else {
        QCOMPARE(fx.field(ids[i], QStringLiteral("ltimelast")), QString());
        QCOMPARE(fx.field(ids[i], QStringLiteral("lnowpage")), QString::number(cases()[i].stored));
        ++untouched;
      }
    }
    QVERIFY2(untouched > 0 && written > 0,
             qPrintable(QStringLiteral("%1 written, %2 untouched").arg(written).arg(untouched)));
    QCOMPARE(fx.kw->engineLanes()->pagesOpen(), 0);
  }
};

QTEST_MAIN(TstLanes)
#include "tst_lanes.moc"
