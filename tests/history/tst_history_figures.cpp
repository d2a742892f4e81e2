// The plain logic behind the history view and the exports: chart lines with gaps, CSV read back
// by a real CSV parser, the whole-file save, and the progress figures.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "common/FileSave.h"
#include "history/ChartSeries.h"
#include "history/Csv.h"
#include "history/Progress.h"
#include "history/RankSummary.h"
#include "tests/support/CsvReadBack.h"

using namespace history;

class TestHistoryFigures : public QObject {
  Q_OBJECT
 private slots:
  void chartLines_data();
  void chartLines();
  void chartByOverall();
  void bestAndChange_data();
  void bestAndChange();
  void summariesJoinUploadRecords();
  void csvReadBack_data();
  void csvReadBack();
  void csvStartsWithByteOrderMark();
  void progress_data();
  void progress();
};

namespace {

// "B3" Baidu found on page 3 ("B3/24": and 24th overall), "BX" Baidu not found, "B?" Baidu could
// not check; G = Google.
QVector<RankRecord> recordsFrom(const QString& script) {
  QVector<RankRecord> out;
  // Every item is one day after the one before it, from a fixed UTC morning, so item n is at
  // start.addDays(n); bestAndChange rebuilds its expected best time the same way.
  const QDateTime start(QDate(2026, 11, 1), QTime(9, 0), Qt::UTC);
  int day = 0;
  for (const QString& item : script.split(u' ', Qt::SkipEmptyParts)) {
    RankRecord r;
    // The post-increment makes the item's index its day offset: in "B5 B3", B5 falls on day 0 and
    // B3 on day 1.
    r.time = start.addDays(day++);
    // Any first letter other than B counts as Google. describe prints these engine names, so the
    // expected strings must use the same two names.
    r.engine = item.front() == u'B' ? QStringLiteral("百度") : QStringLiteral("谷歌");
    const QString rest = item.mid(1);
    // Only the exact rests "X" and "?" are special. Every other rest is read as page[/overall].
    if (rest == QLatin1String("X")) {
      r.outcome = Outcome::NotFound;
    } else if (rest == QLatin1String("?")) {
      r.outcome = Outcome::Unchecked;
    } else {
      // "B3/24": page 3, 24th overall.
      r.outcome = Outcome::Found;
      // section splits on "/": "B3/24" gives page 3 and overall 24. For "B3", section(1, 1) is
      // empty and toInt gives 0, so 0 stands for an overall place that is not known.
      r.page = rest.section(u'/', 0, 0).toInt();
      r.overall = rest.section(u'/', 1, 1).toInt();
    }
    out.append(r);
  }
  return out;
}

// "百度:1,2|3;谷歌:5": engines in order, runs split by "|", pages by ",".
QString describe(const ChartData& chart) {
  QStringList lines;
  // Lines come out in the order buildChart stores them. The expected strings name Baidu before
  // Google because Baidu appears first in those scripts.
  for (const EngineLine& line : chart.lines) {
    QStringList runs;
    for (const auto& run : line.runs) {
      QStringList pages;
      // Only y is printed, as an integer page or overall place. The x order inside each run is
      // checked separately in chartLines.
      for (const QPointF& p : run) pages << QString::number(int(p.y()));
      runs << pages.join(u',');
    }
    // An engine with no drawn points would print as "engine:" with nothing after it. The "only not
    // found" row expects an empty string, so the builder must leave such an engine out.
    lines << line.engine + u':' + runs.join(u'|');
  }
  return lines.join(u';');
}

}  // namespace

void TestHistoryFigures::chartLines_data() {
  // Each row holds a record script for recordsFrom, the describe form of the expected chart, and
  // the expected deepestPage.
  QTest::addColumn<QString>("records");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<int>("deepest");
  QTest::newRow("steady") << "B3 B2 B2 B1"
                          << "百度:3,2,2,1" << 3;
  QTest::newRow("not found is a gap") << "B3 BX B4 B5"
                                      << "百度:3|4,5" << 5;
  QTest::newRow("unchecked neither draws nor breaks") << "B3 B? B4"
                                                      << "百度:3,4" << 4;
  // Nothing is drawn here, yet deepestPage is expected to be 1, not 0. The chart's depth therefore
  // has a floor of one page.
  QTest::newRow("only not found draws nothing") << "BX BX B?"
                                                << "" << 1;
  // Records interleave: Baidu gives B2, BX, B1, which becomes "2|1"; Google gives G7, G6, which
  // becomes "7,6". The deepest page, 7, is taken over both engines.
  QTest::newRow("one line per engine") << "B2 G7 BX G6 B1"
                                       << "百度:2|1;谷歌:7,6" << 7;
  // Gaps at either end must not leave empty runs behind them.
  QTest::newRow("gap at the start and end") << "BX B9 BX"
                                            << "百度:9" << 9;
}

