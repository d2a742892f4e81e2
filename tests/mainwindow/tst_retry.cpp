#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "browser/Browser.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "history/RetryQueue.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/VerificationList.h"
#include "mainwindow/VerificationWindow.h"
#include "tests/mainwindow/KeywordFixture.h"

// Retries of keywords the rank update could not check: the real keyword tab, browser, simulated
// engines and SQLite; the queue on a clock the test moves.
class TstRetry : public QObject {
  Q_OBJECT

 public:
  static void initMain() { kwtest::browserEnvironment(); }

 private:
  kwtest::Engines engines_;
  std::unique_ptr<kwtest::Fixture> fx_;
  QDateTime now_;
  std::unique_ptr<history::RetryQueue> queue_;

  struct History : history::VerdictSink {
    QList<history::RankRecord> kept;
    void record(const history::RankRecord& r) override { kept.append(r); }
  } history_;

  QString code() const { return fx_->account.code; }
  QString gridRetry(int row) const {
    return fx_->child<ResultGrid>("grid1")->cellText(row, mainwindow::keywordcol::Retry);
  }

 private slots:
  void initTestCase() { QVERIFY(engines_.start()); }
  void init() {
    fx_ = std::make_unique<kwtest::Fixture>();
    QVERIFY(fx_->open(testsupport::createSqliteDatabase(fx_->dir.path())));
    fx_->kw->walker().setPageBound(5000);
    now_ = QDateTime(QDate::currentDate(), QTime(8, 0));
    history_.kept.clear();
    queue_ = std::make_unique<history::RetryQueue>([this] { return now_; });
    queue_->setNext(&history_);
    queue_->setAccount([this] { return code(); });
    queue_->setRunner([this](qint64 id) { return fx_->kw->retryKeyword(id); });
    fx_->kw->context().verdicts = queue_.get();
    fx_->kw->context().retryNote = [this](qint64 lid) { return queue_->gridText(code(), lid); };
    connect(queue_.get(), &history::RetryQueue::changed, fx_->kw,
            [this] { fx_->kw->showRetryNotes(); });
  }
  void cleanup() {
    queue_.reset();
    fx_.reset();
  }

