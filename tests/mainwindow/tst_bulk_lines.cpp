/*
 * Tests how mainwindow::bulk reads a bulk-add list. Each `lines` row is parsed after a comment
 * line and a blank line, so the line under test is number 3; its five fields, error text and
 * engine address are then checked. longListIsCut checks the kMostLines cap and its flag, and
 * fileEncodings checks that GBK, UTF-8 and UTF-8 with a byte-order mark all decode to the same
 * text.
 */
#include <QtTest>

#include "common/CodePage.h"
#include "mainwindow/BulkLines.h"

using mainwindow::bulk::BulkLine;

namespace {
// Builds the expected field lists from UTF-8 literals.
QStringList utf8(std::initializer_list<const char*> texts) {
  QStringList out;
  for (const char* t : texts) out << QString::fromUtf8(t);
  return out;
}
}  // namespace

// How a 批量添加 list is read: fields, quotes, the engine and device names, what makes a line
// unreadable, and the file's encoding.
class TstBulkLines : public QObject {
  Q_OBJECT

 private slots:
  void lines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");  // keyword, target, engine, group, device
    QTest::addColumn<QString>("error");
    QTest::newRow("commas") << "网站优化,www.a.com,百度"
                            << utf8({"网站优化", "www.a.com", "百度", "", "电脑"}) << "";
    QTest::newRow("tabs, group, phone")
        << "seo\twww.a.com/x\t谷歌\t品牌\t手机"
        << utf8({"seo", "www.a.com/x", "谷歌", "品牌", "手机"}) << "";
    QTest::newRow("full-width comma, blanks")
        << " 推广 ， www.a.com ，搜狗 " << utf8({"推广", "www.a.com", "搜狗", "", "电脑"}) << "";
    QTest::newRow("quoted comma and quote")
        << "\"a,\"\"b\"\"\",www.a.com,百度" << utf8({"a,\"b\"", "www.a.com", "百度", "", "电脑"})
        << "";
    // Missing fields come back empty and the device defaults to 电脑, while the error names the
    // missing target.
    QTest::newRow("no target") << "网站优化" << utf8({"网站优化", "", "", "", "电脑"})
                               << "缺少目标网址";
    QTest::newRow("unknown engine")
        << "k,www.a.com,必应" << utf8({"k", "www.a.com", "必应", "", "电脑"})
        << "引擎应为谷歌、百度或搜狗";
    // An unknown device leaves the default 电脑 in place and sets the error.
    QTest::newRow("unknown device")
        << "k,www.a.com,百度,,平板" << utf8({"k", "www.a.com", "百度", "", "电脑"})
        << "设备应为电脑或手机";
    // A sixth field gives an error, but the first five are still kept.
    QTest::newRow("too many fields") << "k,www.a.com,百度,g,电脑,x"
                                     << utf8({"k", "www.a.com", "百度", "g", "电脑"}) << "字段过多";
  }
  void lines() {
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QFETCH(QString, error);
    // The comment and blank lines produce no entry yet still count toward the line number, and
    // CRLF endings are handled.
    const QList<BulkLine> parsed = mainwindow::bulk::parseLines(QStringLiteral("# 注释\r\n\r\n") +
                                                                line + QStringLiteral("\r\n"));
    QCOMPARE(parsed.size(), 1);
    const BulkLine& l = parsed[0];
    QCOMPARE(l.number, 3);
    QCOMPARE(
        (QStringList{l.keyword, l.target, l.engineName, l.group, history::deviceText(l.device)}),
        fields);
    QCOMPARE(l.error, error);
    // The engine's first address, for a name the engine table knows.
    QCOMPARE(l.engineAddress.isEmpty(), !utf8({"谷歌", "百度", "搜狗"}).contains(l.engineName));
  }

  void longListIsCut() {
    bool cut = false;
    // One line more than kMostLines must come back as exactly kMostLines entries, with cut set.
    const QString text =
        QStringLiteral("k,www.a.com,百度\n").repeated(mainwindow::bulk::kMostLines + 1);
    QCOMPARE(mainwindow::bulk::parseLines(text, &cut).size(), mainwindow::bulk::kMostLines);
    QVERIFY(cut);
  }

  void fileEncodings() {
    const QString text = QStringLiteral("网站优化,www.a.com,百度,品牌");
    bool ok = false;
    // ok turns false if the text cannot be put into GBK.
    const QByteArray gbk = common::codepage::encode(text, "GBK", &ok);
    QVERIFY(ok);
    QCOMPARE(mainwindow::bulk::decodeListFile(gbk), text);
    QCOMPARE(mainwindow::bulk::decodeListFile(text.toUtf8()), text);
    // The leading byte-order mark is dropped from the decoded text.
    QCOMPARE(mainwindow::bulk::decodeListFile("\xEF\xBB\xBF" + text.toUtf8()), text);
    // Plain ASCII decodes the same under any of these encodings.
    QCOMPARE(mainwindow::bulk::decodeListFile("seo,www.a.com,x"),
             QStringLiteral("seo,www.a.com,x"));
  }
};

QTEST_MAIN(TstBulkLines)
#include "tst_bulk_lines.moc"
