// The rank-history store on real SQLite files: records read back, the upgrade of an older file,
// the files it refuses with one message, a second copy, and a writer killed mid-run.
#include <sys/resource.h>

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include "bench/support/NoisyText.h"
#include "common/ClientSettings.h"
#include "history/HistoryStore.h"

using namespace history;

namespace {

RankRecord sample(qint64 id, Outcome outcome, int page, const QDateTime& time) {
  // Only the fields the tests compare are set. The keyword holds quotes and a comma, and the
  // target holds ? and =, so these characters must survive the round trip.
  RankRecord r;
  r.time = time;
  r.account = QStringLiteral("A1001");
  r.keywordId = id;
  r.keyword = QStringLiteral("优化 \"关键词\", 测试");
  r.target = QStringLiteral("www.example.localhost/a?b=1");
  r.engine = QStringLiteral("百度");
  r.outcome = outcome;
  r.page = page;
  return r;
}

// Writes records one per transaction and prints how many are committed; the test kills it.
int runWriter(const QString& path) {
  HistoryStore store(path);
  // The exit codes 2 (not opened) and 3 (store closed after a failed write) keep the writer's
  // failures apart from each other. The test itself only reads stdout.
  if (!store.open()) return 2;
  QTextStream out(stdout);
  // The loop has no exit; only the test's kill ends it.
  for (int i = 1;; ++i) {
    // Pages cycle through 1 to 100 so the records are not all identical.
    store.record(sample(7, Outcome::Found, i % 100 + 1, QDateTime::currentDateTimeUtc()));
    if (!store.isOpen()) return 3;
    // A number is printed only after record returned with the store still open. Qt::endl flushes,
    // so the parent sees each number as soon as it is printed.
    out << i << Qt::endl;
  }
}

}  // namespace

class TestHistoryStore : public QObject {
  Q_OBJECT
 private slots:
  void recordsReadBackInTimeOrder();
  void uploadRecordedWithoutIdBelongsToTheKeyword();
  void olderFileIsUpgraded();
  void refusedFiles_data();
  void refusedFiles();
  void secondCopyFindsItLocked();
  void failedWriteClosesTheStoreOnce();
  void killedWriterLeavesFileWhole();
  void evidenceKept_data();
  void evidenceKept();
  void oldestEvidenceGoesBeyondTheCap();
  void failedEvidenceWriteKeepsTheRecord();
  void competitorsAndTheirRanks();
};

namespace {

// Sets evidence_cap_mib for the running client; the default again when it leaves scope.
struct EvidenceCap {
  // Builds settings with only this key set and makes them current, so it overrides nothing else.
  explicit EvidenceCap(int mib) {
    ClientSettings s;
    s.set(QStringLiteral("evidence_cap_mib"), QString::number(mib));
    ClientSettings::setCurrent(s);
  }
  // Puts back a default ClientSettings, not whatever was current before this object was made.
  ~EvidenceCap() { ClientSettings::setCurrent(ClientSettings()); }
};

EvidencePage pageOf(const QString& html, qint64 chars = -1) {
  EvidencePage page;
  page.address = QStringLiteral("http://www.baidu.localhost:1/s?wd=k&pn=20&usm=2");
  page.time = QDateTime(QDate(2026, 12, 2), QTime(9, 0), Qt::UTC);
  page.html = html;
  // When the length is left at -1 it equals the html's length, meaning the whole page was read. A
  // larger pageChars marks a page the browser gave only the start of.
  page.pageChars = chars < 0 ? html.size() : chars;
  return page;
}

}  // namespace

