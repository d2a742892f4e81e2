#include <QTemporaryDir>
#include <QtTest>

#include "database/ServiceDatabase.h"
#include "exchange/DailyCredit.h"
#include "tests/support/CommitCutProxy.h"
#include "tests/support/KeywordRows.h"
#include "tests/support/RunAccess.h"
#include "tests/support/TestDatabases.h"

namespace {

const QString kCode = QStringLiteral("S0900002");
const QString kAddress = QStringLiteral("10.1.2.3");
const QString kCredited = QStringLiteral("优化完成，您的激活关键词剩余优化机会已设为10次");
const QString kDoneToday = QStringLiteral("今天优化任务已完成，每天只需优化一次");
const QString kFailed = QStringLiteral("增加优化机会有错误发生：");
const QString kUnknown = QStringLiteral("增加优化机会的结果未知：");
const QString kEarlierStored =
    QStringLiteral("之前结果未知的优化机会增加已经成功，您的激活关键词剩余优化机会已设为10次");
const QString kEarlierNotStored =
    QStringLiteral("之前结果未知的优化机会增加没有完成，优化机会未增加");
const QString kStillUnknown =
    QStringLiteral("之前增加优化机会的结果仍未查明，查明之前不会再次增加，请稍后重试");

int count(const QString& ado, const QString& sql) {
  return testsupport::scalar(ado, sql).toInt();
}

}  // namespace

// The day's credit when the connection drops with its COMMIT (the answer lost, the COMMIT itself
// lost, or cut while a slow COMMIT still runs), in the open and the guarded deployment, direct
// and through the pooler: the user is told what the database holds, an outcome that cannot be
// found out yet is told as unknown and found out at the next credit, and a credit is never
// written twice.
class DailyCreditTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

 private slots:
  void lostCommit_data() {
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("commitDelayMs");
    QTest::addColumn<int>("refusedReconnections");  // the server cannot be reached this often
    QTest::addColumn<QString>("told");              // the first credit's message starts so
    QTest::addColumn<int>("creditsAfterFirst");
    QTest::addColumn<QStringList>("toldSecond");  // the second credit's message, line by line
    QTest::addColumn<int>("creditsAfterSecond");
    using Cut = testsupport::CommitCutProxy::Cut;
    QTest::newRow("answer lost: credited, told so; again: done today")
        << int(Cut::Answer) << 0 << 0 << kCredited << 1 << QStringList{kDoneToday} << 1;
    QTest::newRow("commit lost: not credited, told so; the retry credits once")
        << int(Cut::Commit) << 0 << 0 << kFailed << 0 << QStringList{kCredited} << 1;
    QTest::newRow("cut while the commit runs 300 ms: its end awaited, told credited")
        << int(Cut::Running) << 300 << 0 << kCredited << 1 << QStringList{kDoneToday} << 1;
    QTest::newRow("answer lost, no reconnection: unknown, then found credited, not again")
        << int(Cut::Answer) << 0 << 1 << kUnknown << 1 << QStringList{kEarlierStored, kDoneToday}
        << 1;
    QTest::newRow("cut while running, no reconnection: unknown, then found credited")
        << int(Cut::Running) << 300 << 1 << kUnknown << 1 << QStringList{kEarlierStored, kDoneToday}
        << 1;
    QTest::newRow("commit lost, no reconnection: unknown, then found not credited, credited once")
        << int(Cut::Commit) << 0 << 1 << kUnknown << 0 << QStringList{kEarlierNotStored, kCredited}
        << 1;
    QTest::newRow("still unreachable at the next credit: refused, nothing written")
        << int(Cut::Answer) << 0 << 2 << kUnknown << 1 << QStringList{kStillUnknown} << 1;
  }
  void lostCommit() {
    QFETCH(int, cut);
    QFETCH(int, commitDelayMs);
    QFETCH(int, refusedReconnections);
    QFETCH(QString, told);
    QFETCH(int, creditsAfterFirst);
    QFETCH(QStringList, toldSecond);
    QFETCH(int, creditsAfterSecond);
    QString ado;
    SEO_TEST_DATABASE(QStringLiteral("postgres"), dir_.path(), ado);
    if (commitDelayMs > 0)
      QCOMPARE(testsupport::slowCommits(ado, QStringLiteral("lseoactlist"), commitDelayMs),
               QString());
    const auto target = connectionTargetFor(ado, nullptr);
    QVERIFY(target);
    testsupport::CommitCutProxy proxy(quint16(target->port));
    const QString proxied = proxy.through(ado);

    StopFlag stop;
    ServiceDatabase db(stop);
    testsupport::RunAccess access(db);
    access.open(proxied);
    ServiceDatabase& rows = access.rows();
    testsupport::insertKeyword(rows,
                               {7, kCode, QStringLiteral("激活"), testsupport::kLapsed, 0, 3});
    rows.execute(Statement(QStringLiteral("insert into lconfig_all(lnumevery_seo) values (10)")));
    QVERIFY(access.signIn(kCode));
    int refusals = refusedReconnections;
    db.setConnector([&] {
      if (refusals > 0) {
        --refusals;
        stop.set();  // as the bootstrap does after reporting a failed connection
        return;
      }
      db.open(proxied);
    });
    const QString credits = QStringLiteral("select count(*) from lseoactlist");
    const QString chances = QStringLiteral("select lnumremain from lkeyrecordsql where lid=7");

    exchange::DailyCredit credit(db);
    proxy.cutNextCommit(testsupport::CommitCutProxy::Cut(cut));
    stop.clear();
    const QString first = credit.give(kAddress, kCode);
    QCOMPARE(proxy.cuts(), 1);
    QVERIFY2(first.startsWith(told), qPrintable(first));
    QCOMPARE(credit.hasUnknown(), refusedReconnections > 0);
    // The commit has ended on the server by now, whatever the client knew.
    QTRY_COMPARE_WITH_TIMEOUT(count(ado, credits), creditsAfterFirst, 10000);
    QCOMPARE(count(ado, chances), creditsAfterFirst > 0 ? 10 : 3);

    stop.clear();  // a new start
    const QString second = credit.give(kAddress, kCode);
    QCOMPARE(second.split(QLatin1Char('\n')), toldSecond);
    QCOMPARE(credit.hasUnknown(), toldSecond == QStringList{kStillUnknown});
    QCOMPARE(count(ado, credits), creditsAfterSecond);
    QCOMPARE(count(ado, chances), creditsAfterSecond > 0 ? 10 : 3);
  }
};

QTEST_GUILESS_MAIN(DailyCreditTest)
#include "tst_dailycredit.moc"
