#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "articles/ArticleFile.h"
#include "articles/HeldOutText.h"
#include "articles/KeyListFile.h"
#include "articles/KeywordLinks.h"
#include "articles/Languages.h"
#include "articles/Preview.h"
#include "articles/TextFile.h"
#include "common/CodePage.h"
#include "tests/support/FullDisk.h"
#include "testsites/TranslatorPage.h"

using namespace articles;

namespace {

const QString kLink = QStringLiteral("<a href=\"http://x.cn\" title=\"kw\">kw</a>");

QString rep(char c, int n) {
  return QString(n, QLatin1Char(c));
}

QByteArray gbk(const QString& text) {
  bool ok = false;
  const QByteArray b = common::codepage::encode(text, "GBK", &ok);
  Q_ASSERT(ok);
  return b;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

// The insertion as the text editor does it: each window read from the whole grown text, each
// link put in by moving everything after it.
InsertResult insertOneByOne(const QString& article, const QStringList& pool, int pick) {
  InsertResult r;
  r.text = article;
  QString& text = r.text;
  for (int k = 1; k <= kMaxWindows; ++k) {
    const qsizetype pos = qsizetype(k) * kLinkWindow;
    if (pos > text.size() - kLinkWindow) break;
    const QString window = text.mid(pos - 1, kLinkWindow);
    bool takes = true;
    for (QChar c : window) takes = takes && !QStringLiteral("<>:&/\r\n").contains(c);
    if (!takes) continue;
    const qsizetype blank = window.indexOf(QLatin1Char(' '));
    qsizetype caret = pos - 1 + (blank + 1);
    if (caret > 0 && caret < text.size() && text[caret].isLowSurrogate() &&
        text[caret - 1].isHighSurrogate())
      --caret;
    text.insert(caret, blank >= 0 ? QLatin1Char(' ') + pool[pick] + QLatin1Char(' ') : pool[pick]);
    if (++r.inserted >= kMaxLinks) break;
  }
  return r;
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

}  // namespace

class ArticleLogicTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString path(const QString& name) const { return dir_.filePath(name); }

 private slots:
  void initTestCase() {
    common::codepage::setName(QStringLiteral("GBK"));
    QVERIFY(dir_.isValid());
  }

  // --- link insertion ----------------------------------------------------------------------

  void insertion_data() {
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("inserted");

    QTest::newRow("199 characters: no window") << rep('a', 199) << rep('a', 199) << 0;
    QTest::newRow("200 characters, no blank: before the window")
        << rep('a', 200) << rep('a', 99) + kLink + rep('a', 101) << 1;
    QTest::newRow("blank in the window: after it, with blanks around")
        << rep('a', 110) + QStringLiteral(" ") + rep('b', 139)
        << rep('a', 110) + QStringLiteral("  ") + kLink + QStringLiteral(" ") + rep('b', 139) << 1;
    QTest::newRow("blank before the window does not count")
        << rep('a', 50) + QStringLiteral(" ") + rep('a', 199)
        << rep('a', 50) + QStringLiteral(" ") + rep('a', 48) + kLink + rep('a', 151) << 1;
    const QString forbidden[] = {QStringLiteral(":"), QStringLiteral("/"), QStringLiteral("&"),
                                 QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("\r\n"),
                                 QStringLiteral("\n")};
    for (const QString& f : forbidden) {
      const QString text = rep('a', 150) + f + rep('a', 99);
      QTest::newRow(qPrintable(QStringLiteral("window with ") +
                               QString(f)
                                   .replace(QStringLiteral("\r"), QStringLiteral("CR"))
                                   .replace(QStringLiteral("\n"), QStringLiteral("LF"))))
          << text << text << 0;
    }
    QTest::newRow("forbidden character just before the window is outside it")
        << rep('a', 98) + QStringLiteral(":") + rep('a', 151)
        << rep('a', 98) + QStringLiteral(":") + kLink + rep('a', 151) << 1;
  }
  void insertion() {
    QFETCH(QString, article);
    QFETCH(QString, expected);
    QFETCH(int, inserted);
    const auto r = insertKeywordLinks(article, {kLink}, [](int) { return 0; });
    QCOMPARE(r.text, expected);
    QCOMPARE(r.inserted, inserted);
  }

  void insertionStopsAtElevenLinks() {
    QString article;
    for (int i = 0; i < 2000; ++i) article += QStringLiteral("word ");
    const auto r = insertKeywordLinks(article, {kLink}, [](int) { return 0; });
    QCOMPARE(r.inserted, 11);
    QCOMPARE(r.text.count(kLink), 11);
    QString stripped = r.text;
    stripped.remove(QStringLiteral(" ") + kLink + QStringLiteral(" "));
    QCOMPARE(stripped, article);
  }

  // Texts where later windows fall on links put in before them, on line breaks, marks and
  // characters outside the basic plane: the result is the one of inserting link by link.
  void insertionReadsEachWindowFromTheGrownText_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 7u, 42u, 1234u, 99999u})
      QTest::newRow(qPrintable(QString::number(seed))) << seed;
  }
  void insertionReadsEachWindowFromTheGrownText() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const QStringList pieces{QStringLiteral("a"),  QStringLiteral("b"),    QStringLiteral(" "),
                             QStringLiteral("网"), QStringLiteral("站"),   QStringLiteral("😀"),
                             QStringLiteral(":"),  QStringLiteral("\r\n"), QStringLiteral("x")};
    const QList<int> weights{30, 30, 12, 10, 10, 3, 1, 1, 3};
    QString article;
    const int length = 200 + int(random.bounded(3000));
    while (article.size() < length) {
      int w = int(random.bounded(100));
      int i = 0;
      while (w >= weights[i]) w -= weights[i++];
      article += pieces[i];
    }
    const QStringList pool =
        linkPool({QStringLiteral("SEO|http://a.cn"), QStringLiteral("优化|b")});
    const int pick = int(seed % 2);
    const auto expected = insertOneByOne(article, pool, pick);
    const auto got = insertKeywordLinks(article, pool, [&](int) { return pick; });
    QCOMPARE(got.inserted, expected.inserted);
    QCOMPARE(got.text, expected.text);
  }

  void insertionTakesTheChosenLinkOfThePool() {
    const QStringList pool = linkPool({QStringLiteral("a|1"), QStringLiteral("no bar"),
                                       QStringLiteral("b|2"), QStringLiteral("c|3")});
    QCOMPARE(pool.size(), 3);
    QList<int> sizes;
    const auto r = insertKeywordLinks(rep('x', 200), pool, [&](int n) {
      sizes << n;
      return 2;
    });
    QCOMPARE(sizes, QList<int>{3});
    QVERIFY(r.text.contains(QStringLiteral("<a href=\"3\" title=\"c\">c</a>")));
  }

  void emptyPoolChangesNothing() {
    const QString article = rep('x', 500);
    const auto r = insertKeywordLinks(article, {}, [](int) { return 0; });
    QCOMPARE(r.text, article);
    QCOMPARE(r.inserted, 0);
  }

  void link_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("link");
    QTest::newRow("plain") << "SEO优化|http://www.a.cn/"
                           << "<a href=\"http://www.a.cn/\" title=\"SEO优化\">SEO优化</a>";
    QTest::newRow("second bar ignored") << "k|http://a.cn|rest"
                                        << "<a href=\"http://a.cn\" title=\"k\">k</a>";
    QTest::newRow("empty keyword and address") << "|"
                                               << "<a href=\"\" title=\"\"></a>";
    QTest::newRow("quotes and brackets escaped")
        << "a\"b<c>|http://x.cn/?p=1&q=\"2\""
        << "<a href=\"http://x.cn/?p=1&amp;q=&quot;2&quot;\" title=\"a&quot;b&lt;c&gt;\">"
           "a&quot;b&lt;c&gt;</a>";
    QTest::newRow("no bar") << "just text"
                            << "";
  }
  void link() {
    QFETCH(QString, entry);
    QFETCH(QString, link);
    QCOMPARE(makeLink(entry), link);
  }

  // --- article files -----------------------------------------------------------------------

  void fileText_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("article");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("final line end dropped") << "a\r\nb\r\n"
                                            << "a\r\nb";
    QTest::newRow("empty lines kept") << "a\r\n\r\nb"
                                      << "a\r\n\r\nb";
    QTest::newRow("LF and CR lines become CR LF") << "a\nb\rc"
                                                  << "a\r\nb\r\nc";
    QTest::newRow("LF CR and CR CR LF each make two line ends") << "a\n\rb\r\r\nc"
                                                                << "a\r\n\r\nb\r\n\r\nc";
    QTest::newRow("marker and its line end removed") << "a|12qw$|\r\nb|12qw$|\r\nc"
                                                     << "abc";
    QTest::newRow("marker on the last line stays") << "a\r\nb|12qw$|\r\n"
                                                   << "a\r\nb|12qw$|";
    QTest::newRow("marker not at a line end stays") << "a|12qw$| b\r\nc"
                                                    << "a|12qw$| b\r\nc";
    QTest::newRow("marker in an LF file") << "a|12qw$|\nb"
                                          << "ab";
  }
  void fileText() {
    QFETCH(QString, file);
    QFETCH(QString, article);
    QCOMPARE(articleFromFileText(file), article);
  }

  // Links and keywords through a translation: held out as marks, put back into the answer.
  // The answer column is what the translator gave for the held text.
  void heldOutThroughTranslation_data() {
    QTest::addColumn<QString>("article");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("back");  // "<refused>": a piece would be lost or doubled
    const QString link = QStringLiteral("<a href=\"http://a.cn\" title=\"网站优化\">网站优化</a>");
    QTest::newRow("a link keeps its keyword")
        << QStringLiteral("看") + link + QStringLiteral("网站") << QStringList{} << "看[[0]]网站"
        << "看[[0]]站点" << QStringLiteral("看") + link + QStringLiteral("站点");
    QTest::newRow("a link in capitals, over two lines")
        << QStringLiteral("<A HREF=\"x\">网站\r\n优化</A>的网站") << QStringList{} << "[[0]]的网站"
        << "[[0]]之站点" << QStringLiteral("<A HREF=\"x\">网站\r\n优化</A>之站点");
    QTest::newRow("keywords, the longer first")
        << "网站优化和网站，网站" << QStringList{QStringLiteral("网站"), QStringLiteral("网站优化")}
        << "[[0]]和[[1]]，[[1]]"
        << "[[0]]与[[1]]，[[1]]"
        << "网站优化与网站，网站";
    QTest::newRow("a keyword inside a link goes with the link")
        << QStringLiteral("<a href=\"x\">网站</a>网站") << QStringList{QStringLiteral("网站")}
        << "[[0]][[1]]"
        << "[[0]][[1]]" << QStringLiteral("<a href=\"x\">网站</a>网站");
    QTest::newRow("a keyword that is a digit leaves the marks whole")
        << QStringLiteral("1 <a href=\"x\">k</a> 1") << QStringList{QStringLiteral("1")}
        << "[[1]] [[0]] [[1]]"
        << "[[1]] [[0]] [[1]]" << QStringLiteral("1 <a href=\"x\">k</a> 1");
    QTest::newRow("text that reads as a mark is the article's own")
        << "见[[0]]网站" << QStringList{} << "见[[0]]网站"
        << "见[[0]]站点"
        << "见[[0]]站点";
    QTest::newRow("blanks put into a mark")
        << QStringLiteral("看") + link << QStringList{} << "看[[0]]"
        << "See [ [ 0 ] ]" << QStringLiteral("See ") + link;
    QTest::newRow("no link, no keyword")
        << "网站很好" << QStringList{QStringLiteral("")} << "网站很好"
        << "站点挺好"
        << "站点挺好";
    QTest::newRow("a link lost") << QStringLiteral("看") + link << QStringList{} << "看[[0]]"
                                 << "看"
                                 << "<refused>";
    QTest::newRow("a link doubled") << QStringLiteral("看") + link << QStringList{} << "看[[0]]"
                                    << "看[[0]][[0]]"
                                    << "<refused>";
    QTest::newRow("one of two keyword places lost")
        << "网站和网站" << QStringList{QStringLiteral("网站")} << "[[0]]和[[0]]"
        << "[[0]]与"
        << "<refused>";
  }
  void heldOutThroughTranslation() {
    QFETCH(QString, article);
    QFETCH(QStringList, keywords);
    QFETCH(QString, held);
    QFETCH(QString, answer);
    QFETCH(QString, back);
    const HeldOut out = holdOut(article, keywords);
    QCOMPARE(out.text, held);
    const std::optional<QString> got = putBack(answer, out);
    QCOMPARE(got.value_or(QStringLiteral("<refused>")), back);
    // Sent through untouched, every article comes back as it was.
    QCOMPARE(putBack(out.text, out).value_or(QString()), article);
  }

  void dialogNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("text");
    QTest::newRow("txt") << "/home/u/a.txt" << true;
    QTest::newRow("upper-case TXT") << "/home/u/News.TXT" << true;
    QTest::newRow(".txt inside the name") << "/home/u/a.txt.bak" << true;
    QTest::newRow("other extension") << "/home/u/a.text" << false;
    QTest::newRow("cancelled") << "" << false;
    QTest::newRow("initial name kept") << "article" << false;
    QTest::newRow("initial name in other case") << "Article" << false;
    QTest::newRow("article in a folder") << "/home/u/article" << false;
  }
  void dialogNames() {
    QFETCH(QString, name);
    QFETCH(bool, text);
    QCOMPARE(isTextFileName(name), text);
  }

  void roundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("article");
    QTest::addColumn<QByteArray>("exported");
    const QString text = QStringLiteral("第一行：SEO优化\r\n\r\n第二行 text，标点。");
    QTest::newRow("GBK, byte for byte")
        << gbk(text + QStringLiteral("\r\n")) << text << gbk(text + QStringLiteral("\r\n"));
    QTest::newRow("UTF-8 without mark")
        << (text + QStringLiteral("\r\n")).toUtf8() << text << gbk(text + QStringLiteral("\r\n"));
    QTest::newRow("UTF-8 with mark")
        << QByteArray("\xEF\xBB\xBF") + (text + QStringLiteral("\n")).toUtf8() << text
        << gbk(text + QStringLiteral("\r\n"));
    QString big;
    big.reserve(5 * 1024 * 1024 / 2);
    while (big.size() < 5 * 1024 * 1024 / 2 - 20) big += QStringLiteral("伪原创文章内容 abc\r\n");
    big.chop(2);
    QTest::newRow("5 MB GBK") << gbk(big + QStringLiteral("\r\n")) << big
                              << gbk(big + QStringLiteral("\r\n"));
    // Short GBK text that is also valid UTF-8 (2-byte sequences only) stays GBK.
    QTest::newRow("two GBK characters that look like UTF-8")
        << QByteArray("\xD2\xBD\xD4\xBA") << QStringLiteral("医院")
        << QByteArray("\xD2\xBD\xD4\xBA\r\n");
    QTest::newRow("one GBK character that looks like UTF-8")
        << QByteArray("\xC4\xE3") << QStringLiteral("你") << QByteArray("\xC4\xE3\r\n");
    QTest::newRow("short UTF-8 without mark")
        << QStringLiteral("医院").toUtf8() << QStringLiteral("医院")
        << gbk(QStringLiteral("医院\r\n"));
    QTest::newRow("empty file") << QByteArray() << QString() << QByteArray("\r\n");
    QTest::newRow("one byte") << QByteArray("a") << QStringLiteral("a") << QByteArray("a\r\n");
    QTest::newRow("UTF-16 with mark")
        << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"医院\r\n"), 8)
        << QStringLiteral("医院") << gbk(QStringLiteral("医院\r\n"));
  }
  void roundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, article);
    QFETCH(QByteArray, exported);
    writeAll(path(QStringLiteral("in.txt")), bytes);
    const ImportResult in = importArticle(path(QStringLiteral("in.txt")));
    QVERIFY2(in.ok, qPrintable(in.error));
    QCOMPARE(in.text, article);
    QString error;
    QVERIFY2(exportArticle(path(QStringLiteral("out.txt")), in.text, &error), qPrintable(error));
    QCOMPARE(readAll(path(QStringLiteral("out.txt"))), exported);
  }

  void unreadableImports_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("neither GBK nor UTF-8") << QByteArray("ok \x81\x20 broken") << true;
    QTest::newRow("FF FF") << QByteArray("\xFF\xFF") << true;
    QTest::newRow("UTF-16 of odd length") << QByteArray("\xFF\xFE\x3B\x53\x62") << true;
    QTest::newRow("UTF-8 mark, then beyond U+10FFFF")
        << QByteArray("\xEF\xBB\xBF\xF4\x90\x80\x80") << true;
  }
  void unreadableImports() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    const QString p = path(QStringLiteral("bad.txt"));
    QFile::remove(p);
    if (exists) writeAll(p, bytes);
    const ImportResult r = importArticle(p);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(p), qPrintable(r.error));
    QVERIFY(r.text.isEmpty());
  }

  void exportRefusesWhatTheCodePageCannotHold() {
    const QString p = path(QStringLiteral("keep.txt"));
    writeAll(p, "old content");
    QString error;
    QVERIFY(!exportArticle(p, QStringLiteral("文章😀"), &error));
    QVERIFY2(error.contains(QStringLiteral("😀")), qPrintable(error));
    QCOMPARE(readAll(p), QByteArray("old content"));
  }

  // The disk refuses the bytes: the old export stays byte for byte.
  void exportOnAFullDiskKeepsTheOldFile() {
    const QString p = path(QStringLiteral("full.txt"));
    writeAll(p, gbk(QStringLiteral("旧的文章\r\n")));
    QString error;
    {
      testsupport::FullDisk full;
      QVERIFY(full.isValid());
      QVERIFY(!exportArticle(p, QStringLiteral("新的文章").repeated(5000), &error));
    }
    QVERIFY2(error.contains(p), qPrintable(error));
    QCOMPARE(readAll(p), gbk(QStringLiteral("旧的文章\r\n")));
  }

  // A text longer than a piece goes to the file piece by piece: the bytes are those of the whole
  // text converted at once (a surrogate pair across a piece's end stays whole, only the file's
  // start has a mark); a character the code page lacks in a later piece is named by its place
  // in the whole text and the old file stays.
  void longTextsWrittenPieceByPiece_data() {
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("missing");  // the place of the character GBK lacks; 0: none
    const qsizetype piece = kWritePieceChars;
    QString chinese = QStringLiteral("伪原创文章 abc\r\n").repeated(int(piece / 10 * 2 + 7));
    // The high half of a pair is the last character of the first piece.
    const QString across =
        QString(piece - 1, QLatin1Char('a')) + QStringLiteral("😀") + QStringLiteral("b");
    QTest::newRow("GBK, three pieces") << int(TextEncoding::CodePage) << chinese << 0;
    QTest::newRow("UTF-8, pair across the pieces") << int(TextEncoding::Utf8) << across << 0;
    QTest::newRow("UTF-8 with mark") << int(TextEncoding::Utf8Bom) << across + chinese << 0;
    QTest::newRow("UTF-16 LE with mark") << int(TextEncoding::Utf16LeBom) << across << 0;
    QTest::newRow("UTF-16 BE with mark") << int(TextEncoding::Utf16BeBom) << chinese << 0;
    QTest::newRow("GBK lacks a character of the last piece")
        << int(TextEncoding::CodePage) << chinese + QStringLiteral("😀") << int(chinese.size() + 1);
  }
  void longTextsWrittenPieceByPiece() {
    QFETCH(int, encoding);
    QFETCH(QString, text);
    QFETCH(int, missing);
    const QString p = path(QStringLiteral("long.txt"));
    writeAll(p, "old content");
    const auto e = TextEncoding(encoding);
    QString error;
    QCOMPARE(writeTextFile(p, text, e, &error), missing == 0);
    if (missing == 0) {
      bool ok = false;
      QVERIFY(readAll(p) == encodeText(text, e, &ok));
      QVERIFY(ok);
    } else {
      QVERIFY2(error.contains(QStringLiteral("第%1个字符").arg(missing)), qPrintable(error));
      QCOMPARE(readAll(p), QByteArray("old content"));
    }
  }

  void exportToAnUnwritablePathFails() {
    QString error;
    QVERIFY(
        !exportArticle(path(QStringLiteral("no/such/folder/a.txt")), QStringLiteral("x"), &error));
    QVERIFY(!error.isEmpty());
  }

  // --- keyword link list file --------------------------------------------------------------

  void counterCaption_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<qint64>("value");
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("number") << "12" << qint64(12);
    QTest::newRow("leading number") << " 7abc" << qint64(7);
    QTest::newRow("no number") << "lkeytree_hide" << qint64(0);
  }
  void counterCaption() {
    QFETCH(QString, caption);
    QFETCH(qint64, value);
    QCOMPARE(counterValue(caption), value);
  }

  void keyFileAppendAndRewrite() {
    QTemporaryDir d;
    const KeyListFile file(d.filePath(kKeyFileName));
    QVERIFY(!file.exists());
    QStringList lines;
    QVERIFY(file.readLines(&lines));
    QVERIFY(lines.isEmpty());
    QVERIFY(file.appendLine(QStringLiteral("优化|http://a.cn")));
    QVERIFY(file.appendLine(QStringLiteral("|")));
    QCOMPARE(readAll(file.resolvedPath()), gbk(QStringLiteral("优化|http://a.cn\r\n|\r\n")));
    QVERIFY(file.rewrite({QStringLiteral("|")}));
    QCOMPARE(readAll(file.resolvedPath()), QByteArray("|\r\n"));
    QVERIFY(file.rewrite({}));
    QCOMPARE(readAll(file.resolvedPath()), QByteArray());
  }

  void keyFileOddContent() {
    QTemporaryDir d;
    // Found whatever the case of its name; a last line without line end is not joined to the next.
    writeAll(d.filePath(QStringLiteral("FILE_KEY.TXT")),
             gbk(QStringLiteral("a|1\r\n\r\nno bar\r\nb|2")));
    const KeyListFile file(d.filePath(kKeyFileName));
    QCOMPARE(QFileInfo(file.resolvedPath()).fileName(), QStringLiteral("FILE_KEY.TXT"));
    QStringList lines;
    QVERIFY(file.readLines(&lines));
    QCOMPARE(lines, (QStringList{QStringLiteral("a|1"), QStringLiteral(""),
                                 QStringLiteral("no bar"), QStringLiteral("b|2")}));
    QVERIFY(file.appendLine(QStringLiteral("c|3")));
    QVERIFY(file.readLines(&lines));
    QCOMPARE(lines,
             (QStringList{QStringLiteral("a|1"), QStringLiteral(""), QStringLiteral("no bar"),
                          QStringLiteral("b|2"), QStringLiteral("c|3")}));
  }

  void keyFileInUtf8StaysUtf8() {
    QTemporaryDir d;
    const QString p = d.filePath(kKeyFileName);
    writeAll(p, QByteArray("\xEF\xBB\xBF") + QStringLiteral("中文|1\r\n").toUtf8());
    const KeyListFile file(p);
    QVERIFY(file.appendLine(QStringLiteral("新词|2")));
    QCOMPARE(readAll(p),
             QByteArray("\xEF\xBB\xBF") + QStringLiteral("中文|1\r\n新词|2\r\n").toUtf8());
    QVERIFY(file.rewrite({QStringLiteral("新词|2")}));
    QCOMPARE(readAll(p), QByteArray("\xEF\xBB\xBF") + QStringLiteral("新词|2\r\n").toUtf8());
  }

  // --- languages and preview ---------------------------------------------------------------

  void sourceLanguageRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("language");
    QTest::newRow("empty") << "" << kEnglish;
    QTest::newRow("Chinese first") << "伪原创" << kSimplifiedChinese;
    QTest::newRow("Chinese at character 10") << "abcdefghi中" << kSimplifiedChinese;
    QTest::newRow("Chinese only from character 11") << "abcdefghij中文内容" << kEnglish;
    QTest::newRow("full-width comma") << "ab，c" << kSimplifiedChinese;
    QTest::newRow("outside the code page") << "😀😀 text" << kEnglish;
  }
  void sourceLanguageRule() {
    QFETCH(QString, text);
    QFETCH(QString, language);
    QCOMPARE(sourceLanguage(text), language);
  }

  void intermediateLanguages() {
    const QStringList names = articles::intermediateLanguages();
    QCOMPARE(names.size(), 35);
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 35);
    QVERIFY(!names.contains(kEnglish));
    QVERIFY(!names.contains(kSimplifiedChinese));
    QCOMPARE(intermediateLanguage(intermediateIndexFor(0.0)), QStringLiteral("阿拉伯语"));
    QCOMPARE(intermediateLanguage(intermediateIndexFor(9.0 / 35)), QStringLiteral("繁体中文"));
    QCOMPARE(intermediateLanguage(19), QStringLiteral("罗马尼亚"));
    QCOMPARE(intermediateLanguage(intermediateIndexFor(0.9999999)), QStringLiteral("印度尼西亚语"));
    // The simulated page offers every one of them.
    for (const QString& name : names)
      QVERIFY2(testsites::translatorLanguages().contains(name), qPrintable(name));
  }

  void startAddress() {
    QCOMPARE(translatorStartUrl(QStringLiteral("http://translator.localhost:8080/")).toString(),
             QStringLiteral("http://translator.localhost:8080/?ref=SALL&br=ro&mkt=zh-cn"));
  }

  void previewPage() {
    QCOMPARE(previewHtml(QStringLiteral("标题"), QStringLiteral("SEO"),
                         QStringLiteral("a<b>1</b>\r\nb")),
             QStringLiteral("<center><h1><font color=green>标题</font></h1></center>"
                            "<strong><font size=+1>所在类别：SEO</font></strong><br><br>"
                            "a<b>1</b><br>b"));
  }
};

QTEST_GUILESS_MAIN(ArticleLogicTest)
#include "tst_articlelogic.moc"