void TestHistoryFigures::chartLines() {
  QFETCH(QString, records);
  QFETCH(QString, expected);
  QFETCH(int, deepest);
  QVector<RankRecord> list = recordsFrom(records);
  std::reverse(list.begin(), list.end());  // the builder orders by time itself
  const ChartData chart = buildChart(list);
  QCOMPARE(describe(chart), expected);
  QCOMPARE(chart.deepestPage, deepest);
  // Points inside a run must have strictly rising x. Because the input was reversed first, this
  // also shows that the builder sorts by time.
  for (const EngineLine& line : chart.lines)
    for (const auto& run : line.runs)
      for (int i = 1; i < run.size(); ++i) QVERIFY(run[i - 1].x() < run[i].x());
}

// By place overall: a found check whose place overall is not known draws nothing and breaks
// nothing; a "not found" is a gap as on the page scale.
void TestHistoryFigures::chartByOverall() {
  // On the overall scale: B2/13 draws 13, B2 has no known overall and is skipped without a break,
  // B3/24 draws 24, BX breaks the line, and B1/4 draws 4.
  QVector<RankRecord> list = recordsFrom(QStringLiteral("B2/13 B2 B3/24 BX B1/4"));
  QCOMPARE(describe(buildChart(list, ChartScale::Overall)), QStringLiteral("百度:13,24|4"));
  // deepestPage follows the chosen scale, so here it is the largest overall place, 24, rather than
  // a page number.
  QCOMPARE(buildChart(list, ChartScale::Overall).deepestPage, 24);
  // On the default page scale the same records draw all four found checks, including the B2 that
  // had no overall place.
  QCOMPARE(describe(buildChart(list)), QStringLiteral("百度:2,2,3|1"));
}

// The grid's 最佳排名 and 变化 from histories written as in chartLines (day n is the n-th record).
void TestHistoryFigures::bestAndChange_data() {
  QTest::addColumn<QString>("records");
  // An empty best text means no found check has been seen.
  QTest::addColumn<QString>("best");
  QTest::addColumn<int>("bestDay");  // -1: no date
  QTest::addColumn<QString>("change");
  QTest::addColumn<QString>("changeNumber");  // for the spreadsheet: up positive
  QTest::newRow("no history") << ""
                              << "" << -1 << ""
                              << "";
  QTest::newRow("only could-not-check") << "B? B?"
                                        << "" << -1 << ""
                                        << "";
  // A first found check with nothing before it is marked new and has no spreadsheet number.
  QTest::newRow("first found") << "B4"
                               << "4" << 0 << "新"
                               << "";
  // A lone not-found counts as unchanged, which is "–" with number 0, and it has no best.
  QTest::newRow("first not found") << "BX"
                                   << "" << -1 << "–"
                                   << "0";
  // From page 5 to page 3 is two pages up: "▲2" and +2. The best is 3, first seen on day 1.
  QTest::newRow("up two") << "B5 B3"
                          << "3" << 1 << "▲2"
                          << "2";
  // Going down does not move the best: page 2 from day 0 stays, and the change is -1.
  QTest::newRow("down one") << "B2 B3"
                            << "2" << 0 << "▼1"
                            << "-1";
  QTest::newRow("same page") << "B3 B3"
                             << "3" << 0 << "–"
                             << "0";
  // The could-not-check records are ignored, so B6 on day 0 is compared with B4 on day 3. That
  // gives "▲2", with the best on day 3.
  QTest::newRow("could-not-check is skipped") << "B6 B? B? B4 B?"
                                              << "4" << 3 << "▲2"
                                              << "2";
  // A found check right after a not-found is new again, even though an older found exists. The
  // best still counts the older page 2.
  QTest::newRow("found again after not found") << "B2 BX B7"
                                               << "2" << 0 << "新"
                                               << "";
  // Found and then not found is shown as a bare "▼" with no number.
  QTest::newRow("left the list") << "B2 B5 BX"
                                 << "2" << 0 << "▼"
                                 << "";
  // The last two checked results are both not-found, so the change is "–" and 0. Could-not-check
  // in between changes nothing.
  QTest::newRow("still not found") << "B2 BX B? BX"
                                   << "2" << 0 << "–"
                                   << "0";
  // Page 1 is reached on days 1 and 2. The best time is day 1, the first sighting. The last move,
  // from 1 to 2, is "▼1".
  QTest::newRow("best date is its first sighting") << "B3 B1 B1 B2"
                                                   << "1" << 1 << "▼1"
                                                   << "-1";
}

