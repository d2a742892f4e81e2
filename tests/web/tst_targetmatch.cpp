/*
 * Table tests for web::NormaliseTarget, the match strings built from a target, web::ContainsTarget
 * over page text, and web::EngineOf over base addresses. Each _data slot lists an input with its
 * expected result, and the slot that follows fetches each row and compares.
 */
#include <QtTest>

#include "web/Engines.h"
#include "web/TargetMatch.h"

using web::Engine;

class TstTargetMatch : public QObject {
  Q_OBJECT

 private slots:
  void normalise_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("scheme and www") << "http://www.Example.com"
                                    << "example.com/";
    QTest::newRow("path with slash") << "example.com/shop/"
                                     << "example.com/shop/";
    QTest::newRow("upper WWW") << "WWW.example.com"
                               << "example.com/";
    QTest::newRow("https folded") << "https://www.example.com"
                                  << "https:/www.example.com/";
    QTest::newRow("no trailing slash") << "example.com/shop"
                                       << "example.com/shop/";
    QTest::newRow("www2 kept") << "www2.example.com"
                               << "www2.example.com/";
    QTest::newRow("www only at start") << "example.com/www.x"
                                       << "example.com/www.x/";
    QTest::newRow("HTTP survives step 1") << "HTTP://Example.com"
                                          << "http:/example.com/";
    // Double slashes inside the path collapse to one, and the closing slash is added.
    QTest::newRow("inner double slash") << "example.com//a"
                                        << "example.com/a/";
    QTest::newRow("chinese path") << "例子.cn/页"
                                  << "例子.cn/页/";
  }
  void normalise() {
    QFETCH(QString, typed);
    QFETCH(QString, canonical);
    QCOMPARE(web::NormaliseTarget(typed), canonical);
  }

  void contains_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("http link") << "example.com"
                               << "<a href=\"http://example.com/\">" << true;
    QTest::newRow("www link") << "http://www.example.com"
                              << "<a href=\"http://www.example.com/x\">" << true;
    QTest::newRow("longer path") << "example.com/shop"
                                 << "http://example.com/shop/item.html" << true;
    // The closing slash keeps a target from matching a longer name; typed or not, it is there.
    QTest::newRow("target without slash, longer name in page")
        << "example.com/shop"
        << "http://example.com/shopping" << false;
    QTest::newRow("target with slash, page below it") << "example.com/shop/"
                                                      << "http://example.com/shop/a.html" << true;
    // The canonical target always ends in a slash, so a host followed directly by a quote in the
    // page does not match.
    QTest::newRow("no trailing slash in page") << "example.com"
                                               << "http://example.com\"" << false;
    QTest::newRow("https link matches") << "example.com"
                                        << "href=\"https://example.com/\"" << true;
    QTest::newRow("https www link matches") << "example.com"
                                            << "https://www.example.com/a" << true;
    QTest::newRow("typed https target") << "https://www.example.com"
                                        << "https://www.example.com/" << true;
    // The page text is compared case-sensitively: an upper-case link does not match a lower-case
    // target.
    QTest::newRow("upper-case link") << "example.com"
                                     << "HTTP://EXAMPLE.COM/" << false;
    // Because each match string begins with the scheme, "notexample.com" cannot match
    // "example.com".
    QTest::newRow("other host") << "example.com"
                                << "http://notexample.com/" << false;
    QTest::newRow("subdomain not target") << "example.com"
                                          << "http://a.example.com/" << false;
  }
  void contains() {
    QFETCH(QString, target);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QCOMPARE(web::ContainsTarget(text, web::TargetMatchStrings(target)), found);
  }

  void matchStringsOrder() {
    const QStringList s = web::TargetMatchStrings(QStringLiteral("www.Example.com"));
    QCOMPARE(s.value(0), QStringLiteral("http://example.com/"));
    QCOMPARE(s.value(1), QStringLiteral("http://www.example.com/"));
  }

  void engine_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("engine");
    QTest::newRow("google hk") << "http://www.google.com.hk" << int(Engine::Google);
    // A port after the host does not stop Google from being recognised.
    QTest::newRow("google local") << "http://www.google.localhost:8080" << int(Engine::Google);
    QTest::newRow("baidu") << "http://www.baidu.com" << int(Engine::Baidu);
    QTest::newRow("sogou") << "http://www.sogou.com" << int(Engine::Sogou);
    QTest::newRow("none") << "http://www.bing.com" << int(Engine::Unknown);
    // A marker at index 0 does not count, and the check treats it as no engine.
    QTest::newRow("marker at first char") << ".google.com" << int(Engine::Unknown);
    // Only the first occurrence counts: at the first character it names no engine.
    QTest::newRow("marker at first char, again later")
        << ".google.x.google.com" << int(Engine::Unknown);
    // Only the first Google marker is checked, and it sits at index 0, so the baidu marker
    // decides.
    QTest::newRow("google at first char, then baidu")
        << ".google.x.baidu.com" << int(Engine::Baidu);
    // Google wins although baidu comes first in the address, so engines are tried in a fixed order
    // and not by position in the string.
    QTest::newRow("google before baidu") << "http://x.baidu.y.google.z" << int(Engine::Google);
    QTest::newRow("empty") << "" << int(Engine::Unknown);
  }
  void engine() {
    QFETCH(QString, base);
    QFETCH(int, engine);
    // Compared as int because the column holds ints.
    QCOMPARE(int(web::EngineOf(base)), engine);
  }
};

QTEST_GUILESS_MAIN(TstTargetMatch)
#include "tst_targetmatch.moc"
