#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "common/AccountContext.h"
#include "common/ClientSettings.h"
#include "database/ServiceDatabase.h"
#include "mainwindow/KeywordPage.h"
#include "mainwindow/ResultWalker.h"
#include "mainwindow/StatusPanel.h"
#include "startup/AccountConfirmation.h"
#include "tests/support/RunAccess.h"
#include "tests/support/TestDatabases.h"
#include "testsites/Engines.h"
#include "testsites/SiteServer.h"
#include "testsites/WebEngineEnvironment.h"

// The keyword tab over a fresh database with one signed-in account, its walker on the simulated
// engines served from the server's own threads.
namespace kwtest {

inline void browserEnvironment() {
  testsites::prepareWebEngineEnvironment();
}

// The simulated engines on one server; client.ini's engine addresses point at it.
struct Engines {
  testsites::SiteServer server;
  testsites::SimulatedEngines engines;
  bool start() {
    engines.registerOn(server);
    if (!server.start()) return false;
    ClientSettings settings;
    settings.set(QStringLiteral("google_url"), url(QStringLiteral("google")));
    settings.set(QStringLiteral("google_fr_url"), url(QStringLiteral("google-fr")));
    settings.set(QStringLiteral("baidu_url"), url(QStringLiteral("baidu")));
    settings.set(QStringLiteral("sogou_url"), url(QStringLiteral("sogou")));
    ClientSettings::setCurrent(settings);
    return true;
  }
  QString url(const QString& engine) const {
    return testsites::SimulatedEngines::baseUrl(engine, server.port());
  }
};

struct Keyword {
  QString keyword;
  QString target;
  QString kind = QStringLiteral("百度");
  QString url;        // engine base address
  QVariant page = 1;  // lnowpage
  QString state = QStringLiteral("激活");
  QVariant up = 0;
  QVariant memEnd = QStringLiteral("2000-01-01 00:00:00");  // a free keyword
  QString code;  // owner; the fixture's account when empty
};

class Fixture {
 public:
  QTemporaryDir dir;
  QString ado;
  StopFlag stop;
  ServiceDatabase db{stop};
  // Fixture rows and checks (the administrator's connection on a guarded database).
  testsupport::RunAccess access{db};
  ServiceDatabase& rows() { return access.rows(); }
  AccountContext account;
  QWidget window;
  QWidget* page = nullptr;
  StatusPanel* status = nullptr;
  QLabel* busy = nullptr;
  KeywordPage* kw = nullptr;

  // The keyword page's controls, found by object name.
  template <class T>
  T* child(const char* name) const {
    return kw->findChild<T*>(QLatin1String(name));
  }

  // Opens the database (an ADO string) and builds the tab; false with a failed check otherwise.
  // On a guarded database the account signs in first, as the login does.
  bool open(const QString& adoString, const QString& code = QStringLiteral("S0900002")) {
    ado = adoString;
    db.InitDatabaseObjects();
    access.open(ado);
    const Statement insert =
        Statement(QStringLiteral("insert into luser_domain(lcode_disc,lusername,lpass,lemail) "
                                 "values (:c,:u,'abcdef12',:e)"))
            .bind(QStringLiteral("c"), code)
            .bind(QStringLiteral("u"), QString(QStringLiteral("u") + code.toLower()))
            .bind(QStringLiteral("e"), QString(code.toLower() + QStringLiteral("@demo.test")));
    rows().execute(insert);
    rows().query(rows().rsmain,
                 Statement(QStringLiteral("select lid from luser_domain where lcode_disc=:c"))
                     .bind(QStringLiteral("c"), code));
    rows().rsmain.moveFirst();
    account.rowId = rows().rsmain.text(QStringLiteral("lid"));
    if (!access.signIn(code)) return false;
    account.code = code;
    account.digest = QStringLiteral("abcdef12");
    page = new QWidget(&window);
    page->setObjectName(QStringLiteral("TabControlPage3"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(page);
    status = new StatusPanel(&window);
    status->setObjectName(QStringLiteral("floadtxt"));
    busy = new QLabel(QStringLiteral("0"), &window);
    busy->setObjectName(QStringLiteral("lhide_process"));
    busy->hide();
    kw = new KeywordPage(page, db, stop, *status, *busy, [this] { return GetMyCode(db, account); });
    // No verification window unless a test asks for it: a verification page is then asked once
    // more by itself.
    kw->walker().setVerifier({});
    window.resize(1200, 800);
    return true;
  }

  qint64 addKeyword(const Keyword& k) {
    ServiceDatabase& records = rows();
    records.execute(
        Statement(QStringLiteral(
                      "insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lkind,lsearchurl,"
                      "lnowpage,lstate,lup,lmemtimeend) values (:c,:k,:t,:kind,:url,:p,:s,:up,:m)"))
            .bind(QStringLiteral("c"), k.code.isEmpty() ? account.code : k.code)
            .bind(QStringLiteral("k"), k.keyword)
            .bind(QStringLiteral("t"), k.target)
            .bind(QStringLiteral("kind"), k.kind)
            .bind(QStringLiteral("url"), k.url)
            .bind(QStringLiteral("p"), k.page)
            .bind(QStringLiteral("s"), k.state)
            .bind(QStringLiteral("up"), k.up)
            .bind(QStringLiteral("m"), k.memEnd));
    records.query(records.rsmain,
                  Statement(QStringLiteral("select max(lid) as m from lkeyrecordsql")));
    records.rsmain.moveFirst();
    return records.rsmain.value(QStringLiteral("m")).toLongLong();
  }

  // One column of one keyword record, as text.
  QString field(qint64 lid, const QString& column) {
    ServiceDatabase& records = rows();
    records.query(records.rsmain,
                  Statement(QStringLiteral("select * from lkeyrecordsql where lid=:id"))
                      .bind(QStringLiteral("id"), lid));
    if (records.rsmain.recordCount() != 1) return QStringLiteral("<no row>");
    records.rsmain.moveFirst();
    return records.rsmain.text(column);
  }

  int count(const QString& where = QStringLiteral("1=1")) {
    ServiceDatabase& records = rows();
    records.query(
        records.rsmain,
        Statement(QStringLiteral("select count(*) as n from lkeyrecordsql where ") + where));
    records.rsmain.moveFirst();
    return records.rsmain.value(QStringLiteral("n")).toInt();
  }

  static QString day(int offset) {
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(" 00:00:00");
  }
};

}  // namespace kwtest