void TestHistoryFigures::bestAndChange() {
  QFETCH(QString, records);
  QFETCH(QString, best);
  QFETCH(int, bestDay);
  QFETCH(QString, change);
  QFETCH(QString, changeNumber);
  QVector<RankRecord> list = recordsFrom(records);
  std::reverse(list.begin(), list.end());  // taken in time order whatever the order given
  const RankSummary s = summarise(list);
  QCOMPARE(s.bestText(), best);
  QCOMPARE(s.changeText(), change);
  QCOMPARE(s.changeNumber(), changeNumber);
  const QDateTime start(QDate(2026, 11, 1), QTime(9, 0), Qt::UTC);
  // A row with bestDay -1 expects a null QDateTime.
  QCOMPARE(s.bestTime, bestDay < 0 ? QDateTime() : start.addDays(bestDay));
}

// An upload is recorded before its keyword has an id: it still counts for that keyword, and
// another keyword's records do not.
void TestHistoryFigures::summariesJoinUploadRecords() {
  QVector<RankRecord> records = recordsFrom(QStringLiteral("B5 B3 B1"));
  // This record has id 0 but the same keyword and target that summaryFor is asked with, so it
  // joins keyword 7's history.
  records[0].keywordId = 0;
  records[0].keyword = QStringLiteral("k");
  records[0].target = QStringLiteral("t");
  records[1].keywordId = 7;
  records[2].keywordId = 8;  // another keyword
  // Only B5 (via the words) and B3 (via id 7) count, which gives best 3 and "▲2". B1 belongs to id
  // 8.
  const RankSummaries summaries(records);
  const RankSummary s = summaries.summaryFor(7, QStringLiteral("k"), QStringLiteral("t"));
  QCOMPARE(s.bestText(), QStringLiteral("3"));
  QCOMPARE(s.changeText(), QStringLiteral("▲2"));
  // An id and words that match nothing give an empty change text.
  QCOMPARE(summaries.summaryFor(9, QStringLiteral("x"), QStringLiteral("t")).changeText(),
           QString());
}

void TestHistoryFigures::csvReadBack_data() {
  QTest::addColumn<QString>("cell");
  // readBack is what Python's csv module returns for the cell after the file is written and
  // parsed.
  QTest::addColumn<QString>("readBack");
  QTest::newRow("plain Chinese") << "关键词排名"
                                 << "关键词排名";
  QTest::newRow("comma") << "a,b"
                         << "a,b";
  QTest::newRow("quotes") << "say \"hi\""
                          << "say \"hi\"";
  QTest::newRow("line breaks") << "one\ntwo\r\nthree"
                               << "one\ntwo\r\nthree";
  // Cells that start with =, +, - or @ are expected back with a leading apostrophe, and the rest
  // of the cell unchanged.
  QTest::newRow("formula =") << "=HYPERLINK(\"http://x\",\"y\")"
                             << "'=HYPERLINK(\"http://x\",\"y\")";
  QTest::newRow("formula +") << "+1+2"
                             << "'+1+2";
  QTest::newRow("formula -") << "-2+3"
                             << "'-2+3";
  QTest::newRow("formula @") << "@SUM(A1)"
                             << "'@SUM(A1)";
  // A leading tab is also prefixed, even though the = comes after it.
  QTest::newRow("leading tab") << "\t=1"
                               << "'\t=1";
  QTest::newRow("empty") << ""
                         << "";
  // Only the first character decides whether a prefix is added. An = inside the cell is kept as
  // written.
  QTest::newRow("inner equals stays") << "a=b"
                                      << "a=b";
}

