#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWebEngineView>
#include <QtTest>
#include <optional>

#include "articles/ArticlePage.h"
#include "articles/Languages.h"
#include "articles/UserDeplay.h"
#include "browser/Browser.h"
#include "common/ClientSettings.h"
#include "common/CodePage.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "tests/support/FullDisk.h"
#include "tests/support/RecordingStatus.h"
#include "testsites/SiteServer.h"
#include "testsites/TranslatorPage.h"
#include "testsites/WebEngineEnvironment.h"

namespace {

using testsupport::RecordingStatus;

QByteArray gbk(const QString& text) {
  return common::codepage::encode(text, "GBK");
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// One article page in its host widget, with the keyword file in a folder of its own.
struct Fixture {
  QWidget host;
  StopFlag stop;
  RecordingStatus status;
  QTemporaryDir dir;
  ArticlePage* page;

  Fixture() {
    page = new ArticlePage(&host, stop, status);
    page->setKeyFileName(dir.filePath(QStringLiteral("file_key.txt")));
    child<UserDeplay>("userdeplay1")->setTickInterval(40);
    host.resize(1000, 700);
    host.show();
  }
  QString keyFile() const { return dir.filePath(QStringLiteral("file_key.txt")); }
  // The page's controls, found by object name.
  template <class T>
  T* child(const char* name) const {
    return page->findChild<T*>(QLatin1String(name));
  }
  void addEntry(const QString& keyword, const QString& url) {
    child<QLineEdit>("lsetkeyword")->setText(keyword);
    child<QLineEdit>("lsetkeyurl")->setText(url);
    QTest::mouseClick(child<QPushButton>("lsetkeyadd"), Qt::LeftButton);
  }
};

}  // namespace

class ArticlePageTest : public QObject {
  Q_OBJECT

 public:
  static void initMain() { testsites::prepareWebEngineEnvironment(); }

 private:
  testsites::SiteServer server_;
  QString translatorUrl(const QString& path = QStringLiteral("/")) const {
    return server_.baseUrl(QStringLiteral("translator.localhost")) + path;
  }

  // Opens the page's translator at path as the first activation does.
  void openTranslator(Fixture& f, const QString& path) {
    ClientSettings settings;
    settings.set(QStringLiteral("translator_url"), translatorUrl(path));
    ClientSettings::setCurrent(settings);
    f.page->openTranslator();
    StopFlag stop;
    QCOMPARE(f.page->translator().waitForScript(
                 QStringLiteral("document.getElementById('TranslateButton')"), stop, 20000),
             common::wait::Result::Done);
  }

  QStringList translatorHistory(Fixture& f) {
    const auto v = f.page->translator().evaluate(
        QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#history li'),"
                       " function (e) { return e.textContent; }).join('\\n')"));
    return v ? v->toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
  }

 private slots:
  void initTestCase() {
    common::codepage::setName(QStringLiteral("GBK"));
    testsites::registerTranslatorPage(server_, QStringLiteral("translator.localhost"));
    server_.route(QStringLiteral("pages.localhost"), QStringLiteral("/img"),
                  testsites::Response::text("GIF89a", "image/gif"));
    QVERIFY(server_.start());
  }

  void controlsCarryTheirNames() {
    Fixture f;
    for (const char* name :
         {"larticle_title", "larticle_kind", "larticle_content", "lreset", "linfromfile",
          "louttofile", "lpreview", "laddkey", "lkeytree", "lkeytree_hide", "lsetkeyword",
          "lsetkeyurl", "lsetkeyadd", "lsetkeydel", "lgroupview", "lview", "lcloseview", "lwebtran",
          "userdeplay1"})
      QVERIFY2(f.host.findChild<QWidget*>(QString::fromLatin1(name)), name);
    QCOMPARE(f.child<QPushButton>("lreset")->text(), QStringLiteral("伪原创加工"));
    QCOMPARE(f.child<QGroupBox>("lgroupview")->title(), QStringLiteral("文章预览："));
  }

