/*
 * Tests how saved login settings reach and leave a fixed-size record file in a client folder. The
 * password goes to a secret store when one answers, and otherwise stays in a file that only its
 * owner can read. Records are built by hand as length-prefixed fields, some holding number-text
 * slices of the settings text and the rest fillers, and compared with what SettingsFile writes and
 * reads. A FakeSecretStore replaces the desktop store. Each test writes through SettingsFile, then
 * checks the raw bytes, the store entries and the values read back. Refused saves must leave both
 * the earlier file and the store as they were.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <optional>

#include "common/NumberTextCode.h"
#include "startup/SecretStore.h"
#include "startup/SettingsFile.h"
#include "startup/SettingsRecord.h"
#include "tests/support/FullDisk.h"

namespace {

// Fake: no secret service runs in the test environment. `reachable` false behaves like a
// desktop without one.
class FakeSecretStore : public SecretStore {
 public:
  // When false, read returns nothing and write stores nothing and reports failure. Remove still
  // erases either way.
  bool reachable = true;
  // Keyed by the names SettingsFile uses, either a folder's secretKey or kSharedSecretKey. Tests
  // compare this map before and after a save.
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

// Prefixes the bytes with their length as two bytes, low byte first. For example, "aaaaa" becomes
// 05 00 followed by the five bytes, which writtenLayout checks at the start of the file.
QByteArray field(const QByteArray& bytes) {
  QByteArray out;
  out.append(char(bytes.size() & 0xFF)).append(char(bytes.size() >> 8));
  return out + bytes;
}

// The record built by hand from the documented layout.
QByteArray handBuiltRecord(const QString& text) {
  // Takes characters first..last of the text, counted from 1 and inclusive, and last < 0 means to
  // the end. For example, enc(1, 9) is text.mid(0, 9), which for kText is "usenet=1|". A failed
  // encode gives an empty field.
  auto enc = [&](int first, int last) {
    const QString part = last < 0 ? text.mid(first - 1) : text.mid(first - 1, last - first + 1);
    return common::numbertext::encode(part).value_or(QString()).toLatin1();
  };
  // Eighteen fields in file order. The data ranges 1–9, 10–22, 23–31, 32–39, 40–48, 49–62, 63–69
  // and 70 onward sit out of order at positions 2, 10, 5, 9, 14, 11, 6 and 16. The other ten are
  // fillers, whose texts need not match the ones the client writes.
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

// Gives empty bytes when the file cannot be opened, so an absent file compares equal to an empty
// one.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// If QVERIFY fails here it returns from this helper only. The failure is recorded, but the calling
// test carries on.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The settings text exactly as toText renders it: key=value pairs, each closed by "|". It is 122
// characters, past 70, so all eight ranges of the record are non-empty. The password "pw 12" also
// carries a blank.
const QString kText = QStringLiteral(
    "usenet=1|logmade=2|username=S100023|password=pw 12|autologin=0|rememberpass=1"
    "|codefrom=P1234|timelast=2024-03-05 08:09:10|");

}  // namespace

class SettingsFileTest : public QObject {
  Q_OBJECT

 private slots:
  // A file made by hand from the layout (shorter than a full record) is read by the client.
  void handBuiltFileIsRead() {
    // The hand-built file is far shorter than the 10000 bytes the client writes, yet it reads as
    // Read.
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
    // Pins the key order and spelling of the text as well as the bytes written from it.
    QCOMPARE(s.toText(), kText);
    QVERIFY(SettingsFile(dir.path()).write(s));
    const QByteArray bytes = readAll(dir.filePath(QStringLiteral("set.dat")));
    // The client pads its record to exactly 10000 bytes.
    QCOMPARE(bytes.size(), 10000);
    const QByteArray fields = handBuiltRecord(kText);
    // Same data fields as the hand-built record; fillers differ only in their texts.
    const auto mine = SettingsRecord::fromBytes(bytes);
    const auto theirs = SettingsRecord::fromBytes(fields);
    QVERIFY(mine && theirs);
    // The filler positions and the lengths the writer gives them. Each length matches the
    // hand-built filler at the same place; for example, field 1 is 5 bytes like "aaaaa".
    const std::map<int, int> fillerLengths = {{1, 5},  {3, 10}, {4, 10}, {7, 10},  {8, 9},
                                              {12, 8}, {13, 9}, {15, 9}, {17, 11}, {18, 2}};
    // Adds 2 prefix bytes plus the content for each of the 18 fields, giving the offset where the
    // zero padding must begin.
    qsizetype used = 0;
    for (int n = 1; n <= 18; ++n) {
      used += 2 + mine->field(n).size();
      if (fillerLengths.count(n))
        QCOMPARE(mine->field(n).size(), fillerLengths.at(n));
      else
        QCOMPARE(mine->field(n), theirs->field(n));
    }
    // Everything after the last field, up to byte 10000, must be zero.
    QCOMPARE(bytes.mid(used), QByteArray(10000 - used, '\0'));
    // The first prefix is length 5, with the low byte first.
    QCOMPARE(bytes.mid(0, 2), QByteArray("\x05\x00", 2));
    // The data fields of the parsed record decode back to the whole settings text, so the eight
    // ranges together cover it.
    QCOMPARE(common::numbertext::decode(mine->encodedText()).value_or(QString()), kText);
  }

  void rangeEdges_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("emptyFields");
    // With 9 characters, only range 1–9 (field 2) holds text, because every later range starts
    // past the end. With 69 characters, only field 16 (from 70 on) stays empty. With 70
    // characters, all eight are filled.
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
    // Each encoded character ends in one space, as "9464 " does for "a", so the spaces across all
    // fields count the characters.
    QCOMPARE(record->encodedText().count(QLatin1Char(' ')), length);
  }

  void readEdgeCases_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("userName");
    // The results are passed as int because the data column is declared int.
    const int read = int(SettingsFile::ReadResult::Read);
    const int damaged = int(SettingsFile::ReadResult::Damaged);
    const int missing = int(SettingsFile::ReadResult::Missing);
    QTest::newRow("empty file") << QByteArray() << missing << QString();
    // A record cut to its first 60 bytes is Damaged, not Missing: only an empty file counts as
    // absent.
    QTest::newRow("truncated") << handBuiltRecord(kText).left(60) << damaged << QString();
    QByteArray notNumbers = handBuiltRecord(kText);
    // Overwrites 4 bytes from offset 9, which is inside field 2's encoded text. Field 1 takes
    // bytes 0–6 and field 2's prefix takes bytes 7–8, so the numbers there stop parsing.
    notNumbers.replace(9, 4, "zz x");
    QTest::newRow("not numbers") << notNumbers << damaged << QString();
    // A bad value keeps its default; the rest of the file still counts.
    QTest::newRow("bad index") << handBuiltRecord(QStringLiteral("usenet=7|username=abcd|")) << read
                               << "abcd";
    QTest::newRow("bad date") << handBuiltRecord(
                                     QStringLiteral("username=abcd|timelast=2024-13-45 99:00:00|"))
                              << read << "abcd";
    // Reads back the name "timelast=x", while the later real timelast key still sets lastLogin
    // (checked further down).
    QTest::newRow("a name holding timelast= keeps the file")
        << handBuiltRecord(QStringLiteral("username=timelast=x|timelast=2024-03-05 08:09:10|"))
        << read << "timelast=x";
    QTest::newRow("a name holding password= is no password")
        << handBuiltRecord(QStringLiteral("username=mypassword=1|password=pw|")) << read
        << "mypassword=1";
    // "username=a" is 10 characters. The file reads as Read, but no name is taken and every value
    // keeps its default.
    QTest::newRow("ten characters are too short")
        << handBuiltRecord(QStringLiteral("username=a")) << read << QString();
    QTest::newRow("missing keys keep defaults")
        << handBuiltRecord(QStringLiteral("username=abcd|")) << read << "abcd";
    // A value ends at the first "|", so the name becomes "ab" while the later logmade pair is
    // still read.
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
    // Written as "Set.Dat", while the other tests use "set.dat". The Read rows here expect the
    // reader to find the file under this spelling.
    writeAll(dir.filePath(QStringLiteral("Set.Dat")), bytes);
    SettingsFile::ReadResult got;
    const SavedSettings s = SettingsFile(dir.path()).read(&got);
    QCOMPARE(int(got), result);
    QCOMPARE(s.userName, userName);
    // Whenever the file is not Read, or no name comes out of it, every setting must equal its
    // default, so nothing from a partial parse survives.
    if (result != int(SettingsFile::ReadResult::Read) || userName.isEmpty())
      QCOMPARE(s, SavedSettings());
    // For names holding "=", no password may come out of them. lastLogin comes from a separate
    // timelast key, except in the "mypassword=1" row, which has none and keeps the default time.
    if (userName.contains(QLatin1Char('='))) {
      QCOMPARE(s.password, QString());  // not remembered
      QVERIFY(s.lastLogin != SavedSettings::kDefaultTime ||
              userName.startsWith(QStringLiteral("my")));
    }
  }

  // Values the text form cannot carry are refused at the save, with a message that names them;
  // a full disk is refused by the disk. Either way the old file stays byte for byte, and the
  // secret store keeps what it held.
  void refusedSaves_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("storeReachable");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("message");
    // Every refusal message starts with this prefix. The full-disk rows check only the prefix and
    // the start of the file part that follows it.
    const QString unsaved = QStringLiteral("登录设置未能保存：");
    QTest::newRow("name with key=")
        << "mypassword=1"
        << "pw" << false << true << false
        << unsaved + QStringLiteral("登录账号中含有“password=”，无法保存");
    QTest::newRow("name with |") << "ab|cd"
                                 << "pw" << false << true << false
                                 << unsaved + QStringLiteral("登录账号中含有“|”，无法保存");
    QTest::newRow("name with timelast=")
        << "x timelast=1"
        << "pw" << false << true << false
        << unsaved + QStringLiteral("登录账号中含有“timelast=”，无法保存");
    // A name that GBK can hold but the number-text code cannot, as in the "Chinese overflows"
    // encode row. The message names the first character that fails.
    QTest::newRow("name the code cannot hold")
        << "张三"
        << "pw" << false << true << false
        << unsaved + QStringLiteral("登录账号中的字符“张”无法写入set.dat");
    // A character that GBK itself cannot represent.
    QTest::newRow("name outside GBK")
        << "ab😀"
        << "pw" << false << true << false
        << unsaved + QStringLiteral("登录账号中的字符“😀”无法写入set.dat");
    // With the store unreachable and remember set, the password goes into the file text, where "|"
    // would end its value early.
    QTest::newRow("password with |, no store")
        << "abcd"
        << "p|w" << true << false << false
        << unsaved + QStringLiteral("登录密码中含有“|”，无法保存");
    // Column order: name, password, remember, store reachable, full disk, message prefix.
    QTest::newRow("full disk, remembered into the store")
        << "abcd"
        << "newpass" << true << true << true << unsaved + QStringLiteral("文件 ");
    QTest::newRow("full disk, password forgotten")
        << "abcd"
        << "" << false << true << true << unsaved + QStringLiteral("文件 ");
    QTest::newRow("full disk, no store")
        << "abcd"
        << "newpass" << true << false << true << unsaved + QStringLiteral("文件 ");
  }
  void refusedSaves() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, remember);
    QFETCH(bool, storeReachable);
    QFETCH(bool, fullDisk);
    QFETCH(QString, message);
    QTemporaryDir dir;
    FakeSecretStore store;
    SavedSettings old;
    old.userName = QStringLiteral("previous");
    old.password = QStringLiteral("oldpass");
    old.rememberPassword = 1;
    // Sets up the earlier file and, while the store still answers, its entry for "oldpass".
    // Reachability is changed only after this.
    QVERIFY(SettingsFile(dir.path(), &store).write(old));
    store.reachable = storeReachable;
    // A snapshot that proves a refused save neither adds, changes nor removes entries.
    const auto entries = store.entries;
    const QByteArray before = readAll(dir.filePath(QStringLiteral("set.dat")));

    SavedSettings s;
    s.userName = name;
    s.password = password;
    s.rememberPassword = remember ? 1 : 0;
    QString error;
    {
      // The FullDisk guard lives only for the failing write, so the reads that follow run without
      // it.
      std::optional<testsupport::FullDisk> full;
      if (fullDisk) full.emplace();
      QVERIFY(!SettingsFile(dir.path(), &store).write(s, &error));
    }
    QVERIFY2(error.startsWith(message), qPrintable(error));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("set.dat"))), before);
    QCOMPARE(store.entries, entries);
    // Hidden files included, only set.dat remains, so a refused save leaves no extra file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("set.dat")});
  }

  // Values with a lone "=" or with characters of the other texts are kept as they are.
  void carriedValuesReadBack_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::newRow("= in the name and the password") << "a=b"
                                                    << "p=w";
    QTest::newRow("quote, percent, blanks") << "o'k %1"
                                            << " pw ";
    // Key names without "=" are plain values and read back as such.
    QTest::newRow("a key name without =") << "password"
                                          << "username";
  }
  void carriedValuesReadBack() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QTemporaryDir dir;
    // No store answers, so the password travels in the file text and its characters go through the
    // round trip.
    FakeSecretStore noStore;
    noStore.reachable = false;
    SavedSettings s;
    s.userName = name;
    s.password = password;
    s.rememberPassword = 1;
    // A promoter code holding "=" checks the code field the same way.
    s.promoterCode = QStringLiteral("P=1");
    QString error;
    QVERIFY2(SettingsFile(dir.path(), &noStore).write(s, &error), qPrintable(error));
    const SavedSettings back = SettingsFile(dir.path(), &noStore).read();
    QCOMPARE(back.userName, name);
    QCOMPARE(back.password, password);
    QCOMPARE(back.promoterCode, QStringLiteral("P=1"));
  }

  // Each client folder keeps its own remembered password in the one store.
  void foldersKeepTheirOwnPasswords() {
    QTemporaryDir a, b;
    FakeSecretStore store;
    SavedSettings s;
    s.userName = QStringLiteral("abcd");
    s.rememberPassword = 1;
    s.password = QStringLiteral("pass-a");
    QVERIFY(SettingsFile(a.path(), &store).write(s));
    s.password = QStringLiteral("pass-b");
    QVERIFY(SettingsFile(b.path(), &store).write(s));
    QCOMPARE(SettingsFile(a.path(), &store).read().password, QStringLiteral("pass-a"));
    QCOMPARE(SettingsFile(b.path(), &store).read().password, QStringLiteral("pass-b"));

    s.rememberPassword = 0;  // unticked in b
    QVERIFY(SettingsFile(b.path(), &store).write(s));
    QCOMPARE(SettingsFile(b.path(), &store).read().password, QString());
    QCOMPARE(SettingsFile(a.path(), &store).read().password, QStringLiteral("pass-a"));
    // The same folder under another spelling of its path is the same entry.
    QCOMPARE(SettingsFile(a.path() + QStringLiteral("/."), &store).secretKey(),
             SettingsFile(a.path(), &store).secretKey());
    QVERIFY(SettingsFile(a.path(), &store).secretKey() !=
            SettingsFile(b.path(), &store).secretKey());
  }

  // An entry under the name all folders once shared is read once, by the first folder that
  // asks, and moves to that folder's name.
  void sharedEntryIsTakenOverOnce() {
    QTemporaryDir a, b;
    FakeSecretStore store;
    store.entries[SettingsFile::kSharedSecretKey] = QStringLiteral("older");
    SavedSettings s;
    s.userName = QStringLiteral("abcd");
    s.rememberPassword = 1;
    // Each folder gets a file written through a separate empty store. Neither file holds a
    // password, and the store under test still holds only the shared entry.
    for (const QTemporaryDir* d : {&a, &b}) {
      FakeSecretStore none;
      none.reachable = true;
      QVERIFY(SettingsFile(d->path(), &none).write(s));  // a file without a password
    }
    // The first read by folder a takes the shared entry, erases it and keeps the password under
    // a's own key. A second read then finds it there, and folder b finds nothing.
    QCOMPARE(SettingsFile(a.path(), &store).read().password, QStringLiteral("older"));
    QVERIFY(!store.entries.count(SettingsFile::kSharedSecretKey));
    // secretKey does not depend on a store, so a SettingsFile built without one names a's entry.
    QCOMPARE(store.entries[SettingsFile(a.path()).secretKey()], QStringLiteral("older"));
    QCOMPARE(SettingsFile(a.path(), &store).read().password, QStringLiteral("older"));
    QCOMPARE(SettingsFile(b.path(), &store).read().password, QString());
  }

  void notRememberedPasswordStaysOut() {
    QTemporaryDir dir;
    SavedSettings s;
    s.userName = QStringLiteral("abcd");
    s.password = QStringLiteral("secret");
    s.rememberPassword = 0;
    // With rememberPassword at 0, the text carries an empty password value even though s holds
    // one.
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
    // Each "x" encodes, but 2000 of them need more than the 10000-byte record, so the write is
    // refused.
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
    // The store holds the password under the folder's key.
    QCOMPARE(store.entries[SettingsFile(dir.path()).secretKey()], QStringLiteral("Pa ss"));
    // Read without the store, the password comes back empty, so the file itself holds none.
    QCOMPARE(SettingsFile(dir.path()).read().password, QString());  // the file holds none
    QCOMPARE(SettingsFile(dir.path(), &store).read().password, QStringLiteral("Pa ss"));

    s.rememberPassword = 0;
    QVERIFY(SettingsFile(dir.path(), &store).write(s));
    // Unticking remember erases the folder's entry, which leaves the store empty.
    QVERIFY(store.entries.empty());
  }

  // A password an older file holds is read, and moves to the store at the next save.
  void olderFilePasswordMoves() {
    QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("set.dat")), handBuiltRecord(kText));
    FakeSecretStore store;
    const SavedSettings s = SettingsFile(dir.path(), &store).read();
    QCOMPARE(s.password, QStringLiteral("pw 12"));
    // Writing the read settings back moves the password: the store gains it, and the rewritten
    // file no longer holds it.
    QVERIFY(SettingsFile(dir.path(), &store).write(s));
    QCOMPARE(store.entries[SettingsFile(dir.path()).secretKey()], QStringLiteral("pw 12"));
    QCOMPARE(SettingsFile(dir.path()).read().password, QString());
  }

  // Without a store the file keeps the password and only its owner can read it. Checked by the
  // mode bits and, when the test runs as root, by reading the file as the user nobody in a
  // helper process (runuser), against a world-readable control file.
  void fallbackIsOwnerOnly() {
    QTemporaryDir dir;
    // The folder is open to group and others, so only the file's own mode can keep other users
    // out.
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
    // An older world-readable file: the write must end with mode 0600 instead of keeping the old
    // bits.
    writeAll(path, "old, readable by all");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther | QFileDevice::ReadGroup);
    QVERIFY(SettingsFile(dir.path(), &store).write(s));
    QCOMPARE(SettingsFile(dir.path(), &store).read().password, QStringLiteral("secret"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Compares only the permission bits, masking off the file-type bits of st_mode.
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
      // Waits at most 10000 ms for the helper; only a normal exit with code 0 counts as readable.
      p.waitForFinished(10000);
      return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    // The control proves that runuser and the user nobody work, so a failure to read set.dat comes
    // from its mode.
    QVERIFY2(readAsNobody(control), "the helper must be able to read a world-readable file");
    QVERIFY(!readAsNobody(path));
  }

  // The real QtKeychain: the desktop's store keeps the secret, or it says it cannot (no
  // secret service), or it does not answer (a keyring nobody can unlock): bounded, and then
  // silent for the rest of the run.
  void keychainAnswers() {
    // 1500 is passed to the store as its bound. Each phase below must finish within 5000 ms on the
    // clock.
    KeychainSecretStore store(QStringLiteral("seo-client-test"), 1500);
    QElapsedTimer clock;
    clock.start();
    const bool written = store.write(QStringLiteral("probe"), QStringLiteral("value"));
    QVERIFY(clock.elapsed() < 5000);
    // A store that accepted the value must give it back. The probe entry is then removed so the
    // desktop store keeps nothing.
    if (written) {
      QCOMPARE(store.read(QStringLiteral("probe")).value_or(QString()), QStringLiteral("value"));
      store.remove(QStringLiteral("probe"));
      return;
    }
    // After a failed write, the next read and write must also fail, and both together must stay
    // within the bound.
    clock.restart();
    QVERIFY(!store.read(QStringLiteral("probe")));
    QVERIFY(!store.write(QStringLiteral("probe"), QStringLiteral("value")));
    QVERIFY(clock.elapsed() < 5000);
  }
};

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "tst_settingsfile.moc"