  // A keyword behind an engine that refuses: retried after the interval, at most perDay times a
  // day (nothing written by any of them), from the next day on again; once its engine answers,
  // the retry writes the verdict as the rank update does and the keyword leaves the queue.
  void intervalCapAndSuccess_data() {
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("perDay");
    QTest::newRow("60 minutes, 3 a day (the defaults)") << 60 << 3;
    QTest::newRow("25 minutes, once a day") << 25 << 1;
  }
  void intervalCapAndSuccess() {
    QFETCH(int, interval);
    QFETCH(int, perDay);
    queue_->setRules(interval, perDay);
    const QString refusing = testsites::SimulatedEngines::refusingBaseUrl(QStringLiteral("baidu"));
    const qint64 id =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("百度"), refusing, 2});
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    fx_->stop.set();
    QDateTime due = now_.addSecs(interval * 60);
    QCOMPARE(queue_->retryAt(code(), id), due);
    QCOMPARE(
        gridRetry(1),
        QStringLiteral("未能检查，%1 重试").arg(due.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));

    now_ = due.addSecs(-60);
    QVERIFY(!queue_->tick());  // not before the interval
    for (int i = 1; i <= perDay; ++i) {
      now_ = due;
      QVERIFY(queue_->tick());
      QCOMPARE(queue_->triesToday(code(), id), i);
      QCOMPARE(fx_->field(id, QStringLiteral("lnowpage")), QStringLiteral("2"));
      QCOMPARE(fx_->field(id, QStringLiteral("ltimelast")), QString());
      QCOMPARE(fx_->field(id, QStringLiteral("lup")), QStringLiteral("0"));
      due = queue_->retryAt(code(), id);
      QCOMPARE(gridRetry(1), QStringLiteral("未能检查，%1 重试")
                                 .arg(due.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    }
    // The day's retries are used up: the next one is tomorrow.
    const QDateTime tomorrow(now_.date().addDays(1), QTime(0, 0));
    QCOMPARE(due, tomorrow);
    now_ = tomorrow.addSecs(-60);
    QVERIFY(!queue_->tick());
    QCOMPARE(capture.messages.size(), 2);  // the rank update's two boxes; retries show none

    // The engine answers again (the keyword's address moved to one that does).
    fx_->db.execute(
        Statement(QStringLiteral("update lkeyrecordsql set lsearchurl=:u where lid=:id"))
            .bind(QStringLiteral("u"), engines_.url(QStringLiteral("baidu")))
            .bind(QStringLiteral("id"), id));
    now_ = tomorrow;
    QVERIFY(queue_->tick());
    QCOMPARE(fx_->field(id, QStringLiteral("lnowpage")), QStringLiteral("3"));
    QCOMPARE(fx_->field(id, QStringLiteral("ltimelast")),
             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(queue_->size(), 0);
    QCOMPARE(gridRetry(1), QString());
    QCOMPARE(fx_->child<ResultGrid>("grid1")->cellText(1, mainwindow::keywordcol::Page),
             QStringLiteral("3"));
    // Every check reached the history: the update, the failed retries, the successful one.
    QCOMPARE(history_.kept.size(), perDay + 2);
    QCOMPARE(history_.kept.last().outcome, history::Outcome::Found);
    QCOMPARE(history_.kept.last().source, history::Source::RankUpdate);
    QCOMPARE(capture.messages.size(), 2);
  }

  // Retries run one keyword per turn, and only when nothing else runs; a keyword that no longer
  // takes part leaves the queue.
  void oneByOne() {
    queue_->setRules(60, 3);
    const QString refusing = testsites::SimulatedEngines::refusingBaseUrl(QStringLiteral("sogou"));
    const qint64 a =
        fx_->addKeyword({QStringLiteral("seo优化"), QStringLiteral("target-a.example.com"),
                         QStringLiteral("搜狗"), refusing, 1});
    const qint64 b =
        fx_->addKeyword({QStringLiteral("短列表"), QStringLiteral("www.target-c.example.com"),
                         QStringLiteral("搜狗"), refusing, 1});
    common::dialogs::DialogCapture capture;
    fx_->kw->UpdateRanks();
    fx_->stop.set();
    QCOMPARE(queue_->size(), 2);
    fx_->db.execute(
        Statement(QStringLiteral("update lkeyrecordsql set lstate='失活' where lid=:id"))
            .bind(QStringLiteral("id"), b));
    now_ = now_.addSecs(3600);
    bool busy = true;
    queue_->setBusy([&busy] { return busy; });
    QVERIFY(!queue_->tick());
    QCOMPARE(queue_->triesToday(code(), a), 0);
    busy = false;
    QVERIFY(queue_->tick());
    // One of the two was handled: a retried, or b found no longer taking part.
    QVERIFY((queue_->triesToday(code(), a) == 1) != (queue_->size() == 1));
    QVERIFY(queue_->tick());
    QCOMPARE(queue_->triesToday(code(), a), 1);
    QVERIFY(!queue_->retryAt(code(), b).isValid());
    QCOMPARE(queue_->size(), 1);
  }

  // Runs nobody started meet the engine's verification page: no "wrong" box and no window; the
  // page waits in the 待验证 list with its keyword, which stays queued and unwritten. Cleared
  // there (the page's own button, then 继续), the keyword is checked again at once and ranked.
  void verificationPageWaitsForTheUser() {
    queue_->setRules(60, 3);
    engines_.engines.resetVerification();
    const qint64 id = fx_->addKeyword(
        {QStringLiteral("页面-verification"), QStringLiteral("target-k.example.com"),
         QStringLiteral("百度"), engines_.url(QStringLiteral("baidu")), 3});
    common::dialogs::DialogCapture capture;
    fx_->kw->updateRanksUnattended();
    fx_->stop.set();
    VerificationList& pending = fx_->kw->pendingVerifications();
    QCOMPARE(pending.count(), 1);
    QCOMPARE(pending.entries()[0].keywordId, id);
    QCOMPARE(pending.entries()[0].account, code());
    QCOMPARE(pending.entries()[0].engine, QStringLiteral("百度"));
    now_ = queue_->retryAt(code(), id);
    QVERIFY(now_.isValid());
    QVERIFY(queue_->tick());  // the retry meets it again, as quietly
    QCOMPARE(pending.count(), 1);
    QCOMPARE(capture.messages, QStringList());
    QVERIFY(!fx_->kw->verificationWindow() || fx_->kw->verificationWindow()->isHidden());
    QCOMPARE(fx_->field(id, QStringLiteral("ltimelast")), QString());

    connect(
        &pending, &VerificationList::cleared, queue_.get(),
        [this](const QString& account, qint64 keyword) { queue_->retrySoon(account, keyword); });
    bool busy = false, clicked = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      VerificationWindow* w = fx_->kw->verificationWindow();
      if (!w || !w->isVisible() || busy) return;
      busy = true;  // the page reads below wait in event loops of their own
      if (!clicked) {
        clicked = w->browser().clickById(QStringLiteral("verify-ok")) == browser::Action::Ok;
      } else if (!w->browser().elementById(QStringLiteral("verify-ok")).exists &&
                 w->browser().elementById(QStringLiteral("foot")).exists) {
        w->findChild<QPushButton*>(QStringLiteral("verificationContinue"))->click();
      }
      busy = false;
    });
    poll.start(50);
    pending.verifyChosen();
    poll.stop();
    QCOMPARE(pending.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(fx_->field(id, QStringLiteral("ltimelast")),
                              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), 30000);
    QCOMPARE(queue_->size(), 0);
    QCOMPARE(capture.messages, QStringList());
  }
};

QTEST_MAIN(TstRetry)
#include "tst_retry.moc"