void TestHistoryFigures::csvReadBack() {
  QFETCH(QString, cell);
  QFETCH(QString, readBack);
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  // Without python3 the rows are skipped, not failed.
  if (python.isEmpty()) QSKIP("python3 is not installed");
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("cells.csv"));
  // The cell between two plain neighbours, in two rows, so a broken quote shifts what follows.
  const QVector<QStringList> rows{{QStringLiteral("左"), cell, QStringLiteral("右")},
                                  {cell, QStringLiteral("x")}};
  QString error;
  // The CSV bytes go through the same whole-file save that the exports use. On failure its message
  // becomes the test's failure text.
  QVERIFY2(common::filesave::saveWholeFile(path, csvDocument(rows), &error), qPrintable(error));
  QString errors;
  // Rows come back as a JSON array of arrays of strings. errors collects anything the Python side
  // reports.
  const QJsonArray parsed = testsupport::readCsvWithPython(path, &errors);
  QVERIFY2(errors.isEmpty(), qPrintable(errors));
  // Exactly two rows: a line break inside a quoted cell must not start a new row.
  QCOMPARE(parsed.size(), 2);
  const QJsonArray first = parsed[0].toArray(), second = parsed[1].toArray();
  QCOMPARE(first.size(), 3);
  QCOMPARE(first[0].toString(), QStringLiteral("左"));
  QCOMPARE(first[1].toString(), readBack);
  QCOMPARE(first[2].toString(), QStringLiteral("右"));
  QCOMPARE(second.size(), 2);
  QCOMPARE(second[0].toString(), readBack);
  QCOMPARE(second[1].toString(), QStringLiteral("x"));
}

void TestHistoryFigures::csvStartsWithByteOrderMark() {
  const QByteArray doc = csvDocument({{QStringLiteral("百度")}});
  // The document opens with the three bytes of the UTF-8 byte order mark.
  QVERIFY(doc.startsWith("\xEF\xBB\xBF"));
  // After the mark, even a single row ends with CR LF.
  QCOMPARE(QString::fromUtf8(doc.mid(3)), QStringLiteral("百度\r\n"));
}

void TestHistoryFigures::progress_data() {
  QTest::addColumn<int>("done");
  QTest::addColumn<int>("total");
  QTest::addColumn<qint64>("elapsedMs");
  QTest::addColumn<int>("percent");
  QTest::addColumn<QString>("text");
  // With nothing done there is no rate to estimate from, so the "剩余约" part is left out.
  QTest::newRow("nothing done: no estimate") << 0 << 10 << qint64(5000) << 0 << "0 / 10  已用 0:05";
  // 60 s for 25 of 100 items gives 2.4 s per item; the other 75 items take 180 s, shown as 3:00.
  QTest::newRow("a quarter") << 25 << 100 << qint64(60000) << 25
                             << "25 / 100  已用 1:00  剩余约 3:00";
  QTest::newRow("done") << 7 << 7 << qint64(42000) << 100 << "7 / 7  已用 0:42  剩余约 0:00";
  // From one hour on, times switch to h:mm:ss. One of three in 3600 s leaves 7200 s, shown as
  // 2:00:00, and 1/3 shows as 33 percent.
  QTest::newRow("long run shows hours")
      << 1 << 3 << qint64(3600000) << 33 << "1 / 3  已用 1:00:00  剩余约 2:00:00";
  // done is clamped to total, so 12 of 10 shows as 10 / 10 at 100 percent with nothing remaining.
  QTest::newRow("done beyond total is capped")
      << 12 << 10 << qint64(1000) << 100 << "10 / 10  已用 0:01  剩余约 0:00";
  // A total of zero gives 0 percent rather than a division by zero.
  QTest::newRow("empty run") << 0 << 0 << qint64(0) << 0 << "0 / 0  已用 0:00";
}

void TestHistoryFigures::progress() {
  QFETCH(int, done);
  QFETCH(int, total);
  QFETCH(qint64, elapsedMs);
  QFETCH(int, percent);
  QFETCH(QString, text);
  const ProgressFigures f = progressFigures(done, total, elapsedMs);
  QCOMPARE(f.percent(), percent);
  QCOMPARE(f.text(), text);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestHistoryFigures)
#include "tst_history_figures.moc"