void TestHistoryStore::recordsReadBackInTimeOrder() {
  QTemporaryDir dir;
  const QString path = dir.filePath(HistoryStore::defaultFileName());
  const QDateTime t0(QDate(2026, 12, 1), QTime(8, 30), Qt::UTC);
  {
    HistoryStore store(path);
    QVERIFY2(store.open(), qPrintable(store.errorMessage()));
    // Records are written out of time order (day 2, day 0, day 1) so that reading them back shows
    // the store sorts by time.
    store.record(sample(5, Outcome::NotFound, 0, t0.addDays(2)));
    store.record(sample(5, Outcome::Found, 3, t0));
    store.record(sample(5, Outcome::Unchecked, 0, t0.addDays(1)));
    store.record(sample(6, Outcome::Found, 1, t0));  // another keyword
    RankRecord other = sample(5, Outcome::Found, 2, t0);
    other.account = QStringLiteral("B2002");  // another account's keyword 5
    store.record(other);
  }
  HistoryStore store(path);  // reopened: what was committed is there
  QVERIFY(store.open());
  // With no keyword and no target given, matching is by account and id alone. Keyword 6 and
  // account B2002 drop out, leaving the three records of keyword 5.
  const auto records = store.recordsFor(QStringLiteral("A1001"), 5, QString(), QString());
  QCOMPARE(records.size(), 3);
  QCOMPARE(records[0].time, t0);
  QCOMPARE(records[0].outcome, Outcome::Found);
  QCOMPARE(records[0].page, 3);
  QCOMPARE(records[0].keyword, QStringLiteral("优化 \"关键词\", 测试"));
  QCOMPARE(records[0].engine, QStringLiteral("百度"));
  QCOMPARE(records[1].outcome, Outcome::Unchecked);
  // An Unchecked record comes back as a record but is not a rank.
  QVERIFY(!records[1].isRank());
  QCOMPARE(records[2].outcome, Outcome::NotFound);
  QCOMPARE(records[2].time, t0.addDays(2));
}

