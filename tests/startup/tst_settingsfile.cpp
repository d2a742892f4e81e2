#include <sys/stat.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "common/NumberTextCode.h"
#include "startup/SecretStore.h"
#include "startup/SettingsFile.h"
#include "startup/SettingsRecord.h"

namespace {

// Fake: no secret service runs in the test environment. `reachable` false behaves like a
// desktop without one.
class FakeSecretStore : public SecretStore {
 public:
  bool reachable = true;
  std::map<QString, QString> entries;
  std::optional<QString> read(const QString& key) override {
    if (!reachable || !entries.count(key)) return std::nullopt;
    return entries[key];
  }
  bool write(const QString& key, const QString& secret) override {
    if (reachable) entries[key] = secret;
    return reachable;
  }
  void remove(const QString& key) override { entries.erase(key); }
};

QByteArray field(const QByteArray& bytes) {
  QByteArray out;
  out.append(char(bytes.size() & 0xFF)).append(char(bytes.size() >> 8));
  return out + bytes;
}

// The record built by hand from the documented layout.
QByteArray handBuiltRecord(const QString& text) {
  auto enc = [&](int first, int last) {
    const QString part = last < 0 ? text.mid(first - 1) : text.mid(first - 1, last - first + 1);
    return numbertext::encode(part).value_or(QString()).toLatin1();
  };
  QByteArray out;
  out += field("aaaaa");        // 1
  out += field(enc(1, 9));      // 2
  out += field("bbbbbbbbbb");   // 3
  out += field("cccccccccc");   // 4
  out += field(enc(23, 31));    // 5
  out += field(enc(63, 69));    // 6
  out += field("dddddddddd");   // 7
  out += field("eeeeeeeee");    // 8
  out += field(enc(32, 39));    // 9
  out += field(enc(10, 22));    // 10
  out += field(enc(49, 62));    // 11
  out += field("ffffffff");     // 12
  out += field("ggggggggg");    // 13
  out += field(enc(40, 48));    // 14
  out += field("hhhhhhhhh");    // 15
  out += field(enc(70, -1));    // 16
  out += field("iiiiiiiiiii");  // 17
  out += field("jj");           // 18
  return out;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

const QString kText = QStringLiteral(
    "usenet=1|logmade=2|username=S100023|password=pw 12|autologin=0|rememberpass=1"
    "|codefrom=P1234|timelast=2024-03-05 08:09:10|");

}  // namespace

class SettingsFileTest : public QObject {
  Q_OBJECT