  void clearAndCopyButtons_data() {
    QTest::addColumn<QString>("article");
    QTest::newRow("text") << QStringLiteral("第一行\n第二行");
    QTest::newRow("empty article leaves the clipboard empty") << QString();
  }
  void clearAndCopyButtons() {
    QFETCH(QString, article);
    Fixture f;
    common::dialogs::DialogCapture capture;
    capture.clipboard = QStringLiteral("earlier");
    f.child<QPlainTextEdit>("larticle_content")->setPlainText(article);
    QTest::mouseClick(f.child<QPushButton>("PushButton7"), Qt::LeftButton);
    QCOMPARE(capture.clipboard, article);
    QTest::mouseClick(f.child<QPushButton>("PushButton5"), Qt::LeftButton);
    QVERIFY(f.child<QPlainTextEdit>("larticle_content")->toPlainText().isEmpty());
  }

  void firstActivation() {
    Fixture f;
    f.page->fillArticleKinds();
    QCOMPARE(f.child<QComboBox>("larticle_kind")->count(), 3);
    QCOMPARE(f.child<QComboBox>("larticle_kind")->itemText(2), QStringLiteral("NEWS"));
    QCOMPARE(f.child<QComboBox>("larticle_kind")->currentText(), QStringLiteral("新闻"));

    f.page->LoadKeyTree();  // no file: empty tree, counter unchanged
    QCOMPARE(f.child<QTreeWidget>("lkeytree")->topLevelItemCount(), 0);
    QCOMPARE(f.child<QLabel>("lkeytree_hide")->text(), QStringLiteral("0"));

    writeAll(f.keyFile(), gbk(QStringLiteral("优化|http://a.cn\r\n\r\nno bar\r\n")));
    f.child<QLabel>("lkeytree_hide")->setText(QStringLiteral("5"));
    f.page->LoadKeyTree();
    QCOMPARE(f.page->keyEntries(), (QStringList{QStringLiteral("优化|http://a.cn"),
                                                QStringLiteral(""), QStringLiteral("no bar")}));
    QCOMPARE(f.child<QLabel>("lkeytree_hide")->text(), QStringLiteral("8"));
    QCOMPARE(f.child<QTreeWidget>("lkeytree")->topLevelItem(2)->data(0, Qt::UserRole).toLongLong(),
             8);
  }

  void addDeleteReload() {
    Fixture f;
    f.addEntry(QStringLiteral("SEO"), QStringLiteral("http://a.cn"));
    f.addEntry(QStringLiteral(""), QStringLiteral(""));
    f.addEntry(QStringLiteral("优化"), QStringLiteral("http://b.cn/?a=1&b=2"));
    QCOMPARE(f.child<QLabel>("lkeytree_hide")->text(), QStringLiteral("3"));
    QCOMPARE(readAll(f.keyFile()),
             gbk(QStringLiteral("SEO|http://a.cn\r\n|\r\n优化|http://b.cn/?a=1&b=2\r\n")));

    // Nothing ticked: the file is rewritten with the same lines.
    QTest::mouseClick(f.child<QPushButton>("lsetkeydel"), Qt::LeftButton);
    QCOMPARE(readAll(f.keyFile()),
             gbk(QStringLiteral("SEO|http://a.cn\r\n|\r\n优化|http://b.cn/?a=1&b=2\r\n")));

    f.child<QTreeWidget>("lkeytree")->topLevelItem(0)->setCheckState(0, Qt::Checked);
    f.child<QTreeWidget>("lkeytree")->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QTest::mouseClick(f.child<QPushButton>("lsetkeydel"), Qt::LeftButton);
    QVERIFY(f.stop.isSet());
    QCOMPARE(f.page->keyEntries(), QStringList{QStringLiteral("优化|http://b.cn/?a=1&b=2")});
    QCOMPARE(readAll(f.keyFile()), gbk(QStringLiteral("优化|http://b.cn/?a=1&b=2\r\n")));
    QCOMPARE(f.child<QLabel>("lkeytree_hide")->text(),
             QStringLiteral("3"));  // the counter only grows

    f.addEntry(QStringLiteral("新词"), QStringLiteral("http://c.cn"));
    QCOMPARE(f.child<QLabel>("lkeytree_hide")->text(), QStringLiteral("4"));
    QCOMPARE(f.child<QTreeWidget>("lkeytree")->topLevelItem(1)->data(0, Qt::UserRole).toLongLong(),
             4);

    f.stop.clear();
    f.page->LoadKeyTree();
    QCOMPARE(f.page->keyEntries(), (QStringList{QStringLiteral("优化|http://b.cn/?a=1&b=2"),
                                                QStringLiteral("新词|http://c.cn")}));
    QCOMPARE(f.child<QLabel>("lkeytree_hide")->text(), QStringLiteral("6"));
  }