void TestHistoryStore::uploadRecordedWithoutIdBelongsToTheKeyword() {
  QTemporaryDir dir;
  HistoryStore store(dir.filePath(HistoryStore::defaultFileName()));
  QVERIFY(store.open());
  const QDateTime t0(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
  // An upload's keyword id is 0. Only its keyword and target tie it to keyword 9.
  RankRecord upload = sample(0, Outcome::Found, 4, t0);
  upload.source = Source::Upload;
  store.record(upload);
  store.record(sample(9, Outcome::Found, 2, t0.addDays(1)));
  // Passing the words lets the id-0 upload join keyword 9's records. It comes first because it is
  // a day earlier.
  const auto records = store.recordsFor(QStringLiteral("A1001"), 9, upload.keyword, upload.target);
  QCOMPARE(records.size(), 2);
  QCOMPARE(records[0].source, Source::Upload);
  QCOMPARE(records[0].page, 4);
  QCOMPARE(records[1].page, 2);
  // The same words under another target are another keyword.
  QCOMPARE(store.recordsFor(QStringLiteral("A1001"), 9, upload.keyword, QStringLiteral("x")).size(),
           1);
}

void TestHistoryStore::olderFileIsUpgraded() {
  QTemporaryDir dir;
  const QString path = dir.filePath(HistoryStore::defaultFileName());
  {
    // The first released layout: no source column, no indexes.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral(
        "CREATE TABLE rank_record (id INTEGER PRIMARY KEY, time TEXT NOT NULL, "
        "account TEXT NOT NULL, keyword_id INTEGER NOT NULL, keyword TEXT NOT NULL, "
        "target TEXT NOT NULL, engine TEXT NOT NULL, outcome TEXT NOT NULL, page INTEGER)")));
    QVERIFY(q.exec(QStringLiteral(
        "INSERT INTO rank_record (time, account, keyword_id, keyword, target, engine, outcome, "
        "page) VALUES ('2026-10-01T08:00:00.000Z', 'A1001', 3, 'k', 't', '搜狗', 'found', 6)")));
    // user_version 1 is what HistoryStore reads on open to recognise this older layout.
    QVERIFY(q.exec(QStringLiteral("PRAGMA user_version=1")));
    db.close();
  }
  // Qt needs every QSqlDatabase handle for a connection gone before removeDatabase. The block's
  // closing brace took care of that here.
  QSqlDatabase::removeDatabase(QStringLiteral("v1"));

  HistoryStore store(path);
  // Opening performs the upgrade in place. A failure would show the store's own message.
  QVERIFY2(store.open(), qPrintable(store.errorMessage()));
  auto records = store.recordsFor(QStringLiteral("A1001"), 3, QString(), QString());
  QCOMPARE(records.size(), 1);
  QCOMPARE(records[0].page, 6);
  // Rows from before the source column read back as Source::RankUpdate.
  QCOMPARE(records[0].source, Source::RankUpdate);
  // The stored text time is read back as a UTC QDateTime equal to the original.
  QCOMPARE(records[0].time, QDateTime(QDate(2026, 10, 1), QTime(8, 0), Qt::UTC));
  // The tables of kept pages and competitors are made in a file from before them.
  store.recordWithEvidence(sample(3, Outcome::Found, 5, QDateTime::currentDateTimeUtc()),
                           pageOf(QStringLiteral("<p>page</p>")));
  records = store.recordsFor(QStringLiteral("A1001"), 3, QString(), QString());
  QCOMPARE(records.size(), 2);
  // The upgraded row has no kept page. The new record at index 1 is the one with evidence.
  QVERIFY(!records[0].hasEvidence);
  QCOMPARE(store.evidenceFor(records[1].id)->html, QStringLiteral("<p>page</p>"));
  // The places on the page and overall get columns of their own in the older file; a record
  // from before them has neither, and a place overall that was not known stays unknown.
  RankRecord placed = sample(3, Outcome::Found, 2, QDateTime::currentDateTimeUtc().addSecs(5));
  placed.place = 3;
  store.record(placed);
  // The same object is recorded again with an overall place and a mobile device, which makes a
  // second row and does not change the first.
  placed.overall = 13;
  placed.time = placed.time.addSecs(5);
  placed.device = Device::Mobile;
  store.record(placed);
  records = store.recordsFor(QStringLiteral("A1001"), 3, QString(), QString());
  QCOMPARE(records.size(), 4);
  // 0 reads back as unknown for both places.
  QCOMPARE(QList<int>({records[0].place, records[0].overall}), QList<int>({0, 0}));
  // The first placed record had no overall place, and it stays 0 after the second one is written.
  QCOMPARE(QList<int>({records[2].place, records[2].overall}), QList<int>({3, 0}));
  QCOMPARE(QList<int>({records[3].place, records[3].overall}), QList<int>({3, 13}));
  // So does the device a check was made for: the older records were all the desktop's.
  QCOMPARE(records[0].device, Device::Desktop);
  QCOMPARE(records[2].device, Device::Desktop);
  QCOMPARE(records[3].device, Device::Mobile);
  // Keyword groups and devices live in the file too.
  QString error;
  // Keyword 4 has an empty group and the Desktop device, which counts as neither set, so it keeps
  // no row. Desktop is the device meant by having none.
  QVERIFY2(store.setKeywordTags(QStringLiteral("A1001"),
                                {{3, KeywordTag{QStringLiteral("品牌词"), Device::Mobile}},
                                 {4, KeywordTag{QString(), Device::Desktop}}},
                                &error),
           qPrintable(error));
  const auto tags = store.keywordTags(QStringLiteral("A1001"));
  QCOMPARE(tags.size(), 1);  // a keyword with neither keeps no row
  QCOMPARE(tags.value(3).group, QStringLiteral("品牌词"));
  QCOMPARE(tags.value(3).device, Device::Mobile);
  // Tags are kept per account, so another account sees none.
  QVERIFY(store.keywordTags(QStringLiteral("B2002")).isEmpty());
  // The store is closed before the file is opened directly to read its version.
  store.close();

  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
  db.setDatabaseName(path);
  QVERIFY(db.open());
  QSqlQuery q(db);
  QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
  // After the upgrade the file carries the current schema version.
  QCOMPARE(q.value(0).toInt(), HistoryStore::kSchemaVersion);
  // The query, the connection and the handle are all released before removeDatabase, which Qt
  // needs to drop the connection without the handle still in use.
  q.finish();
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void TestHistoryStore::refusedFiles_data() {
  // kind picks how the file is spoiled, state is the refusal expected from open, and message is
  // its exact text.
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("state");
  QTest::addColumn<QString>("message");
  QTest::newRow("text file")
      << "text" << int(HistoryStore::State::Damaged)
      << "排名历史文件 history.sqlite 已损坏或不是排名历史文件，本次运行不记录排名历史。";
  QTest::newRow("cut-off database")
      << "truncated" << int(HistoryStore::State::Damaged)
      << "排名历史文件 history.sqlite 已损坏或不是排名历史文件，本次运行不记录排名历史。";
  QTest::newRow("another program's database")
      << "foreign" << int(HistoryStore::State::Damaged)
      << "排名历史文件 history.sqlite 已损坏或不是排名历史文件，本次运行不记录排名历史。";
  QTest::newRow("newer schema")
      << "newer" << int(HistoryStore::State::Newer)
      << "排名历史文件 history.sqlite 由较新版本的客户端创建，本次运行不记录排名历史。";
  QTest::newRow("read-only") << "readonly" << int(HistoryStore::State::ReadOnly)
                             << "排名历史文件 history.sqlite 是只读的，本次运行不记录排名历史。";
}

