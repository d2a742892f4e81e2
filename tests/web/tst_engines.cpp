#include <QtTest>

#include "web/Engines.h"
#include "web/KeywordVerdict.h"
#include "web/PageVerdict.h"

// The engine table and what an operation keeps of the verdicts: the stored page number of a
// verdict and the engines given up after two answers missing in a row.
class TstEngines : public QObject {
  Q_OBJECT

  static web::KeywordVerdict verdict(web::KeywordVerdict::Outcome outcome,
                                     web::Unchecked reason = web::Unchecked::NoAnswer) {
    web::KeywordVerdict v;
    v.outcome = outcome;
    v.reason = reason;
    return v;
  }

 private slots:
  // Every engine the editors offer is told from its own base addresses, and builds its results
  // addresses from its row.
  void tableRows() {
    QStringList names;
    for (const web::EngineRow& row : web::engineTable()) {
      names << row.displayName;
      QCOMPARE(web::rowOfName(row.displayName).engine, row.engine);
      const QString base = QStringLiteral("http://www") + row.hostMarker + QStringLiteral("com");
      QCOMPARE(web::EngineOf(base), row.engine);
      QVERIFY(web::resultsAddress(base, QStringLiteral("k"), 2)
                  .startsWith(base + row.resultsPath + QLatin1Char('?') + row.queryKey +
                              QStringLiteral("=k") + row.pagingKey));
      QVERIFY(!row.entryPatterns.isEmpty() && !row.pagerSelector.isEmpty());
      QVERIFY(row.entryPatterns.last().byHeading);  // the structural fallback comes last
      QVERIFY(!row.nextSelector.isEmpty() && !row.sideColumn.isEmpty());
      QVERIFY(!row.noResults.isEmpty() && !row.verificationTexts.isEmpty());
      // The mobile pages: their own address and patterns, the same paging and verification.
      const web::EngineRow mobile = web::mobileRowOf(row);
      QVERIFY(web::mobileResultsAddress(base, QStringLiteral("k"), 2)
                  .startsWith(base + row.mobile.resultsPath + QLatin1Char('?') +
                              row.mobile.queryKey + QStringLiteral("=k") + row.pagingKey));
      QCOMPARE(mobile.entryPatterns.first().selector, row.mobile.entryPatterns.first().selector);
      QVERIFY(mobile.entryPatterns.last().byHeading);
      QVERIFY(!mobile.nextSelector.isEmpty() && mobile.nextSelector != row.nextSelector);
      QCOMPARE(mobile.verificationTexts, row.verificationTexts);
    }
    QCOMPARE(names,
             (QStringList{QStringLiteral("谷歌"), QStringLiteral("百度"), QStringLiteral("搜狗")}));
    QCOMPARE(web::rowOfName(QStringLiteral("必应")).engine, web::Engine::Unknown);
    QCOMPARE(web::resultsAddress(QStringLiteral("http://www.bing.com"), QStringLiteral("k"), 1),
             QString());
    QCOMPARE(
        web::mobileResultsAddress(QStringLiteral("http://www.bing.com"), QStringLiteral("k"), 1),
        QString());
  }

  void storedPage() {
    QCOMPARE(web::storedPage(web::PageVerdict::found(7)), 7);
    QCOMPARE(web::storedPage(web::PageVerdict::notFound(100, true)), 0);
    QCOMPARE(web::storedPage(web::PageVerdict::notFound(3, false)), 0);
  }

  // Two answers missing in a row give an engine up for the rest of the operation; an answer of
  // any kind in between (a verification page too) starts the count again; other engines go on.
  void silentEngines() {
    using O = web::KeywordVerdict::Outcome;
    const QString a = QStringLiteral("http://www.baidu.com"),
                  b = QStringLiteral("http://www.sogou.com");
    web::SilentEngines silent;
    silent.note(a, verdict(O::CouldNotCheck));
    QVERIFY(!silent.givenUp(a));
    silent.note(a, verdict(O::CouldNotCheck, web::Unchecked::Verification));
    silent.note(a, verdict(O::CouldNotCheck));
    QVERIFY(!silent.givenUp(a));
    silent.note(a, verdict(O::NotFound));
    silent.note(a, verdict(O::CouldNotCheck));
    QVERIFY(!silent.givenUp(a));
    silent.note(b, verdict(O::CouldNotCheck));
    silent.note(a, verdict(O::CouldNotCheck));
    QVERIFY(silent.givenUp(a));
    QVERIFY(!silent.givenUp(b));
  }

  // The box names each keyword not checked with its address and reason.
  void couldNotCheckText() {
    web::KeywordVerdict v = verdict(web::KeywordVerdict::Outcome::CouldNotCheck);
    v.keyword = QStringLiteral("词");
    v.setUnchecked(web::PageVerdict::couldNotCheck(3, web::Unchecked::Verification,
                                                   QStringLiteral("http://x.baidu.com/s")));
    const QString text = web::couldNotCheckText({v, verdict(web::KeywordVerdict::Outcome::Found)});
    QVERIFY2(
        text.contains(QStringLiteral("关键词：词　地址：http://x.baidu.com/s　原因：需要验证")),
        qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("关键词：")), 1);
  }
};

QTEST_MAIN(TstEngines)
#include "tst_engines.moc"