  // The keyword file through the page: what is read, what the list shows, what is said, and
  // the bytes on disk afterwards. A rewrite never starts from an incomplete list.
  void keyFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("steps");      // what the user does after the first activation
    QTest::addColumn<QStringList>("shown");  // the list at the end
    QTest::addColumn<QString>("message");    // the start of the one message, empty: none
    QTest::addColumn<QByteArray>("after");   // the file at the end
    const QByteArray fourLines = "a|1\r\n\xFF\xFF\r\nb|2\r\nc|3\r\n";
    QTest::newRow("undecodable line: reported, deleting keeps the file")
        << fourLines << "delete" << QStringList{}
        << QStringLiteral("关键词列表读取有错误发生：无法读取文件 ") << fourLines;
    QByteArray many;
    for (int i = 1; i <= 3000; ++i) many += QByteArray("k") + QByteArray::number(i) + "|u\r\n";
    QTest::newRow("load stopped early: deleting drops the ticked line only")
        << many << "stop load, tick first, delete" << QStringList{} << QString()
        << many.mid(QByteArray("k1|u\r\n").size());
    QTest::newRow("short GBK entry read in the code page")
        << gbk(QStringLiteral("医院|http://a.cn\r\n")) << ""
        << QStringList{QStringLiteral("医院|http://a.cn")} << QString()
        << gbk(QStringLiteral("医院|http://a.cn\r\n"));
    QTest::newRow("file changed since it was shown: the ticked text goes")
        << gbk(QStringLiteral("a|1\r\nb|2\r\n")) << "prepend x|0, tick first, delete"
        << QStringList{QStringLiteral("b|2")} << QString() << gbk(QStringLiteral("x|0\r\nb|2\r\n"));
    QTest::newRow("file removed by another program: deleting writes nothing")
        << gbk(QStringLiteral("a|1\r\nb|2\r\n")) << "remove file, tick first, delete"
        << QStringList{QStringLiteral("a|1"), QStringLiteral("b|2")}
        << QStringLiteral("删除关键词有错误发生：文件 ") << QByteArray("<missing>");
    QTest::newRow("full disk: adding is refused, the file stays")
        << gbk(QStringLiteral("a|1\r\n")) << "full disk, add" << QStringList{QStringLiteral("a|1")}
        << QStringLiteral("新增关键词有错误发生：") << gbk(QStringLiteral("a|1\r\n"));
    QTest::newRow("full disk: deleting is refused, list and file stay")
        << gbk(QStringLiteral("a|1\r\nb|2\r\n")) << "full disk, tick first, delete"
        << QStringList{QStringLiteral("a|1"), QStringLiteral("b|2")}
        << QStringLiteral("删除关键词有错误发生：") << gbk(QStringLiteral("a|1\r\nb|2\r\n"));
  }
  void keyFile() {
    QFETCH(QByteArray, file);
    QFETCH(QString, steps);
    QFETCH(QStringList, shown);
    QFETCH(QString, message);
    QFETCH(QByteArray, after);
    Fixture f;
    common::dialogs::DialogCapture capture;
    writeAll(f.keyFile(), file);
    f.stop.clear();
    if (steps.contains(QLatin1String("stop load")))
      QTimer::singleShot(0, [&f] { f.stop.set(); });  // 暂停 while the list loads
    f.page->LoadKeyTree();
    if (steps.contains(QLatin1String("stop load"))) {
      QVERIFY(f.child<QTreeWidget>("lkeytree")->topLevelItemCount() < 3000);
      QVERIFY(f.child<QTreeWidget>("lkeytree")->topLevelItemCount() > 0);
      shown = f.page->keyEntries().mid(1);
    }
    if (steps.contains(QLatin1String("prepend")))
      writeAll(f.keyFile(), gbk(QStringLiteral("x|0\r\n")) + file);
    if (steps.contains(QLatin1String("remove file"))) QVERIFY(QFile::remove(f.keyFile()));
    if (steps.contains(QLatin1String("tick first")))
      f.child<QTreeWidget>("lkeytree")->topLevelItem(0)->setCheckState(0, Qt::Checked);
    {
      std::optional<testsupport::FullDisk> full;
      if (steps.contains(QLatin1String("full disk"))) full.emplace();
      if (steps.contains(QLatin1String("add")))
        f.addEntry(QStringLiteral("新词"), QStringLiteral("http://n.cn"));
      if (steps.contains(QLatin1String("delete")))
        QTest::mouseClick(f.child<QPushButton>("lsetkeydel"), Qt::LeftButton);
    }
    QCOMPARE(f.page->keyEntries(), shown);
    QCOMPARE(capture.messages.size(), message.isEmpty()                   ? 0
                                      : steps == QStringLiteral("delete") ? 2
                                                                          : 1);
    if (!message.isEmpty()) {
      QVERIFY2(capture.messages[0].startsWith(message), qPrintable(capture.messages[0]));
      QVERIFY2(capture.messages.last().contains(f.keyFile()), qPrintable(capture.messages.last()));
    }
    QCOMPARE(readAll(f.keyFile()), after);
  }

  void addRefusedWhenTheFileCannotHoldIt() {
    Fixture f;
    common::dialogs::DialogCapture capture;
    f.addEntry(QStringLiteral("表情😀"), QStringLiteral("http://a.cn"));
    QCOMPARE(capture.messages.size(), 1);
    QVERIFY(capture.messages[0].startsWith(QStringLiteral("新增关键词有错误发生：")));
    QCOMPARE(f.child<QTreeWidget>("lkeytree")->topLevelItemCount(), 0);
    QCOMPARE(f.child<QLabel>("lkeytree_hide")->text(), QStringLiteral("0"));
  }

  void insertLinksFromTheList() {
    Fixture f;
    common::dialogs::DialogCapture capture;
    QString article;
    for (int i = 0; i < 60; ++i) article += QStringLiteral("word ");
    f.page->setArticleText(article);
    QTest::mouseClick(f.child<QPushButton>("laddkey"), Qt::LeftButton);  // empty tree: nothing
    QCOMPARE(f.page->articleText(), article);
    QCOMPARE(capture.takeMessages(), QStringLiteral("关键词列表为空，请先新增关键词和链接地址"));

    f.addEntry(QStringLiteral("SEO"), QStringLiteral("http://a.cn"));
    QTest::mouseClick(f.child<QPushButton>("laddkey"), Qt::LeftButton);
    QCOMPARE(f.page->articleText().count(
                 QStringLiteral("<a href=\"http://a.cn\" title=\"SEO\">SEO</a>")),
             2);
    QCOMPARE(capture.takeMessages(), QString());

    // An article too short for a link: it stays as it is, and the user learns why.
    f.page->setArticleText(QStringLiteral("short text"));
    QTest::mouseClick(f.child<QPushButton>("laddkey"), Qt::LeftButton);
    QCOMPARE(f.page->articleText(), QStringLiteral("short text"));
    QCOMPARE(capture.takeMessages(), QStringLiteral("文章中没有可插入链接的位置，未插入链接"));

    // Only entries without "|": no link can be chosen, the article stays as it is.
    Fixture g;
    writeAll(g.keyFile(), "no bar\r\n");
    g.page->LoadKeyTree();
    g.page->setArticleText(article);
    QTest::mouseClick(g.child<QPushButton>("laddkey"), Qt::LeftButton);
    QCOMPARE(g.page->articleText(), article);
    QCOMPARE(capture.takeMessages(),
             QStringLiteral("关键词列表中没有带链接地址的关键词，未插入链接"));
  }

  void importAndExport() {
    Fixture f;
    common::dialogs::DialogCapture capture;
    const QString text = QStringLiteral("标题行\r\n正文|12qw$|\r\n第三行");
    // Opened under the name as returned, whatever its case.
    const QString in = f.dir.filePath(QStringLiteral("Story.TXT"));
    writeAll(in, gbk(text + QStringLiteral("\r\n")));
    capture.fileNames << in;
    QTest::mouseClick(f.child<QPushButton>("linfromfile"), Qt::LeftButton);
    QCOMPARE(f.page->articleText(), QStringLiteral("标题行\r\n正文第三行"));
    QCOMPARE(f.child<QPlainTextEdit>("larticle_content")->toPlainText(),
             QStringLiteral("标题行\n正文第三行"));
    QVERIFY(f.stop.isSet());

    const QString out = f.dir.filePath(QStringLiteral("Out.Txt"));
    capture.fileNames << out;
    QTest::mouseClick(f.child<QPushButton>("louttofile"), Qt::LeftButton);
    QCOMPARE(readAll(out), gbk(QStringLiteral("标题行\r\n正文第三行\r\n")));
    QVERIFY(capture.messages.isEmpty());

    // Names that write nothing: a cancel says nothing; the initial name kept and any other name
    // without ".txt" say that nothing was exported.
    const QString before = f.page->articleText();
    const QString plain = f.dir.filePath(QStringLiteral("plain"));
    const QString article = f.dir.filePath(QStringLiteral("article"));
    for (const QString& name : {QString(), QStringLiteral("Article"), article, plain}) {
      capture.fileNames << name;
      QTest::mouseClick(f.child<QPushButton>("louttofile"), Qt::LeftButton);
    }
    QVERIFY(!QFile::exists(plain));
    QVERIFY(!QFile::exists(article));
    QCOMPARE(capture.initialNames, QStringList(5, QStringLiteral("article")));
    const QString notExported = QStringLiteral("只能导出为 .txt 文本文件，文章未导出：");
    QCOMPARE(capture.takeMessages(), QStringList({notExported + QStringLiteral("Article"),
                                                  notExported + article, notExported + plain})
                                         .join(QLatin1Char('\n')));

    // A cancelled open says nothing, a name without ".txt" says why; the article stays.
    const QString doc = f.dir.filePath(QStringLiteral("Story.doc"));
    capture.fileNames << QString() << doc;
    writeAll(doc, "other");
    QTest::mouseClick(f.child<QPushButton>("linfromfile"), Qt::LeftButton);
    QTest::mouseClick(f.child<QPushButton>("linfromfile"), Qt::LeftButton);
    QCOMPARE(f.page->articleText(), before);
    QCOMPARE(capture.messages,
             QStringList{QStringLiteral("只能导入 .txt 文本文件，文章未导入：") + doc});
  }

  void importOfUtf8HasNoMojibake_data() {
    QTest::addColumn<QByteArray>("bom");
    QTest::newRow("without mark") << QByteArray();
    QTest::newRow("with mark") << QByteArray("\xEF\xBB\xBF");
  }
  void importOfUtf8HasNoMojibake() {
    QFETCH(QByteArray, bom);
    Fixture f;
    common::dialogs::DialogCapture capture;
    const QString p = f.dir.filePath(QStringLiteral("utf8.txt"));
    writeAll(p, bom + QStringLiteral("伪原创：中文内容\nsecond").toUtf8());
    capture.fileNames << p;
    QTest::mouseClick(f.child<QPushButton>("linfromfile"), Qt::LeftButton);
    QCOMPARE(f.page->articleText(), QStringLiteral("伪原创：中文内容\r\nsecond"));
  }

  void largeArticleThroughThePage() {
    Fixture f;
    common::dialogs::DialogCapture capture;
    QString text;
    while (text.size() < 2600000) text += QStringLiteral("大文章的一行内容 with some words\r\n");
    const QByteArray bytes = gbk(text);  // about 5 MB
    const QString in = f.dir.filePath(QStringLiteral("big.txt")),
                  out = f.dir.filePath(QStringLiteral("big-out.txt"));
    writeAll(in, bytes);
    capture.fileNames << in << out;
    QTest::mouseClick(f.child<QPushButton>("linfromfile"), Qt::LeftButton);
    QTest::mouseClick(f.child<QPushButton>("louttofile"), Qt::LeftButton);
    QCOMPARE(readAll(out), bytes);
    QVERIFY(capture.messages.isEmpty());
  }

  void failuresAreReported() {
    Fixture f;
    common::dialogs::DialogCapture capture;
    f.page->setArticleText(QStringLiteral("unchanged"));
    capture.fileNames << f.dir.filePath(QStringLiteral("missing.txt"));
    QTest::mouseClick(f.child<QPushButton>("linfromfile"), Qt::LeftButton);
    QCOMPARE(capture.messages.size(), 1);
    QVERIFY(capture.messages[0].startsWith(QStringLiteral("文章导入有错误发生，请联系管理员：")));
    QCOMPARE(f.page->articleText(), QStringLiteral("unchanged"));
    QVERIFY(f.stop.isSet());

    f.stop.clear();
    capture.fileNames << f.dir.filePath(QStringLiteral("no/folder/out.txt"));
    QTest::mouseClick(f.child<QPushButton>("louttofile"), Qt::LeftButton);
    QCOMPARE(capture.messages.size(), 2);
    QVERIFY(capture.messages[1].startsWith(QStringLiteral("文章导出有错误发生：")));
    QVERIFY(f.stop.isSet());

    // A full disk: the old export stays byte for byte, and the user is told which file.
    const QString old = f.dir.filePath(QStringLiteral("old.txt"));
    writeAll(old, gbk(QStringLiteral("旧文章\r\n")));
    f.page->setArticleText(QStringLiteral("新文章").repeated(3000));
    capture.fileNames << old;
    {
      testsupport::FullDisk full;
      QTest::mouseClick(f.child<QPushButton>("louttofile"), Qt::LeftButton);
    }
    QCOMPARE(capture.messages.size(), 3);
    QVERIFY(capture.messages[2].startsWith(QStringLiteral("文章导出有错误发生：")));
    QVERIFY2(capture.messages[2].contains(old), qPrintable(capture.messages[2]));
    QCOMPARE(readAll(old), gbk(QStringLiteral("旧文章\r\n")));
  }

  void previewShowsTheArticleAndRunsNoScript() {
    Fixture f;
    const QString img = server_.baseUrl(QStringLiteral("pages.localhost")) + QStringLiteral("/img");
    f.page->fillArticleKinds();
    f.child<QComboBox>("larticle_kind")->setCurrentIndex(1);
    f.child<QLineEdit>("larticle_title")->setText(QStringLiteral("预览标题"));
    f.page->setArticleText(
        QStringLiteral("第一段 <a href=\"http://a.cn\" title=\"k\">k</a>\r\n第二段"
                       "<script>document.body.setAttribute('data-ran', '1');</script>"
                       "<img src=\"x\" onerror=\"document.body.setAttribute('data-ran', '2')\">"
                       "<img src=\"%1\">")
            .arg(img));
    QTest::mouseClick(f.child<QPushButton>("lpreview"), Qt::LeftButton);
    QVERIFY(f.child<QGroupBox>("lgroupview")->isVisibleTo(&f.host));

    browser::Browser& view = f.page->preview();
    const QString html = view.html();
    QVERIFY(html.contains(QStringLiteral("<font color=\"green\">预览标题</font>")));
    QVERIFY(html.contains(QStringLiteral("所在类别：SEO")));
    QVERIFY(html.contains(
        QStringLiteral("第一段 <a href=\"http://a.cn\" title=\"k\">k</a><br>第二段")));
    common::wait::forMs(500);
    const auto ran = view.evaluate(QStringLiteral("document.body.getAttribute('data-ran') || ''"));
    QVERIFY(ran);
    QCOMPARE(ran->toString(), QString());
    QCOMPARE(server_.requestCount(QStringLiteral("/img")), 0);

    QTest::mouseClick(f.child<QPushButton>("lcloseview"), Qt::LeftButton);
    QVERIFY(!f.child<QGroupBox>("lgroupview")->isVisibleTo(&f.host));
    // The closed preview holds no page (no renderer); the next one is written anew, as safely.
    QVERIFY(!view.hasPage());
    f.child<QLineEdit>("larticle_title")->setText(QStringLiteral("第二次预览"));
    QTest::mouseClick(f.child<QPushButton>("lpreview"), Qt::LeftButton);
    QVERIFY(view.html().contains(QStringLiteral("第二次预览")));
    QTRY_VERIFY(f.child<QWebEngineView>("lview")->isVisible());
    common::wait::forMs(500);
    const auto again =
        view.evaluate(QStringLiteral("document.body.getAttribute('data-ran') || ''"));
    QVERIFY(again);
    QCOMPARE(again->toString(), QString());
  }

  void rewriteRoundTrip_data() {
    QTest::addColumn<QString>("article");
    QTest::addColumn<QStringList>("keywords");  // entries of the keyword link list
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Chinese") << QStringLiteral("我们的网站非常好。\r\n文章很有用。")
                             << QStringList{} << QStringLiteral("简体中文")
                             << QStringLiteral("咱们之站点十分好。\r\n文稿挺有用。");
    QTest::newRow("English, Chinese only after character 10")
        << QStringLiteral("This is a very good article 中文") << QStringList{}
        << QStringLiteral("英文") << QStringLiteral("This is a quite fine piece 中文");
    const QString link = QStringLiteral("<a href=\"http://a.cn\" title=\"网站优化\">网站优化</a>");
    QTest::newRow("an inserted link and a listed keyword stay as they are")
        << QStringLiteral("我们的网站非常好，") + link + QStringLiteral("，文章讲网站建设。")
        << QStringList{QStringLiteral("网站建设")} << QStringLiteral("简体中文")
        << QStringLiteral("咱们之站点十分好，") + link + QStringLiteral("，文稿讲网站建设。");
  }
  void rewriteRoundTrip() {
    QFETCH(QString, article);
    QFETCH(QStringList, keywords);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    Fixture f;
    common::dialogs::DialogCapture capture;
    for (const QString& keyword : keywords) f.addEntry(keyword, QStringLiteral("http://k.cn"));
    openTranslator(f, QStringLiteral("/"));
    f.page->setArticleText(article);
    QTest::mouseClick(f.child<QPushButton>("lreset"), Qt::LeftButton);
    QCOMPARE(f.page->articleText(), expected);
    QVERIFY(f.stop.isSet());
    QCOMPARE(f.status.shown, QStringList{QStringLiteral("正在进行伪原创，请稍候...")});
    QVERIFY(!f.status.visible);

    const QStringList history = translatorHistory(f);
    QCOMPARE(history.size(), 2);
    const QString intermediate = history[0].section(QLatin1Char('>'), 1);
    QVERIFY2(articles::intermediateLanguages().contains(intermediate), qPrintable(history[0]));
    QCOMPARE(history, (QStringList{source + QLatin1Char('>') + intermediate,
                                   intermediate + QLatin1Char('>') + source}));
    QCOMPARE(capture.messages,
             QStringList{QStringLiteral("伪原创加工完成（中转语言：%1）").arg(intermediate)});
  }

  void neverAnsweringTranslatorEndsOnStop() {
    Fixture f;
    common::dialogs::DialogCapture capture;
    openTranslator(f, QStringLiteral("/never"));
    f.page->setArticleText(QStringLiteral("我们的文章"));
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(1500, [&f] { f.stop.set(); });  // the stop button
    QTest::mouseClick(f.child<QPushButton>("lreset"), Qt::LeftButton);
    QVERIFY(clock.elapsed() >= 1400);
    QVERIFY(clock.elapsed() < 15000);
    QCOMPARE(f.page->articleText(), QStringLiteral("我们的文章"));
    QVERIFY(!f.status.visible);
    QCOMPARE(translatorHistory(f).size(), 1);  // the second pass was not started
    QCOMPARE(capture.messages, QStringList{QStringLiteral("伪原创加工已停止，文章未改变")});
  }

  void answerBoundEndsTheWait() {
    Fixture f;
    common::dialogs::DialogCapture capture;
    openTranslator(f, QStringLiteral("/never"));
    f.page->setAnswerBound(800);
    f.page->setArticleText(QStringLiteral("text"));
    QTest::mouseClick(f.child<QPushButton>("lreset"), Qt::LeftButton);
    QCOMPARE(f.page->articleText(), QStringLiteral("text"));
    QVERIFY(f.stop.isSet());
    QCOMPARE(
        capture.messages,
        QStringList{QStringLiteral("翻译页面没有在限定时间内回答，伪原创加工未完成，文章未改变")});
  }

  void missingTranslatorPageWaitsForStop() {
    Fixture f;  // lwebtran never navigated
    common::dialogs::DialogCapture capture;
    f.page->setArticleText(QStringLiteral("text"));
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(800, [&f] { f.stop.set(); });
    QTest::mouseClick(f.child<QPushButton>("lreset"), Qt::LeftButton);
    // Only the stop ended it (a timer may fire a little early, never much).
    QVERIFY2(clock.elapsed() >= 700, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(f.page->articleText(), QStringLiteral("text"));
  }

  void delayControlWaitsTicks() {
    UserDeplay d;
    d.setTickInterval(50);
    QElapsedTimer clock;
    clock.start();
    qint16 n = 2;
    QCOMPARE(d.deplay(n), qint16(0));
    QVERIFY2(clock.elapsed() >= 100 && clock.elapsed() < 1000,
             qPrintable(QString::number(clock.elapsed())));
  }
};

QTEST_MAIN(ArticlePageTest)
#include "tst_articlepage.moc"