void TestHistoryStore::refusedFiles() {
  QFETCH(QString, kind);
  QFETCH(int, state);
  QFETCH(QString, message);
  QTemporaryDir dir;
  const QString path = dir.filePath(HistoryStore::defaultFileName());
  {
    HistoryStore store(path);
    QVERIFY(store.open());
    // 200 records make the file larger than 8192 bytes, which the truncated case checks before
    // cutting it.
    for (int i = 0; i < 200; ++i)
      store.record(sample(1, Outcome::Found, 1 + i % 9, QDateTime::currentDateTimeUtc()));
  }
  QFile file(path);
  if (kind == QLatin1String("text")) {
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("keyword,page\n百度,3\n");
    file.close();
  } else if (kind == QLatin1String("truncated")) {
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.size() > 8192);
    // The file is cut to half its size plus 100 bytes, so it ends partway through its contents.
    QVERIFY(file.resize(file.size() / 2 + 100));
    file.close();
  } else if (kind == QLatin1String("newer")) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("n"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    // The version is set above any this client writes, which must be refused as Newer rather than
    // as Damaged.
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version=99")));
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("n"));
  } else if (kind == QLatin1String("readonly")) {
    // Only read permission is left for owner and group, so the file cannot be written.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
  } else if (kind == QLatin1String("foreign")) {
    // An SQLite file of another program: user_version 0, tables of its own.
    QVERIFY(file.remove());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("f"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes (id INTEGER, body TEXT)")));
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("INSERT INTO notes VALUES (1, 'mine')")));
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("f"));
  }
  // A snapshot of the bytes before open, to show that the refusal writes nothing to the file.
  const QByteArray before = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();

  HistoryStore store(path);
  QVERIFY(!store.open());
  QCOMPARE(int(store.state()), state);
  QCOMPARE(store.errorMessage(), message);
  // A refused open leaves the store closed, with the state and message still readable.
  QVERIFY(!store.isOpen());
  // Going on without history: recording and reading do nothing and do not fail.
  store.record(sample(1, Outcome::Found, 1, QDateTime::currentDateTimeUtc()));
  // Reading also comes back empty rather than failing, so callers can carry on without a check.
  QVERIFY(store.recordsFor(QStringLiteral("A1001"), 1, QString(), QString()).isEmpty());
  QFile after(path);
  QVERIFY(after.open(QIODevice::ReadOnly));
  QCOMPARE(after.readAll(), before);  // the refused file is left as it was
}

void TestHistoryStore::secondCopyFindsItLocked() {
  QTemporaryDir dir;
  const QString path = dir.filePath(HistoryStore::defaultFileName());
  HistoryStore first(path);
  QVERIFY(first.open());
  HistoryStore second(path);
  // While the first copy is open, a second HistoryStore on the same path is refused with state
  // Locked.
  QVERIFY(!second.open());
  QCOMPARE(second.state(), HistoryStore::State::Locked);
  QCOMPARE(
      second.errorMessage(),
      QStringLiteral("排名历史文件 history.sqlite 正被另一个客户端使用，本次运行不记录排名历史。"));
  // The first copy goes on recording.
  first.record(sample(1, Outcome::Found, 2, QDateTime::currentDateTimeUtc()));
  QVERIFY(first.isOpen());
  first.close();
  // Once the first copy closes, the second can open, and it sees the first copy's record.
  QVERIFY(second.open());
  QCOMPARE(second.recordCount(), 1);
}

