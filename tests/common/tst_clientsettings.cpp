#include <QTemporaryDir>
#include <QtTest>

#include "common/ClientSettings.h"

// client.ini as users and the demo write it: every value is the rest of its line.
class ClientSettingsTest : public QObject {
  Q_OBJECT
 private slots:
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
    QTest::newRow("'=' and '#' inside the value")
        << QByteArray("[client]\nbootstrap_pass=kaw#@q=1\n") << "bootstrap_pass"
        << "kaw#@q=1";
    QTest::newRow("blanks around key and value, CR LF")
        << QByteArray("[client]\r\n  program_title =  SEO 助手 \r\n") << title << "SEO 助手";
    QTest::newRow("quotes are part of the value")
        << QByteArray("[client]\nprogram_title=\"x\"\n") << title << "\"x\"";
    QTest::newRow("empty value") << QByteArray("[client]\nprogram_title=\n") << title << "";
    QTest::newRow("byte-order mark, section in capitals")
        << QByteArray("\xEF\xBB\xBF[Client]\nprogram_title=t\n") << title << "t";
    QTest::newRow("other sections and comments do not count")
        << QByteArray(
               "program_title=before\n[other]\nprogram_title=o\n[client]\n; x=1\n"
               "#program_title=c\nprogram_title=mine\n[more]\nprogram_title=after\n")
        << title << "mine";
    QTest::newRow("missing key: default")
        << QByteArray("[client]\ncode_page=GBK\n") << title << QStringLiteral("SEO优化助手");
    QTest::newRow("empty file: default") << QByteArray() << "code_page"
                                         << "GBK";
  }
  void values() {
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("client.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    QCOMPARE(ClientSettings::load(path).value(key), value);
  }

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
    QTest::newRow("defaults") << QString() << QString() << 256 << 5;
    QTest::newRow("set") << "64"
                         << "3" << 64 << 3;
    QTest::newRow("zero keeps no pages") << "0"
                                         << "0" << 0 << 1;
    QTest::newRow("not numbers") << "viel"
                                 << "3 Seiten" << 256 << 5;
    QTest::newRow("out of range") << "-5"
                                  << "500" << 0 << 100;
  }
  void rankHistoryNumbers() {
    QFETCH(QString, cap);
    QFETCH(QString, pages);
    QFETCH(int, capMib);
    QFETCH(int, competitorPages);
    ClientSettings s;
    if (!cap.isNull()) s.set(QStringLiteral("evidence_cap_mib"), cap);
    if (!pages.isNull()) s.set(QStringLiteral("competitor_pages"), pages);
    QCOMPARE(s.evidenceCapMib(), capMib);
    QCOMPARE(s.competitorPages(), competitorPages);
  }
};

QTEST_GUILESS_MAIN(ClientSettingsTest)
#include "tst_clientsettings.moc"
