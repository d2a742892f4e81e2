#include <QtTest>

#include "analysis/KeywordDensity.h"
#include "common/StatusBox.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "tests/analysis/TestSupport.h"

using namespace analysis;

class TstDensity : public QObject {
  Q_OBJECT

 private slots:
  void count_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("count");
    QTest::newRow("rarest character decides") << "aab"
                                              << "ab" << 1;
    QTest::newRow("characters apart still count") << "a-x-b-y-a-b"
                                                  << "ab" << 2;
    QTest::newRow("case matters") << "ABab"
                                  << "Ab" << 1;
    QTest::newRow("case matters, none") << "abab"
                                        << "AB" << 0;
    QTest::newRow("chinese") << "优化网站，网站优化，优"
                             << "网站优化" << 2;
    QTest::newRow("repeated keyword character counted once") << "aab"
                                                             << "aa" << 2;
    QTest::newRow("empty keyword") << "abc"
                                   << "" << 0;
    QTest::newRow("empty text") << ""
                                << "ab" << 0;
    QTest::newRow("surrogate pair is one character")
        << QString::fromUtf8("\xF0\xA0\x80\x8B\xF0\xA0\x80\x8C\xF0\xA0\x80\x8B")
        << QString::fromUtf8("\xF0\xA0\x80\x8B") << 2;
  }
  void count() {
    QFETCH(QString, text);
    QFETCH(QString, keyword);
    QFETCH(int, count);
    QCOMPARE(CountKeywordOccurrences(text, keyword), count);
  }

  // Counting from the texts' tallies (measured sources) gives the cells of counting each text
  // directly, and a tally counts each character as the text does.
  void tallyCountsAsTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyword");
    const QString pair = QString::fromUtf8("\xF0\xA0\x80\x8B");  // one character, two units
    const QChar high(0xD840), low(0xDC0B);
    QTest::newRow("latin and chinese") << "aab 网站优化，网站"
                                       << "网站a";
    QTest::newRow("pairs") << pair + pair + QStringLiteral("x") + pair
                           << pair + QStringLiteral("x");
    QTest::newRow("lone halves of a pair")
        << QString(high) + QStringLiteral("a") + QString(low) + pair << QString(high);
    QTest::newRow("lone low half") << QString(low) + pair + QString(low) << QString(low);
    QTest::newRow("pair in keyword, halves apart in text")
        << QString(high) + QStringLiteral("-") + QString(low) << pair;
    QTest::newRow("NUL and controls")
        << QStringLiteral("a\u0000b\u0000\u001f") << QStringLiteral("\u0000\u001f");
    QTest::newRow("unit 0xFFFF") << QString(QChar(0xFFFF)) + QStringLiteral("z")
                                 << QString(QChar(0xFFFF));
    QTest::newRow("empty text") << ""
                                << "ab";
    QTest::newRow("empty keyword") << "abc"
                                   << "";
  }
  void tallyCountsAsTheText() {
    QFETCH(QString, text);
    QFETCH(QString, keyword);
    const CharacterTally tally(text);
    QCOMPARE(tally.characters(), qsizetype(characterCount(text)));
    for (qsizetype i = 0; i < keyword.size(); ++i) {
      const bool pair =
          keyword[i].isHighSurrogate() && i + 1 < keyword.size() && keyword[i + 1].isLowSurrogate();
      const QStringView c = QStringView(keyword).mid(i, pair ? 2 : 1);
      QCOMPARE(tally.count(c), QStringView(text).count(c, Qt::CaseSensitive));
      i += pair;
    }
    const DensitySources direct{text, keyword + text, text + text, {text}};
    DensitySources measured = direct;
    measureLengths(measured);
    StopFlag stop;
    const DensityCells a = keywordDensity(keyword, direct, stop);
    const DensityCells b = keywordDensity(keyword, measured, stop);
    QCOMPARE(QStringList({b.title, b.description, b.body, b.anchors}),
             QStringList({a.title, a.description, a.body, a.anchors}));
  }

  void percent_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("percent");
    QTest::newRow("one of three") << qint64(1) << qint64(3) << 33;
    QTest::newRow("two of three") << qint64(2) << qint64(3) << 67;
    QTest::newRow("2.5 to even 2") << qint64(1) << qint64(40) << 2;
    QTest::newRow("3.5 to even 4") << qint64(7) << qint64(200) << 4;
    QTest::newRow("12.5 to even 12") << qint64(1) << qint64(8) << 12;
    QTest::newRow("whole") << qint64(4) << qint64(4) << 100;
    QTest::newRow("zero length") << qint64(0) << qint64(0) << 0;
    QTest::newRow("count over zero anchors") << qint64(3) << qint64(0) << 0;
  }
  void percent() {
    QFETCH(qint64, count);
    QFETCH(qint64, length);
    QFETCH(int, percent);
    QCOMPARE(densityPercent(count, length), percent);
  }

  void cellText() { QCOMPARE(densityCellText(3, 12), QStringLiteral("密度3 频率12%")); }

  // The grid operation: every keyword row gets four cells, zero divisors included.
  void analyseGrid_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("anchors");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QStringList>("cells");  // 4 per keyword
    QTest::newRow("three-character example")
        << "aab"
        << "ab"
        << "xyz" << QStringList{QStringLiteral("ab"), QStringLiteral("b"), QStringLiteral("xab")}
        << QStringList{QStringLiteral("ab")}
        << QStringList{QStringLiteral("密度1 频率33%"), QStringLiteral("密度1 频率50%"),
                       QStringLiteral("密度0 频率0%"), QStringLiteral("密度2 频率67%")};
    QTest::newRow("empty title, description and body, no anchors")
        << ""
        << ""
        << "" << QStringList{} << QStringList{QStringLiteral("ab"), QStringLiteral("c")}
        << QStringList{QStringLiteral("密度0 频率0%"), QStringLiteral("密度0 频率0%"),
                       QStringLiteral("密度0 频率0%"), QStringLiteral("密度0 频率0%"),
                       QStringLiteral("密度0 频率0%"), QStringLiteral("密度0 频率0%"),
                       QStringLiteral("密度0 频率0%"), QStringLiteral("密度0 频率0%")};
    QTest::newRow("no anchors, other cells computed")
        << "网站优化"
        << "优化"
        << "网站" << QStringList{} << QStringList{QStringLiteral("优化")}
        << QStringList{QStringLiteral("密度1 频率25%"), QStringLiteral("密度1 频率50%"),
                       QStringLiteral("密度0 频率0%"), QStringLiteral("密度0 频率0%")};
  }
  void analyseGrid() {
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(QString, body);
    QFETCH(QStringList, anchors);
    QFETCH(QStringList, keywords);
    QFETCH(QStringList, cells);
    ResultGrid keyGrid(QStringLiteral("lseokeygrid"), keyGridColumns());
    ResultGrid urlGrid(QStringLiteral("lseourlgrid"), urlGridColumns());
    keyGrid.setRowCount(2);
    for (const QString& k : keywords) keyGrid.setCellText(keyGrid.addDataRow(), keycol::Keyword, k);
    for (const QString& a : anchors) urlGrid.setCellText(urlGrid.addDataRow(), urlcol::Text, a);
    StopFlag stop;
    RecordingStatus status;
    common::dialogs::DialogCapture capture;
    AnalyseKeywordDensity(keyGrid, urlGrid, {title, description, body, {}}, stop, status);
    QStringList got;
    for (int row = 2; row < keyGrid.rowCount(); ++row)
      for (int c = keycol::Title; c <= keycol::Anchors; ++c) got << keyGrid.cellText(row, c);
    QCOMPARE(got, cells);
    QVERIFY(capture.messages.isEmpty());
    QVERIFY(!stop.isSet());
    QCOMPARE(status.shown,
             QStringList{QStringLiteral("正在进行关键词网站内密度分布分析，请稍候...")});
    QVERIFY(!status.visible);
  }

  // The spreadsheet export: count and percent in numeric columns of their own, the recommended
  // row left out, a row the run did not reach left empty.
  void spreadsheetRows() {
    ResultGrid keyGrid(QStringLiteral("lseokeygrid"), keyGridColumns());
    ResultGrid urlGrid(QStringLiteral("lseourlgrid"), urlGridColumns());
    keyGrid.setRowCount(2);
    keyGrid.setCellText(1, keycol::Keyword, QStringLiteral("推荐密度"));
    for (int col = keycol::Title; col <= keycol::Body; ++col)
      keyGrid.setCellText(1, col, QStringLiteral("1~2"));
    keyGrid.setCellText(keyGrid.addDataRow(), keycol::Keyword, QStringLiteral("ab"));
    for (const char* a : {"ab", "b", "xab"})
      urlGrid.setCellText(urlGrid.addDataRow(), urlcol::Text, QLatin1String(a));
    StopFlag stop;
    RecordingStatus status;
    common::dialogs::DialogCapture capture;
    AnalyseKeywordDensity(keyGrid, urlGrid,
                          {QStringLiteral("aab"), QStringLiteral("ab"), QStringLiteral("xyz"), {}},
                          stop, status);
    keyGrid.setCellText(keyGrid.addDataRow(), keycol::Keyword, QStringLiteral("未分析"));
    const QVector<QStringList> rows = densityCsvRows(keyGrid);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (QStringList{QStringLiteral("编号"), QStringLiteral("关键词"),
                                   QStringLiteral("标题次数"), QStringLiteral("标题频率(%)"),
                                   QStringLiteral("描述次数"), QStringLiteral("描述频率(%)"),
                                   QStringLiteral("文本次数"), QStringLiteral("文本频率(%)"),
                                   QStringLiteral("内链次数"), QStringLiteral("内链频率(%)")}));
    QCOMPARE(rows[1].mid(1),
             (QStringList{QStringLiteral("ab"), QStringLiteral("1"), QStringLiteral("33"),
                          QStringLiteral("1"), QStringLiteral("50"), QStringLiteral("0"),
                          QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("67")}));
    QCOMPARE(rows[2].mid(1), QStringList{QStringLiteral("未分析")} + QStringList(8));
  }

  void headerAndReferenceRowsOnly() {
    ResultGrid keyGrid(QStringLiteral("lseokeygrid"), keyGridColumns());
    ResultGrid urlGrid(QStringLiteral("lseourlgrid"), urlGridColumns());
    keyGrid.setRowCount(2);
    keyGrid.setCellText(1, keycol::Keyword, QStringLiteral("推荐密度"));
    StopFlag stop;
    RecordingStatus status;
    common::dialogs::DialogCapture capture;
    AnalyseKeywordDensity(keyGrid, urlGrid,
                          {QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("b"), {}}, stop,
                          status);
    QCOMPARE(keyGrid.rowCount(), 2);
    QVERIFY(keyGrid.cellText(1, keycol::Title).isEmpty());
    QVERIFY(capture.messages.isEmpty());
  }

  void stopFlagLeavesLaterRowsEmpty() {
    ResultGrid keyGrid(QStringLiteral("lseokeygrid"), keyGridColumns());
    ResultGrid urlGrid(QStringLiteral("lseourlgrid"), urlGridColumns());
    keyGrid.setRowCount(2);
    keyGrid.setCellText(keyGrid.addDataRow(), keycol::Keyword, QStringLiteral("a"));
    StopFlag stop;
    stop.set();
    RecordingStatus status;
    AnalyseKeywordDensity(keyGrid, urlGrid,
                          {QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a"), {}}, stop,
                          status);
    QVERIFY(keyGrid.cellText(2, keycol::Title).isEmpty());
    QVERIFY(!status.visible);
  }
};

QTEST_MAIN(TstDensity)
#include "tst_density.moc"