void TestHistoryStore::failedWriteClosesTheStoreOnce() {
  QTemporaryDir dir;
  const QString path = dir.filePath(HistoryStore::defaultFileName());
  HistoryStore store(path);
  QVERIFY(store.open());
  QStringList told;
  // Every failure message the store reports is collected, so the test can count them.
  store.setFailureHandler([&](const QString& m) { told << m; });
  // One record is written before the limit is set, so the files already hold data and the limit is
  // measured from their real size.
  store.record(sample(1, Outcome::Found, 2, QDateTime::currentDateTimeUtc()));
  // A file-size limit just above what is on disk: the next large record cannot be written
  // (a full disk, whoever runs the test).
  qint64 largest = 0;
  // Takes the largest file in the directory, which covers the database and any files written
  // beside it.
  for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
    largest = std::max(largest, QFileInfo(dir.filePath(f)).size());
  // SIGXFSZ is ignored so that going over the size limit makes the write fail instead of ending
  // the test process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // The limit is 2048 bytes above the largest file. The 200,000-character keyword cannot fit under
  // it.
  small.rlim_cur = rlim_t(largest + 2048);
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
  RankRecord big = sample(1, Outcome::Found, 3, QDateTime::currentDateTimeUtc());
  big.keyword = QString(200 * 1000, u'k');
  store.record(big);
  // The limit is restored before any assertion, because a failed QVERIFY returns at once and would
  // otherwise leave the limit in place.
  setrlimit(RLIMIT_FSIZE, &saved);
  QVERIFY(!store.isOpen());
  // A record after the failure is dropped quietly. The handler must have been told exactly once.
  store.record(sample(1, Outcome::Found, 4, QDateTime::currentDateTimeUtc()));
  QCOMPARE(told.size(), 1);
  QVERIFY(told[0].startsWith(QStringLiteral("排名历史无法写入，本次运行不再记录排名历史：")));
  HistoryStore reopened(path);
  QVERIFY(reopened.open());
  // Reopened without the limit, the file holds only the first record.
  QCOMPARE(reopened.recordCount(), 1);  // the failed record left nothing half-written
}

void TestHistoryStore::killedWriterLeavesFileWhole() {
  QTemporaryDir dir;
  const QString path = dir.filePath(HistoryStore::defaultFileName());
  // The writer is this same test binary. main sees HISTORY_WRITER_FILE and runs runWriter instead
  // of the tests.
  QProcess writer;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HISTORY_WRITER_FILE"), path);
  writer.setProcessEnvironment(env);
  writer.start(QCoreApplication::applicationFilePath(), {});
  QVERIFY(writer.waitForStarted(30000));
  int committed = 0;
  QByteArray pending;
  QDeadlineTimer deadline(120000);
  // The loop stops at 40 reported commits, after two minutes, or when the writer exits on its own.
  while (committed < 40 && !deadline.hasExpired() && writer.state() == QProcess::Running) {
    writer.waitForReadyRead(1000);
    pending += writer.readAllStandardOutput();
    // Text after the last newline may be a number still being printed, so only complete lines are
    // read.
    const int lastBreak = pending.lastIndexOf('\n');
    if (lastBreak < 0) continue;
    const QList<QByteArray> lines = pending.left(lastBreak).split('\n');
    // The counts rise by one per line, so the last complete line is the highest count reported so
    // far.
    committed = lines.last().trimmed().toInt();
  }
  QVERIFY2(committed >= 40, "the writer did not commit 40 records");
  writer.kill();  // SIGKILL: no clean-up of any kind
  QVERIFY(writer.waitForFinished(30000));

  HistoryStore store(path);
  QVERIFY2(store.open(), qPrintable(store.errorMessage()));
  // The writer may have committed more after the last line was read, so the count must be at least
  // the reported number.
  QVERIFY(store.recordCount() >= committed);
  // After the kill, the file still opens and still takes new records.
  store.record(sample(7, Outcome::NotFound, 0, QDateTime::currentDateTimeUtc()));
  QVERIFY(store.isOpen());
}

