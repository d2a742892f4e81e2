#include "bench/mainwindow/KeywordBenchRig.h"

#include <QVBoxLayout>

#include "browser/Browser.h"
#include "common/ClientSettings.h"
#include "common/widgets/Dialogs.h"
#include "database/Schema.h"
#include "mainwindow/EngineTable.h"

KeywordBenchRig::KeywordBenchRig(const KeywordBenchSetup& setup) : setup_(setup) {
  QList<testsites::EngineScenario> table;
  for (int k = 0; k < setup.keywords; ++k) {
    testsites::EngineScenario s;
    s.keyword = keyword(k);
    s.pages = setup.resultPages;
    s.placed.insert(setup.position,
                    QStringLiteral("http://www.%1-%2.example.com/").arg(setup.targetHost).arg(k));
    table << s;
  }
  engines_ = std::make_unique<testsites::SimulatedEngines>(table);
  engines_->registerOn(server);
  if (!server.start()) return;
  base = testsites::SimulatedEngines::baseUrl(QStringLiteral("baidu"), server.port());
  ClientSettings settings;
  settings.set(QStringLiteral("baidu_url"), base);
  ClientSettings::setCurrent(settings);

  db.InitDatabaseObjects();
  db.open(QStringLiteral("Provider=SQLite;Data Source=") +
          dir_.filePath(QStringLiteral("bench.sqlite")));
  for (const QString& sql : schemaStatements(Dialect::Sqlite)) db.execute(Statement(sql));
  for (int k = 0; k < setup.keywords; ++k)
    db.execute(
        Statement(
            QStringLiteral("insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget,lkind,lsearchurl,"
                           "lnowpage,lstate) values (:c,:k,:t,'百度',:u,:p,'激活')"))
            .bind(QStringLiteral("c"), code)
            .bind(QStringLiteral("k"), keyword(k))
            .bind(QStringLiteral("t"),
                  QStringLiteral("www.%1-%2.example.com").arg(setup.targetHost).arg(k))
            .bind(QStringLiteral("u"), base)
            .bind(QStringLiteral("p"), setup.storedPage));

  auto* page = new QWidget(&window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(page);
  status = new StatusPanel(&window);
  kw = std::make_unique<KeywordPage>(page, db, stop, *status, busy_, [this] { return code; });
  window.resize(1200, 800);
  window.show();
  // Warm-up: the first navigation starts the browser's processes.
  if (setup.warmUp) {
    common::dialogs::DialogCapture capture;
    kw->web0Browser().navigateAndWait(mainwindow::engines::resultsAddress(base, keyword(0), 1),
                                      30000);
  }
  ready_ = true;
}

int KeywordBenchRig::pagesServed() const {
  int n = 0;
  for (int k = 0; k < setup_.keywords; ++k)
    n += int(engines_->pagesServed(QStringLiteral("baidu"), keyword(k)).size());
  return n;
}
