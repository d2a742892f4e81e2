/*
 * Tests the one-time load of the service configuration row through ServiceConfigStore, the way it
 * fails on an empty table, a NULL column or a lost connection, the advertisement draw over kind-1
 * rows, and the link address helpers. Each database test builds a fresh SQLite file or PostgreSQL
 * database and fills it with fixture rows. It then wraps the database in Service, whose connector
 * opens it only when the code under test asks and counts how often that happens. DialogCapture
 * records the messages and opened addresses instead of showing them, so the tests can compare them
 * exactly.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "common/widgets/Dialogs.h"
#include "config/AdvertRotation.h"
#include "config/ConfigLoader.h"
#include "config/FData.h"
#include "config/LinkActions.h"
#include "config/ServiceConfigStore.h"
#include "database/ServiceDatabase.h"
#include "tests/config/ConfigFixtures.h"

using namespace configfixtures;

// The configuration load, the advertisement draw and the link addresses, against real SQLite
// (and PostgreSQL from the test command).
class ConfigTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // A database with the schema and the given rows, connected on demand through the connector.
  struct Service {
    // Shared with db, so tests can see whether a load or a tick set the flag or cleared it.
    StopFlag stop;
    // Members are built in declaration order, and db takes stop, so stop must stay declared before
    // db.
    ServiceDatabase db{stop};
    // Counts connector calls. A successful load is expected to connect exactly once.
    int connects = 0;
    explicit Service(const QString& ado) {
      db.InitDatabaseObjects();
      // The lambda captures this and the address by value. Nothing opens here; the database opens
      // only when the store or the tick invokes the connector.
      db.setConnector([this, ado] {
        ++connects;
        db.open(ado);
      });
    }
  };

  // Returns the connection string, or "skip:" plus the reason when PostgreSQL cannot be had. Any
  // backend name other than "sqlite" is taken as PostgreSQL.
  QString database(const QString& backend, const QStringList& rows) {
    QString ado;
    if (backend == QLatin1String("sqlite")) {
      ado = testsupport::createSqliteDatabase(dir_.path());
    } else {
      QString why;
      const auto pg = testsupport::createPostgresDatabase(&why);
      if (!pg) return QStringLiteral("skip:") + why;
      ado = *pg;
    }
    for (const QString& row : rows) {
      const QString error = testsupport::exec(ado, row);
      // qFatal ends the whole run, because a fixture row that does not insert means the fixtures
      // and the schema disagree, and no later result could be trusted.
      if (!error.isEmpty()) qFatal("fixture row failed: %s", qPrintable(error));
    }
    return ado;
  }

// The do-while(0) makes the macro a single statement. QFAIL and QSKIP return from the enclosing
// function, so it works only inside a test slot and not inside database().
#define SERVICE_DB(backend, rows, out)                            \
  do {                                                            \
    (out) = database(backend, rows);                              \
    if ((out).startsWith(QLatin1String("skip:"))) {               \
      if (testsupport::serversRequired()) QFAIL(qPrintable(out)); \
      QSKIP(qPrintable(out));                                     \
    }                                                             \
  } while (0)

 private slots:
  void loadsVersionAndList_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("ver");
    QTest::addColumn<QString>("seoList");
    // Version 1 gives no buttons, 1.5 gives lupnew and lupnew2, and 3.2 gives all three.
    QTest::addColumn<bool>("lupnew");  // lupnew and lupnew2 go together
    QTest::addColumn<bool>("lupnew3");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("1: no upgrade") << "sqlite"
                                   << "1"
                                   << "a.cn|b.cn" << false << false
                                   << QStringList{QStringLiteral("a.cn"), QStringLiteral("b.cn")};
    // A trailing | yields an empty last item, so "a.cn|b.cn|" lists three items.
    QTest::newRow("1.5: two upgrade buttons, trailing |")
        << "sqlite"
        << "1.5"
        << "a.cn|b.cn|" << true << false
        << QStringList{QStringLiteral("a.cn"), QStringLiteral("b.cn"), QStringLiteral("")};
    QTest::newRow("3.2: all three")
        << "sqlite"
        << "3.2"
        << "only.cn" << true << true << QStringList{QStringLiteral("only.cn")};
    // Both a leading and a trailing | yield empty items: "|x|" becomes "", "x", "".
    QTest::newRow("postgres 3.2") << "postgres"
                                  << "3.2"
                                  << "|x|" << true << true
                                  << QStringList{QStringLiteral(""), QStringLiteral("x"),
                                                 QStringLiteral("")};
  }
  void loadsVersionAndList() {
    QFETCH(QString, backend);
    QFETCH(QString, ver);
    QFETCH(QString, seoList);
    QFETCH(bool, lupnew);
    QFETCH(bool, lupnew3);
    QFETCH(QStringList, items);
    QString ado;
    SERVICE_DB(backend, QStringList{configRow(ver, seoList)}, ado);
    Service s(ado);
    ServiceConfigStore store(s.db);
    QSignalSpy loaded(&store, &ServiceConfigStore::loaded);
    // Setting the flag first proves that a successful load clears it, as the check after
    // ensureLoaded shows.
    s.stop.set();  // the load starts by clearing it

    QVERIFY(store.ensureLoaded());
    QVERIFY(!s.stop.isSet());
    QCOMPARE(s.connects, 1);
    QCOMPARE(loaded.count(), 1);
    // The load leaves the main recordset closed once it has read the row.
    QVERIFY(!s.db.rsmain.isOpen());
    const ServiceConfig& c = store.config();
    QCOMPARE(c.ver, ver);
    QCOMPARE(c.downUrl, QStringLiteral("http://svc.example/ldownurl_seo"));
    QCOMPARE(c.regTransUrl, QStringLiteral("http://svc.example/lregtransurl"));
    QCOMPARE(c.taobao, QStringLiteral("小店"));
    QCOMPARE(c.moneyOne.toDouble(), 100.0);
    QCOMPARE(c.cndnsPass, QStringLiteral("s3cret"));
    // webListItems splits on | and keeps the empty parts.
    QCOMPARE(webListItems(c.seoList), items);

    const UpgradeButtons up = upgradeButtonsFor(c.ver);
    QCOMPARE(up.lupnew, lupnew);
    QCOMPARE(up.lupnew2, lupnew);
    QCOMPARE(up.lupnew3, lupnew3);
    QCOMPARE(versionMarkup(c.ver),
             QStringLiteral("<TextBlock>Version <Run FontWeight='Bold' Foreground='blue'>") + ver +
                 QStringLiteral("</Run></TextBlock>"));
    QCOMPARE(upgradeMarkup(c.ver),
             QStringLiteral("<TextBlock>升级到 <Run FontWeight='Bold' Foreground='blue'>V") + ver +
                 QStringLiteral("版</Run></TextBlock>"));

    // The hidden window holds the values; the secret stays out of its labels.
    FData fdata;
    // The window stays hidden but holds every value in its labels. The middle cndns label, between
    // the registration address and the user, stays empty, and no label anywhere may show a
    // password.
    fdata.showConfig(c);
    QVERIFY(!fdata.isVisible());
    QCOMPARE(fdata.caption(QStringLiteral("lver")), ver);
    QCOMPARE(fdata.caption(QStringLiteral("lregtransurl")), c.regTransUrl);
    QCOMPARE(fdata.lcndns[0]->text(), QStringLiteral("http://svc.example/lcndnsregurl"));
    QCOMPARE(fdata.lcndns[2]->text(), QStringLiteral("http://svc.example/lcndnsuser"));
    QVERIFY(fdata.lcndns[1]->text().isEmpty());
    for (const QLabel* l : fdata.findChildren<QLabel*>())
      QVERIFY2(!l->text().contains(QStringLiteral("secret")), qPrintable(l->objectName()));

    // Loaded once per run: a second use reads what is there.
    QVERIFY(store.ensureLoaded());
    // The count stays at one: a second ensureLoaded neither reloads nor emits loaded again.
    QCOMPARE(loaded.count(), 1);
  }

  void failuresEndTheProgram_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("message");  // the message, or its prefix ending in "："
    // With no row at all, the message must match in full, including the support address set on the
    // store.
    QTest::newRow("empty table") << QStringList{}
                                 << QStringLiteral(
                                        "数据库打开出错，请联系管理员support@svc.example");
    // A NULL in a required column gives the prefix followed by the database's own error
    // description.
    QTest::newRow("NULL download page")
        << QStringList{configRow(QStringLiteral("2"), QStringLiteral("a"),
                                 QStringLiteral("ldownurl_seo"))}
        << QStringLiteral("设置数据打开错误，请重试：");
    QTest::newRow("NULL web list")
        << QStringList{configRow(QStringLiteral("2"), QStringLiteral("a"),
                                 QStringLiteral("lseolist"))}
        << QStringLiteral("设置数据打开错误，请重试：");
  }
  void failuresEndTheProgram() {
    QFETCH(QStringList, rows);
    QFETCH(QString, message);
    QString ado;
    SERVICE_DB(QStringLiteral("sqlite"), rows, ado);
    Service s(ado);
    ServiceConfigStore store(s.db);
    store.setSupportAddress(QStringLiteral("support@svc.example"));
    int ends = 0;
    store.setProgramEnd([&] { ++ends; });
    common::dialogs::DialogCapture capture;

    // On failure the store sets the stop flag, calls the program end exactly once, shows exactly
    // one message and keeps an empty, unloaded configuration.
    QVERIFY(!store.ensureLoaded());
    QVERIFY(s.stop.isSet());
    QCOMPARE(ends, 1);
    QCOMPARE(capture.messages.size(), 1);
    if (message.endsWith(QStringLiteral("："))) {
      QVERIFY2(capture.messages[0].startsWith(message), qPrintable(capture.messages[0]));
      QVERIFY(capture.messages[0].size() > message.size());  // the error description follows
    } else {
      QCOMPARE(capture.messages[0], message);
    }
    QVERIFY(!store.isLoaded());
    QVERIFY(store.config().downUrl.isEmpty());
  }

  // The connector sets stop without opening anything, standing for a connection that failed and
  // already reported itself. The store then stays silent, does not end the program, and tries
  // again on the next ensureLoaded, which makes two attempts.
  void failedConnectionIsSilentAndRetried() {
    StopFlag stop;
    ServiceDatabase db(stop);
    db.InitDatabaseObjects();
    int attempts = 0;
    db.setConnector([&] {
      ++attempts;
      stop.set();  // the connection code has shown its own message
    });
    ServiceConfigStore store(db);
    int ends = 0;
    store.setProgramEnd([&] { ++ends; });
    common::dialogs::DialogCapture capture;
    QVERIFY(!store.ensureLoaded());
    QVERIFY(!store.ensureLoaded());
    QCOMPARE(attempts, 2);
    QCOMPARE(ends, 0);
    QVERIFY(capture.messages.isEmpty());
  }

  void advertPositionIsUniform_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("position");
    // Worked draws: 3 × 0.3333 = 0.9999 falls in position 1, 3 × (1/3) = 1 falls in position 2,
    // and 0.99999 falls in position 3. A count of 0 gives position 0.
    QTest::newRow("one") << 1 << 0.999 << 1;
    QTest::newRow("first") << 3 << 0.0 << 1;
    QTest::newRow("just below a third") << 3 << 0.3333 << 1;
    QTest::newRow("a third") << 3 << (1.0 / 3.0) << 2;
    QTest::newRow("last") << 3 << 0.99999 << 3;
    QTest::newRow("none") << 0 << 0.5 << 0;
  }
  void advertPositionIsUniform() {
    QFETCH(int, count);
    QFETCH(double, x);
    QFETCH(int, position);
    QCOMPARE(advertPosition(count, x), position);
  }

  void rotatesKindOneOnly_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("count");
    // With two kind-1 rows, the draws 0, 0.5 and 0.99 land on positions 1, 2 and 2, which gives a,
    // b, b.
    QTest::addColumn<QStringList>("shown");  // text shown for each draw 0, 0.5, 0.99
    QTest::newRow("one") << "sqlite"
                         << QStringList{advertRow(1, QStringLiteral("甲")),
                                        advertRow(2, QStringLiteral("乙"))}
                         << 1
                         << QStringList{QStringLiteral("甲"), QStringLiteral("甲"),
                                        QStringLiteral("甲")};
    QTest::newRow("none of kind 1")
        << "sqlite"
        << QStringList{advertRow(2, QStringLiteral("乙")), advertRow(0, QStringLiteral("丙"))} << 0
        << QStringList{QStringLiteral(""), QStringLiteral(""), QStringLiteral("")};
    QTest::newRow("empty table") << "sqlite" << QStringList{} << 0
                                 << QStringList{QStringLiteral(""), QStringLiteral(""),
                                                QStringLiteral("")};
    QTest::newRow("two among others")
        << "postgres"
        << QStringList{advertRow(1, QStringLiteral("a")), advertRow(3, QStringLiteral("x")),
                       advertRow(1, QStringLiteral("b"))}
        << 2 << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b")};
  }
  void rotatesKindOneOnly() {
    QFETCH(QString, backend);
    QFETCH(QStringList, rows);
    QFETCH(int, count);
    QFETCH(QStringList, shown);
    QString ado;
    SERVICE_DB(backend, rows, ado);
    Service s(ado);
    const QList<double> draws{0.0, 0.5, 0.99};
    QStringList texts;
    for (double x : draws) {
      // The draw function is fixed to x, so each tick picks a known position.
      const AdvertTick tick = RotateAdvert(s.db, [x] { return x; });
      QVERIFY(tick.ran);
      QCOMPARE(tick.count, count);
      texts << (tick.shown ? tick.shown->text : QString());
      if (tick.shown)
        QCOMPARE(tick.shown->address, QStringLiteral("http://ad.example/") + tick.shown->text);
    }
    // Without an order the rows come in insertion order on both backends here.
    QCOMPARE(texts, shown);
  }

  void tickLeavesStopRequestAlone() {
    QString ado;
    SERVICE_DB(QStringLiteral("sqlite"), QStringList{advertRow(1, QStringLiteral("a"))}, ado);
    Service s(ado);
    // Unlike the configuration load, the tick must leave this flag set.
    s.stop.set();  // a user's stop request made just before the tick
    const AdvertTick tick = RotateAdvert(s.db);
    QVERIFY(tick.ran);
    QCOMPARE(tick.count, 1);
    QVERIFY(s.stop.isSet());
  }

  void tickWithoutConnectionEndsQuietly() {
    StopFlag stop;
    ServiceDatabase db(stop);
    db.InitDatabaseObjects();
    // A connector that only sets stop makes the tick report that it did not run, without any
    // message check needed.
    db.setConnector([&] { stop.set(); });
    QVERIFY(!RotateAdvert(db).ran);
  }

  void addressesThatMayOpen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");  // empty: nothing opens
    QTest::newRow("http") << "http://web.svc.example/download/help.asp"
                          << "http://web.svc.example/download/help.asp";
    QTest::newRow("bare host") << "www.svc.example/pay"
                               << "http://www.svc.example/pay";
    QTest::newRow("mail") << "mailto:help@svc.example"
                          << "mailto:help@svc.example";
    QTest::newRow("blanks around") << "  https://a.example/ "
                                   << "https://a.example/";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("local file") << "file:///bin/sh"
                                << "";
    QTest::newRow("script") << "javascript:alert(1)"
                            << "";
  }
  void addressesThatMayOpen() {
    QFETCH(QString, text);
    QFETCH(QString, url);
    QCOMPARE(config::links::addressUrl(text).toString(), url);
    common::dialogs::DialogCapture capture;
    QCOMPARE(config::links::openAddress(text), !url.isEmpty());
    QCOMPARE(capture.openedUrls.size(), url.isEmpty() ? 0 : 1);
    // Nothing opens without the user being told why.
    const QString why = text.trimmed().isEmpty()
                            ? QStringLiteral("该链接的地址尚未设置，无法打开")
                            : QStringLiteral("该地址不是网页地址，无法打开：") + text.trimmed();
    QCOMPARE(capture.messages, url.isEmpty() ? QStringList{why} : QStringList{});
  }

  void helpAddressJoinsDirectly_data() {
    QTest::addColumn<QString>("web");
    QTest::addColumn<QString>("help");
    QTest::newRow("trailing slash") << "http://w.example/"
                                    << "http://w.example/download/help.asp";
    // helpPageAddress appends download/help.asp with no slash of its own, so a web address without
    // a trailing slash runs straight into the path.
    QTest::newRow("no slash") << "http://w.example"
                              << "http://w.exampledownload/help.asp";
  }
  void helpAddressJoinsDirectly() {
    QFETCH(QString, web);
    QFETCH(QString, help);
    QCOMPARE(config::links::helpPageAddress(web), help);
  }
};

QTEST_MAIN(ConfigTest)
#include "tst_config.moc"