// The page a verdict was drawn from, read back as kept: whole, cut to its start within the cap
// per page (a page of 20 MB), or marked cut when the browser gave only its start.
void TestHistoryStore::evidenceKept_data() {
  QTest::addColumn<QString>("html");
  // pageChars is the length the browser reported. -1 lets pageOf use the html's own length.
  QTest::addColumn<qint64>("pageChars");
  QTest::addColumn<int>("kept");
  const QString page = QStringLiteral("<html><body><div class=\"result\">第 3 页 «目标»</div>");
  QTest::newRow("a results page") << page << qint64(-1) << int(EvidencePage::Kept::Whole);
  // The short page repeated to about 20 MB compresses well enough to be kept whole.
  QTest::newRow("20 MB that compress well") << page.repeated(20 * 1024 * 1024 / page.size())
                                            << qint64(-1) << int(EvidencePage::Kept::Whole);
  QTest::newRow("20 MB that hardly compress")
      << bench::noisyText(20 * 1024 * 1024) << qint64(-1) << int(EvidencePage::Kept::Cut);
  QTest::newRow("read short of its length")
      << page << qint64(20 * 1024 * 1024) << int(EvidencePage::Kept::Cut);
}

void TestHistoryStore::evidenceKept() {
  QFETCH(QString, html);
  QFETCH(qint64, pageChars);
  QFETCH(int, kept);
  QTemporaryDir dir;
  HistoryStore store(dir.filePath(HistoryStore::defaultFileName()));
  QVERIFY(store.open());
  const EvidencePage page = pageOf(html, pageChars);
  store.recordWithEvidence(sample(4, Outcome::Found, 3, page.time), page);
  const auto records = store.recordsFor(QStringLiteral("A1001"), 4, QString(), QString());
  QCOMPARE(records.size(), 1);
  QVERIFY(records[0].hasEvidence);
  const auto back = store.evidenceFor(records[0].id);
  QVERIFY(back);
  QCOMPARE(int(back->kept), kept);
  QCOMPARE(back->address, page.address);
  QCOMPARE(back->time, page.time);
  QCOMPARE(back->pageChars, page.pageChars);
  QVERIFY(!back->html.isEmpty());
  // What is kept is always a start of the given html. For a Whole page it is all of it.
  QVERIFY(html.startsWith(back->html));
  if (kept == int(EvidencePage::Kept::Whole)) QCOMPARE(back->html.size(), html.size());
  // After one page, the stored evidence is within the per-page cap.
  QVERIFY(store.evidenceBytes() <= kEvidencePageCap);
}