 private slots:
  // A file made by hand from the layout (shorter than a full record) is read by the client.
  void handBuiltFileIsRead() {
    QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("set.dat")), handBuiltRecord(kText));
    SettingsFile::ReadResult result;
    const SavedSettings s = SettingsFile(dir.path()).read(&result);
    QCOMPARE(result, SettingsFile::ReadResult::Read);
    QCOMPARE(s.networkLine, 1);
    QCOMPARE(s.loginMode, 2);
    QCOMPARE(s.userName, QStringLiteral("S100023"));
    QCOMPARE(s.password, QStringLiteral("pw 12"));
    QCOMPARE(s.rememberPassword, 1);
    QCOMPARE(s.promoterCode, QStringLiteral("P1234"));
    QCOMPARE(s.lastLogin, QStringLiteral("2024-03-05 08:09:10"));
  }

  // What the client writes: the full record, fillers of their lengths, the text in its ranges.
  void writtenLayout() {
    QTemporaryDir dir;
    SavedSettings s;
    s.networkLine = 1;
    s.loginMode = 2;
    s.userName = QStringLiteral("S100023");
    s.password = QStringLiteral("pw 12");
    s.rememberPassword = 1;
    s.promoterCode = QStringLiteral("P1234");
    s.lastLogin = QStringLiteral("2024-03-05 08:09:10");
    QCOMPARE(s.toText(), kText);
    QVERIFY(SettingsFile(dir.path()).write(s));
    const QByteArray bytes = readAll(dir.filePath(QStringLiteral("set.dat")));
    QCOMPARE(bytes.size(), 10000);
    const QByteArray fields = handBuiltRecord(kText);
    // Same data fields as the hand-built record; fillers differ only in their texts.
    const auto mine = SettingsRecord::fromBytes(bytes);
    const auto theirs = SettingsRecord::fromBytes(fields);
    QVERIFY(mine && theirs);
    const std::map<int, int> fillerLengths = {{1, 5},  {3, 10}, {4, 10}, {7, 10},  {8, 9},
                                              {12, 8}, {13, 9}, {15, 9}, {17, 11}, {18, 2}};
    qsizetype used = 0;
    for (int n = 1; n <= 18; ++n) {
      used += 2 + mine->field(n).size();
      if (fillerLengths.count(n))
        QCOMPARE(mine->field(n).size(), fillerLengths.at(n));
      else
        QCOMPARE(mine->field(n), theirs->field(n));
    }
    QCOMPARE(bytes.mid(used), QByteArray(10000 - used, '\0'));
    QCOMPARE(bytes.mid(0, 2), QByteArray("\x05\x00", 2));
    QCOMPARE(numbertext::decode(mine->encodedText()).value_or(QString()), kText);
  }

  void rangeEdges_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("emptyFields");
    QTest::newRow("9 characters") << 9 << QList<int>{10, 5, 9, 14, 11, 6, 16};
    QTest::newRow("69 characters") << 69 << QList<int>{16};
    QTest::newRow("70 characters") << 70 << QList<int>{};
  }
  void rangeEdges() {
    QFETCH(int, length);
    QFETCH(QList<int>, emptyFields);
    const auto record = SettingsRecord::fromSettingsText(QString(length, QLatin1Char('x')));
    QVERIFY(record);
    for (int n : {2, 10, 5, 9, 14, 11, 6, 16})
      QCOMPARE(record->field(n).isEmpty(), emptyFields.contains(n));
    QCOMPARE(record->encodedText().count(QLatin1Char(' ')), length);
  }

  void readEdgeCases_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("userName");
    const int read = int(SettingsFile::ReadResult::Read);
    const int damaged = int(SettingsFile::ReadResult::Damaged);
    const int missing = int(SettingsFile::ReadResult::Missing);
    QTest::newRow("empty file") << QByteArray() << missing << QString();
    QTest::newRow("truncated") << handBuiltRecord(kText).left(60) << damaged << QString();
    QByteArray notNumbers = handBuiltRecord(kText);
    notNumbers.replace(9, 4, "zz x");
    QTest::newRow("not numbers") << notNumbers << damaged << QString();
    QTest::newRow("bad index") << handBuiltRecord(QStringLiteral("usenet=7|username=abcd|"))
                               << damaged << QString();
    QTest::newRow("bad date") << handBuiltRecord(
                                     QStringLiteral("username=abcd|timelast=2024-13-45 99:00:00|"))
                              << damaged << QString();
    QTest::newRow("ten characters are too short")
        << handBuiltRecord(QStringLiteral("username=a")) << read << QString();
    QTest::newRow("missing keys keep defaults")
        << handBuiltRecord(QStringLiteral("username=abcd|")) << read << "abcd";
    QTest::newRow("a name with | is cut")
        << handBuiltRecord(QStringLiteral("username=ab|cd|logmade=1|")) << read << "ab";
    QTest::newRow("name with quote and percent")
        << handBuiltRecord(QStringLiteral("username=o'k%1|")) << read << "o'k%1";
  }
  void readEdgeCases() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QFETCH(QString, userName);
    QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("Set.Dat")), bytes);
    SettingsFile::ReadResult got;
    const SavedSettings s = SettingsFile(dir.path()).read(&got);
    QCOMPARE(int(got), result);
    QCOMPARE(s.userName, userName);
    if (result != int(SettingsFile::ReadResult::Read) || userName.isEmpty())
      QCOMPARE(s, SavedSettings());
  }

  void notRememberedPasswordStaysOut() {
    QTemporaryDir dir;
    SavedSettings s;
    s.userName = QStringLiteral("abcd");
    s.password = QStringLiteral("secret");
    s.rememberPassword = 0;
    QVERIFY(s.toText().contains(QLatin1String("|password=|")));
    QVERIFY(SettingsFile(dir.path()).write(s));
    QCOMPARE(SettingsFile(dir.path()).read().password, QString());
  }

  // A name the code cannot hold: the write fails and the previous file stays whole.
  void overflowKeepsPreviousFile() {
    QTemporaryDir dir;
    SavedSettings s;
    s.userName = QStringLiteral("abcd");
    QVERIFY(SettingsFile(dir.path()).write(s));
    const QByteArray before = readAll(dir.filePath(QStringLiteral("set.dat")));
    s.userName = QStringLiteral("张三");
    QString error;
    QVERIFY(!SettingsFile(dir.path()).write(s, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(dir.filePath(QStringLiteral("set.dat"))), before);
    s.userName = QString(2000, QLatin1Char('x'));  // beyond the record length
    QVERIFY(!SettingsFile(dir.path()).write(s));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("set.dat"))), before);
  }

  void secretStore() {
    QTemporaryDir dir;
    FakeSecretStore store;
    SavedSettings s;
    s.userName = QStringLiteral("abcd");
    s.password = QStringLiteral("Pa ss");
    s.rememberPassword = 1;

    QVERIFY(SettingsFile(dir.path(), &store).write(s));
    QCOMPARE(store.entries[SettingsFile::kSecretKey], QStringLiteral("Pa ss"));
    QCOMPARE(SettingsFile(dir.path()).read().password, QString());  // the file holds none
    QCOMPARE(SettingsFile(dir.path(), &store).read().password, QStringLiteral("Pa ss"));

    s.rememberPassword = 0;
    QVERIFY(SettingsFile(dir.path(), &store).write(s));
    QVERIFY(store.entries.empty());
  }

  // A password an older file holds is read, and moves to the store at the next save.
  void olderFilePasswordMoves() {
    QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("set.dat")), handBuiltRecord(kText));
    FakeSecretStore store;
    const SavedSettings s = SettingsFile(dir.path(), &store).read();
    QCOMPARE(s.password, QStringLiteral("pw 12"));
    QVERIFY(SettingsFile(dir.path(), &store).write(s));
    QCOMPARE(store.entries[SettingsFile::kSecretKey], QStringLiteral("pw 12"));
    QCOMPARE(SettingsFile(dir.path()).read().password, QString());
  }

  // Without a store the file keeps the password and only its owner can read it. Checked by the
  // mode bits and, when the test runs as root, by reading the file as the user nobody in a
  // helper process (runuser), against a world-readable control file.
  void fallbackIsOwnerOnly() {
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup);
    FakeSecretStore store;
    store.reachable = false;
    SavedSettings s;
    s.userName = QStringLiteral("abcd");
    s.password = QStringLiteral("secret");
    s.rememberPassword = 1;
    const QString path = dir.filePath(QStringLiteral("set.dat"));
    writeAll(path, "old, readable by all");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther | QFileDevice::ReadGroup);
    QVERIFY(SettingsFile(dir.path(), &store).write(s));
    QCOMPARE(SettingsFile(dir.path(), &store).read().password, QStringLiteral("secret"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);

    if (geteuid() != 0) return;  // a normal user: the mode bits are the check
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
    if (runuser.isEmpty()) QSKIP("runuser not found");
    const QString control = dir.filePath(QStringLiteral("control.txt"));
    writeAll(control, "readable");
    QFile::setPermissions(control, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    auto readAsNobody = [&](const QString& file) {
      QProcess p;
      p.start(runuser, {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                        QStringLiteral("cat"), file});
      p.waitForFinished(10000);
      return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QVERIFY2(readAsNobody(control), "the helper must be able to read a world-readable file");
    QVERIFY(!readAsNobody(path));
  }

  // The real QtKeychain: the desktop's store keeps the secret, or it says it cannot (no
  // secret service), or it does not answer (a keyring nobody can unlock): bounded, and then
  // silent for the rest of the run.
  void keychainAnswers() {
    KeychainSecretStore store(QStringLiteral("seo-client-test"), 1500);
    QElapsedTimer clock;
    clock.start();
    const bool written = store.write(QStringLiteral("probe"), QStringLiteral("value"));
    QVERIFY(clock.elapsed() < 5000);
    if (written) {
      QCOMPARE(store.read(QStringLiteral("probe")).value_or(QString()), QStringLiteral("value"));
      store.remove(QStringLiteral("probe"));
      return;
    }
    clock.restart();
    QVERIFY(!store.read(QStringLiteral("probe")));
    QVERIFY(!store.write(QStringLiteral("probe"), QStringLiteral("value")));
    QVERIFY(clock.elapsed() < 5000);
  }
};

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "tst_settingsfile.moc"
