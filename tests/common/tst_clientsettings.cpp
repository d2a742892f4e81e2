/*
 * Checks how ClientSettings reads client.ini and how it writes keys back into it. Each case writes
 * bytes into a fresh QTemporaryDir through writeIni. It then either loads the file and compares
 * accessor results, or calls saveKeys and compares the bytes on disk exactly. Data-driven slots
 * take their rows from the matching *_data table through QFETCH and QTEST. rankHistoryNumbers
 * skips the file and sets keys on a default-constructed object, and the failed-save case keeps
 * testsupport::FullDisk alive only while the first save runs.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "common/ClientSettings.h"
#include "tests/support/FullDisk.h"

// client.ini as users and the demo write it: every value is the rest of its line.
class ClientSettingsTest : public QObject {
  Q_OBJECT

  // client.ini in the folder with these bytes; its path.
  static QString writeIni(const QTemporaryDir& dir, const QByteArray& bytes) {
    // The file is flushed and closed when f leaves scope, so the bytes are on disk before the
    // caller loads the returned path.
    const QString path = dir.filePath(QStringLiteral("client.ini"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
  }

 private slots:
  // Each row holds the raw file bytes, the key to look up, and the exact string load() must hand
  // back for it.
  void values_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const QString title = QStringLiteral("program_title");
    QTest::newRow("comma") << QByteArray("[client]\nprogram_title=SEO, 助手\n") << title
                           << QStringLiteral("SEO, 助手");
    QTest::newRow("semicolon") << QByteArray("[client]\nprogram_title=a;b\n") << title << "a;b";
    QTest::newRow("backslashes") << QByteArray("[client]\nprogram_title=C:\\seo\\x\n") << title
                                 << "C:\\seo\\x";
    // Only the first '=' ends the key, and a '#' after it starts no comment, so the value is all
    // of kaw#@q=1.
    QTest::newRow("'=' and '#' inside the value")
        << QByteArray("[client]\nbootstrap_pass=kaw#@q=1\n") << "bootstrap_pass"
        << "kaw#@q=1";
    // Blanks and the trailing CR are trimmed on both sides of key and value, but the inner space
    // between SEO and 助手 stays.
    QTest::newRow("blanks around key and value, CR LF")
        << QByteArray("[client]\r\n  program_title =  SEO 助手 \r\n") << title << "SEO 助手";
    QTest::newRow("quotes are part of the value")
        << QByteArray("[client]\nprogram_title=\"x\"\n") << title << "\"x\"";
    QTest::newRow("empty value") << QByteArray("[client]\nprogram_title=\n") << title << "";
    // The byte-order mark is skipped before the header, and [Client] still matches [client], so
    // section names compare without case.
    QTest::newRow("byte-order mark, section in capitals")
        << QByteArray("\xEF\xBB\xBF[Client]\nprogram_title=t\n") << title << "t";
    // Only lines between the [client] header and the next header count, so the keys before any
    // header, in [other] and in [more] are ignored. Lines starting with ';' or '#' are comments,
    // which leaves mine.
    QTest::newRow("other sections and comments do not count")
        << QByteArray(
               "program_title=before\n[other]\nprogram_title=o\n[client]\n; x=1\n"
               "#program_title=c\nprogram_title=mine\n[more]\nprogram_title=after\n")
        << title << "mine";
    // An absent key gives its default, while the empty-value row above shows that a present but
    // empty key gives an empty string.
    QTest::newRow("missing key: default")
        << QByteArray("[client]\ncode_page=GBK\n") << title << QStringLiteral("SEO优化助手");
    // The file exists but holds no bytes, and that too falls back to defaults.
    QTest::newRow("empty file: default") << QByteArray() << "code_page"
                                         << "GBK";
  }
  void values() {
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = writeIni(dir, file);
    // Each row gets its own QTemporaryDir, so no row sees another row's file.
    QCOMPARE(ClientSettings::load(path).value(key), value);
  }

  // The keys of the rank tracking: defaults, and what a hand-written value that is no number or
  // no time comes to.
  void trackingKeys_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("retryMinutes");
    QTest::addColumn<int>("retryPerDay");
    QTest::addColumn<int>("paceMin");
    QTest::addColumn<int>("paceMax");
    QTest::addColumn<int>("baiduMin");
    QTest::addColumn<int>("baiduMax");
    // clang-format off
    QTest::newRow("defaults")          << QByteArray("[client]\n")                                                     << false << "09:00" << 60 << 3 << 0   << 0 << 0 << 0;
    // 7:05 without a leading zero is accepted and printed as 07:05 by the HH:mm format. With no
    // engine keys, the baidu pauses equal the general 500 and 2000.
    QTest::newRow("set")               << QByteArray("[client]\nschedule_enabled=1\nschedule_time=7:05\nretry_minutes=30\nretry_per_day=5\npace_min_ms=500\npace_max_ms=2000\n") << true << "07:05" << 30 << 5 << 500 << 2000 << 500 << 2000;
    // An hour past 23, a non-numeric retry and a negative pause each come back as the values of
    // the defaults row.
    QTest::newRow("not a time, not numbers") << QByteArray("[client]\nschedule_time=25:99\nretry_minutes=x\npace_min_ms=-3\n") << false << "09:00" << 60 << 3 << 0 << 0 << 0 << 0;
    // A max of 100 below the min of 800 is raised to 800 rather than swapped, which gives a fixed
    // 800 ms pause.
    QTest::newRow("fixed pause, max below min") << QByteArray("[client]\npace_min_ms=800\npace_max_ms=100\n") << false << "09:00" << 60 << 3 << 800 << 800 << 800 << 800;
    // One engine's own pause; the others keep the general one.
    QTest::newRow("an engine's own pause") << QByteArray("[client]\npace_min_ms=300\npace_max_ms=300\npace_min_ms_baidu=900\npace_max_ms_baidu=x\n") << false << "09:00" << 60 << 3 << 300 << 300 << 900 << 900;
    // 150000 is above ClientSettings::kMaxPaceMs, so the baidu max is cut to that bound, while the
    // baidu min stays the general 100.
    QTest::newRow("an engine's own pause, max alone") << QByteArray("[client]\npace_min_ms=100\npace_max_ms=200\npace_max_ms_baidu=150000\n") << false << "09:00" << 60 << 3 << 100 << 200 << 100 << ClientSettings::kMaxPaceMs;
    // clang-format on
  }
  // No row has keys for sogou, so its pauses must equal the accessors called without an engine
  // name.
  void trackingKeys() {
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString path = writeIni(dir, file);
    const ClientSettings s = ClientSettings::load(path);
    QTEST(s.scheduleEnabled(), "enabled");
    QTEST(s.scheduleTime().toString(QStringLiteral("HH:mm")), "time");
    QTEST(s.retryMinutes(), "retryMinutes");
    QTEST(s.retryPerDay(), "retryPerDay");
    QTEST(s.paceMinMs(), "paceMin");
    QTEST(s.paceMaxMs(), "paceMax");
    QTEST(s.paceMinMs(QStringLiteral("baidu")), "baiduMin");
    QTEST(s.paceMaxMs(QStringLiteral("baidu")), "baiduMax");
    QCOMPARE(s.paceMinMs(QStringLiteral("sogou")), s.paceMinMs());
    QCOMPARE(s.paceMaxMs(QStringLiteral("sogou")), s.paceMaxMs());
  }

  // A save changes the keys' lines and nothing else: comments, other sections, unknown keys,
  // the line breaks and a byte-order mark stay; a missing key joins the end of [client].
  void saveKeepsTheRest_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The blanks around '=' are dropped on the rewritten line. retry_minutes is missing from
    // [client], so it goes after baidu_url and before [other], and the retry_minutes=5 inside
    // [other] stays.
    QTest::newRow("replaces in place, keeps comments and other sections")
        << QByteArray(
               "; the demo\n[client]\n# time\nschedule_time = 08:00\nbaidu_url=http://b\n"
               "[other]\nretry_minutes=5\n")
        << QByteArray(
               "; the demo\n[client]\n# time\nschedule_time=10:30\nbaidu_url=http://b\n"
               "retry_minutes=15\n[other]\nretry_minutes=5\n");
    QTest::newRow("only the first of a repeated key, as load() reads it")
        << QByteArray("[client]\nschedule_time=1:00\nschedule_time=2:00\n")
        << QByteArray("[client]\nschedule_time=10:30\nschedule_time=2:00\nretry_minutes=15\n");
    // The new lines use the file's CR LF. A break is added after GBK before the new keys, and the
    // last added line again ends without a break.
    QTest::newRow("CR LF, byte-order mark, no break at the end")
        << QByteArray("\xEF\xBB\xBF[Client]\r\ncode_page=GBK")
        << QByteArray(
               "\xEF\xBB\xBF[Client]\r\ncode_page=GBK\r\nschedule_time=10:30\r\n"
               "retry_minutes=15");
    // Without a [client] header, one is appended after the existing sections, followed by the
    // keys.
    QTest::newRow("no [client] section yet")
        << QByteArray("[other]\nx=1\n")
        << QByteArray("[other]\nx=1\n[client]\nschedule_time=10:30\nretry_minutes=15\n");
    QTest::newRow("no file yet") << QByteArray()
                                 << QByteArray("[client]\nschedule_time=10:30\nretry_minutes=15\n");
  }
  void saveKeepsTheRest() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    // An empty before means no file at all, so only the path is built and saveKeys must create the
    // file.
    const QString path =
        before.isEmpty() ? dir.filePath(QStringLiteral("client.ini")) : writeIni(dir, before);
    QString error;
    QVERIFY2(ClientSettings::saveKeys(path,
                                      {{QStringLiteral("schedule_time"), QStringLiteral("10:30")},
                                       {QStringLiteral("retry_minutes"), QStringLiteral("15")}},
                                      &error),
             qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), after);
    // load() reading back 10:30 shows that the rewritten line is the one the reader picks up.
    QCOMPARE(ClientSettings::load(path).scheduleTime(), QTime(10, 30));
  }

  // A save that cannot write its bytes (a full disk) leaves the file as it was and says why;
  // a value with a line break is refused before anything is written.
  void failedSaveKeepsTheFile() {
    QTemporaryDir dir;
    const QByteArray before("[client]\n; mine\nschedule_time=08:00\n");
    const QString path = writeIni(dir, before);
    QString error;
    {
      // FullDisk refuses writes only while it is alive, so the inner braces end it before the
      // second save.
      testsupport::FullDisk full;
      QVERIFY(full.isValid());
      QVERIFY(!ClientSettings::saveKeys(
          path, {{QStringLiteral("schedule_time"), QStringLiteral("10:30")}}, &error));
    }
    // The error message names the path of the file that could not be saved.
    QVERIFY(error.contains(path));
    // This value would add a second schedule_time line if written. It is refused even though the
    // disk accepts writes again here.
    QVERIFY(!ClientSettings::saveKeys(
        path, {{QStringLiteral("program_title"), QStringLiteral("a\nschedule_time=1:00")}},
        &error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // No other file remains in the folder after either failed save.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("client.ini")});
  }

  // A path with no file behind it loads without error, giving GBK as code page and certificate
  // checks on.
  void missingFileGivesDefaults() {
    QTemporaryDir dir;
    const ClientSettings s = ClientSettings::load(dir.filePath(QStringLiteral("client.ini")));
    QCOMPARE(s.codePage(), QStringLiteral("GBK"));
    QVERIFY(s.checkCertificates());
  }

  // The rank history's numbers: a value that is no number falls back to the default, one out of
  // range to the nearest bound.
  void rankHistoryNumbers_data() {
    QTest::addColumn<QString>("cap");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<int>("capMib");
    QTest::addColumn<int>("competitorPages");
    // A null QString means the key is never set, so the defaults 150 and 5 show.
    QTest::newRow("defaults") << QString() << QString() << 150 << 5;
    QTest::newRow("set") << "64"
                         << "3" << 64 << 3;
    // Zero is kept for the cap, but competitor_pages has a floor of 1.
    QTest::newRow("zero keeps no pages") << "0"
                                         << "0" << 0 << 1;
    // 3 Seiten starts with a digit yet is not a whole number, so it gives the default 5 rather
    // than 3.
    QTest::newRow("not numbers") << "viel"
                                 << "3 Seiten" << 150 << 5;
    // -5 rises to 0 and 500 falls to 100, the nearest bounds of each range.
    QTest::newRow("out of range") << "-5"
                                  << "500" << 0 << 100;
  }
  void rankHistoryNumbers() {
    QFETCH(QString, cap);
    QFETCH(QString, pages);
    QFETCH(int, capMib);
    QFETCH(int, competitorPages);
    // set() changes only this object in memory; no file is read or written.
    ClientSettings s;
    if (!cap.isNull()) s.set(QStringLiteral("evidence_cap_mib"), cap);
    if (!pages.isNull()) s.set(QStringLiteral("competitor_pages"), pages);
    QCOMPARE(s.evidenceCapMib(), capMib);
    QCOMPARE(s.competitorPages(), competitorPages);
  }
};

QTEST_GUILESS_MAIN(ClientSettingsTest)
#include "tst_clientsettings.moc"