// Beyond evidence_cap_mib the oldest pages go; every verdict stays.
void TestHistoryStore::oldestEvidenceGoesBeyondTheCap() {
  // The total cap is 1 MiB for this test only; the destructor puts back the default.
  const EvidenceCap cap(1);
  QTemporaryDir dir;
  HistoryStore store(dir.filePath(HistoryStore::defaultFileName()));
  QVERIFY(store.open());
  const QDateTime t0(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
  for (int i = 0; i < 6; ++i) {
    // About 300 KiB compressed each: three fit in 1 MiB.
    store.recordWithEvidence(sample(4, Outcome::Found, 1 + i, t0.addDays(i)),
                             pageOf(QString::number(i) + bench::noisyText(400 * 1024)));
    QVERIFY(store.isOpen());
    // The total stays within the cap after every write, so older pages are dropped as part of each
    // write.
    QVERIFY(store.evidenceBytes() <= 1024 * 1024);
  }
  const auto records = store.recordsFor(QStringLiteral("A1001"), 4, QString(), QString());
  QCOMPARE(records.size(), 6);
  QVector<bool> kept;
  for (const RankRecord& r : records) kept << r.hasEvidence;
  // All six verdicts remain. Only the three newest keep their pages.
  QCOMPARE(kept, (QVector<bool>{false, false, false, true, true, true}));
  QVERIFY(!store.evidenceFor(records[0].id));
  // The page read back for the newest record is the one written last, marked 5.
  QVERIFY(store.evidenceFor(records[5].id)->html.startsWith(u'5'));
}

// A page that cannot be written (here the file refuses it) is left out: the verdict is kept and
// the history goes on.
void TestHistoryStore::failedEvidenceWriteKeepsTheRecord() {
  QTemporaryDir dir;
  HistoryStore store(dir.filePath(HistoryStore::defaultFileName()));
  QVERIFY(store.open());
  QString failure;
  store.setFailureHandler([&](const QString& m) { failure = m; });
  // The trigger makes every insert into evidence_page fail with SQLite's disk-full message. It
  // runs through the store's own connection, so only the evidence table refuses writes.
  QVERIFY(QSqlQuery(QSqlDatabase::database(store.connectionName()))
              .exec(QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON evidence_page "
                                   "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));
  const QDateTime t0(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
  store.recordWithEvidence(sample(4, Outcome::Found, 2, t0), pageOf(QStringLiteral("<p>x</p>")));
  QVERIFY(store.isOpen());
  // A page that could not be written is not reported as a failure of the store.
  QVERIFY(failure.isEmpty());
  // Recording goes on normally after the refused page.
  store.record(sample(4, Outcome::Found, 1, t0.addDays(1)));
  const auto records = store.recordsFor(QStringLiteral("A1001"), 4, QString(), QString());
  QCOMPARE(records.size(), 2);
  QCOMPARE(records[0].page, 2);
  QVERIFY(!records[0].hasEvidence);
}

// A keyword's competitors per account, and their ranks read back with the records.
void TestHistoryStore::competitorsAndTheirRanks() {
  QTemporaryDir dir;
  const QString path = dir.filePath(HistoryStore::defaultFileName());
  const QStringList sites{QStringLiteral("rival-a.example.com"),
                          QStringLiteral("www.rival-b.example.com/shop")};
  {
    HistoryStore store(path);
    QVERIFY(store.open());
    QString error;
    QVERIFY(store.setCompetitors(QStringLiteral("A1001"), 4, sites, &error));
    // Competitor lists are kept per account and keyword, so B2002's list must not show up under
    // A1001.
    QVERIFY(
        store.setCompetitors(QStringLiteral("B2002"), 4, {QStringLiteral("x.example")}, &error));
    RankRecord r = sample(4, Outcome::Found, 3, QDateTime::currentDateTimeUtc());
    // The first site reads back as page 2, place 4, 14th overall. The second has page 0 and 5 in
    // its third field, which reads back as not found within pages 1–5.
    r.competitors = {SiteRank{sites[0], 2, 0, 4, 14}, SiteRank{sites[1], 0, 5, 0, 0}};
    store.record(r);
  }
  HistoryStore store(path);
  QVERIFY(store.open());
  QCOMPARE(store.competitors(QStringLiteral("A1001"), 4), sites);
  // A keyword with no list set gives an empty list.
  QCOMPARE(store.competitors(QStringLiteral("A1001"), 5), QStringList());
  const auto records = store.recordsFor(QStringLiteral("A1001"), 4, QString(), QString());
  QCOMPARE(records.size(), 1);
  QCOMPARE(records[0].competitors.size(), 2);
  QCOMPARE(siteRankText(records[0].competitors[0]), QStringLiteral("第 2 页"));
  QCOMPARE(records[0].competitors[0].place, 4);
  QCOMPARE(records[0].competitors[0].overall, 14);
  QCOMPARE(siteRankText(records[0].competitors[1]), QStringLiteral("第1–5页内未找到"));
  QString error;
  // Setting the list again replaces it, so the site left out is gone.
  QVERIFY(store.setCompetitors(QStringLiteral("A1001"), 4, {sites[1]}, &error));
  QCOMPARE(store.competitors(QStringLiteral("A1001"), 4), QStringList{sites[1]});
}

// This is a hand-written main rather than a test macro, so that the binary can also run as the
// writer child process.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Only killedWriterLeavesFileWhole sets this variable, for its child process.
  const QString writerFile = qEnvironmentVariable("HISTORY_WRITER_FILE");
  if (!writerFile.isEmpty()) return runWriter(writerFile);
  TestHistoryStore test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_history_store.moc"
