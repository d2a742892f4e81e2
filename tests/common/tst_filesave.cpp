/*
 * Checks common::filesave's saveWholeFile and appendToFile, on a normal disk and under
 * testsupport::FullDisk, which makes writes fail while it is alive. A save must put all new bytes
 * in place, or else leave the old file, or its absence, unchanged. On failure, the error must name
 * the path, and no extra file may stay in the folder. readAll and writeAll set up and read back
 * files, and readAll returns "<missing>" for a file that cannot be opened.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "common/FileSave.h"
#include "tests/support/FullDisk.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  // The "<missing>" marker lets one QByteArray comparison cover both an absent file and its
  // contents.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // QVERIFY and QCOMPARE return only from this helper on failure; the failure is still recorded
  // for the calling test.
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), bytes.size());
}

}  // namespace

// Whole-file saves and appends, on a disk that takes the bytes and on one that refuses them.
class FileSaveTest : public QObject {
  Q_OBJECT
 private slots:
  // The fixture really refuses writes: a plain buffered write fails at its flush.
  void fullDiskRefusesWrites() {
    QTemporaryDir dir;
    testsupport::FullDisk full;
    QVERIFY(full.isValid());
    QFile f(dir.filePath(QStringLiteral("probe")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // QFile buffers these 100 bytes, so write() succeeds and the refusal shows only at flush().
    f.write(QByteArray(100, 'x'));
    QVERIFY(!f.flush());
  }

  void saves_data() {
    QTest::addColumn<QString>("kind");    // "save" or "append"
    QTest::addColumn<QByteArray>("old");  // "<missing>": no file before
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QByteArray>("expected");  // the bytes on disk afterwards
    const QByteArray old = "a|1\r\nb|2\r\n";
    // 2000 copies of five bytes give 10000 bytes of new content.
    const QByteArray fresh = QByteArray("c|3\r\n").repeated(2000);  // more than any buffer
    QTest::newRow("save replaces") << "save" << old << false << fresh;
    QTest::newRow("save creates") << "save" << QByteArray("<missing>") << false << fresh;
    QTest::newRow("save on a full disk keeps the old file") << "save" << old << true << old;
    QTest::newRow("save on a full disk creates nothing")
        << "save" << QByteArray("<missing>") << true << QByteArray("<missing>");
    QTest::newRow("append adds") << "append" << old << false << old + fresh;
    QTest::newRow("append on a full disk keeps the old file") << "append" << old << true << old;
    QTest::newRow("append on a full disk creates nothing")
        << "append" << QByteArray("<missing>") << true << QByteArray("<missing>");
  }
  void saves() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, old);
    QFETCH(bool, fullDisk);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.txt"));
    if (old != "<missing>") writeAll(path, old);
    // This must equal fresh in saves_data, since the expected rows were built from that value.
    const QByteArray fresh = QByteArray("c|3\r\n").repeated(2000);
    QString error;
    bool saved = false;
    {
      // The optional holds a FullDisk only in full-disk rows, and the closing brace destroys it
      // before the files are read back.
      std::optional<testsupport::FullDisk> full;
      if (fullDisk) full.emplace();
      saved = kind == QLatin1String("save") ? common::filesave::saveWholeFile(path, fresh, &error)
                                            : common::filesave::appendToFile(path, fresh, &error);
    }
    // A successful call must leave error empty, and a failed one must fill it.
    QCOMPARE(saved, !fullDisk);
    QCOMPARE(error.isEmpty(), !fullDisk);
    if (fullDisk) QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(readAll(path), expected);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
             expected == "<missing>" ? 0 : 1);
  }

  // A disk that takes only part of the bytes: the message names the system's cause, never
  // "Unknown error", and the old file stays.
  void partlyFittingWriteNamesTheCause_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("save") << "save";
    QTest::newRow("append") << "append";
  }
  void partlyFittingWriteNamesTheCause() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.txt"));
    const QByteArray old = "a|1\r\n";
    writeAll(path, old);
    // 4000 copies of five bytes make 20000 bytes, well past the 8192 the disk accepts, so the
    // write stops partway.
    const QByteArray fresh = QByteArray("c|3\r\n").repeated(4000);
    QString error;
    bool saved = true;
    {
      testsupport::FullDisk full(8192);  // room for the first 8 KiB only
      QVERIFY(full.isValid());
      saved = kind == QLatin1String("save") ? common::filesave::saveWholeFile(path, fresh, &error)
                                            : common::filesave::appendToFile(path, fresh, &error);
    }
    QVERIFY(!saved);
    // The cause is checked through strerror(EFBIG) rather than a fixed string, so the test matches
    // the system's own wording.
    QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(error));
    QVERIFY2(!error.contains(QLatin1String("Unknown error")), qPrintable(error));
    QCOMPARE(readAll(path), old);
  }

  void saveIntoAMissingFolderFails() {
    QTemporaryDir dir;
    QString error;
    // The folder chain no/such is not created, so the save fails and its message names a.txt.
    QVERIFY(!common::filesave::saveWholeFile(dir.filePath(QStringLiteral("no/such/a.txt")), "x",
                                             &error));
    QVERIFY(error.contains(QStringLiteral("a.txt")));
  }

  void permissionsOfTheNewFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.dat"));
    writeAll(path, "old");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther | QFileDevice::ReadGroup);
    // The permission argument sets the new file's mode. The old file's group and other read bits
    // are not carried over, so the mode is 0600.
    QVERIFY(common::filesave::saveWholeFile(path, "new", nullptr,
                                            QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The 0777 mask keeps only the permission bits of st_mode and drops the file type bits.
    QCOMPARE(st.st_mode & 0777, 0600u);
    QCOMPARE(readAll(path), QByteArray("new"));
  }
};

QTEST_GUILESS_MAIN(FileSaveTest)
#include "tst_filesave.moc"
