// The guarded deployment against the open one on the same PostgreSQL server: the sign-in, the
// keyword list, the rank update's writes and the purchase, each timed as the client runs it (the
// client role, straight to the server); medians. Beside the time the client waits, the processor
// time the server's backend spent per operation (its /proc schedstat, the server on this
// machine): with thousands of clients that, not the commit's wait for the disk, is the server's
// capacity, and the summary rows are its ratios. Each round holds a connection to both databases
// and runs every operation in small groups, alternating between the two, so that a burst of other
// work on the machine falls on both alike; the figures are medians over the groups.
//
//   bench_guarded [rounds]        (needs SEO_PG_HOST / SEO_PG_PORT, as the tests do)
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "account/KeywordPurchase.h"
#include "bench/support/Figures.h"
#include "bench/support/SummaryLine.h"
#include "database/ServiceDatabase.h"
#include "mainwindow/KeywordStatements.h"
#include "startup/LoginStatements.h"
#include "tests/support/TestDatabases.h"

namespace {

constexpr int kKeywords = 20;
// Groups of each operation per side and round, alternating sides.
constexpr int kGroups = 6;
const QString kCode = QStringLiteral("b200");
const QString kDigest = QStringLiteral("5ebe2294");

bool seed(const QString& admin) {
  QStringList sql = {
      QStringLiteral("insert into luser_domain(lcode_disc,lusername,lpass,lcode_disc_from,"
                     "lmoneynow) values ('b200','buyer','5ebe2294','p100',100000000)"),
      QStringLiteral("insert into luser_domain(lcode_disc,lusername) values ('p100','promoter')"),
      QStringLiteral("insert into lconfig_all(lmoneyone_seo) values (20)")};
  for (int i = 0; i < kKeywords; ++i)
    sql << QStringLiteral(
               "insert into lkeyrecordsql(lcode_disc,lkeyword,ltarget) values "
               "('b200','keyword %1','http://a.cn/')")
               .arg(i);
  for (const QString& s : sql) {
    const QString error = testsupport::exec(admin, s);
    if (!error.isEmpty()) {
      std::fprintf(stderr, "seed: %s\n", qPrintable(error));
      return false;
    }
  }
  return true;
}

struct Side {
  QString name;
  QString client;
  QString admin;
  std::vector<qint64> keywords;
  qint64 account = 0;
  std::vector<double> signIn, list, writes, purchase;
  std::vector<double> signInCpu, listCpu, writesCpu, purchaseCpu;
};

// Nanoseconds the process has run on a processor (the first field of /proc/<pid>/schedstat).
qint64 cpuNs(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/schedstat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return f.readAll().split(' ').value(0).toLongLong();
}

// The server process that serves the client's connection to the side's database (the only one
// there besides the admin's own).
qint64 backendOf(const Side& side) {
  return testsupport::scalar(side.admin,
                             QStringLiteral("select pid from pg_stat_activity where datname = "
                                            "current_database() and pid <> pg_backend_pid() and "
                                            "backend_type = 'client backend' limit 1"))
      .toLongLong();
}

// A group of n calls of op: their median in ms into wall, and the backend's mean processor time
// per call in ms into cpu.
void timed(int n, qint64 backend, std::vector<double>& wall, std::vector<double>& cpu,
           const std::function<void()>& op) {
  std::vector<double> each;
  const qint64 cpuStart = cpuNs(backend);
  for (int i = 0; i < n; ++i) {
    const qint64 start = bench::monotonicNs();
    op();
    each.push_back(bench::msSince(start));
  }
  wall.push_back(bench::median(each));
  cpu.push_back((cpuNs(backend) - cpuStart) / 1e6 / n);
}

// One operation of the client, as the bench runs it on one side's connection.
struct Operation {
  int calls;            // per group
  double perOperation;  // the figure per call is divided by this (the writes: one per keyword)
  std::vector<double> Side::*wall;
  std::vector<double> Side::*cpu;
  std::function<void(Side&, ServiceDatabase&)> run;
};

void round(Side (&sides)[2], int roundIndex) {
  StopFlag stops[2];
  std::unique_ptr<ServiceDatabase> dbs[2];
  qint64 backends[2];
  for (int s = 0; s < 2; ++s) {
    dbs[s] = std::make_unique<ServiceDatabase>(stops[s]);
    dbs[s]->open(sides[s].client);
    backends[s] = backendOf(sides[s]);
  }
  const QString today = QDate::currentDate().toString(Qt::ISODate);
  const Operation operations[] = {
      // The sign-in's statements: the account, its grade, the login recorded.
      {10, 1.0, &Side::signIn, &Side::signInCpu,
       [&](Side& side, ServiceDatabase& db) {
         db.query(db.rslist, loginsql::findAccount(2, kCode, kDigest), false);
         db.query(db.rslist, loginsql::gradeFor(600), false);
         db.execute(loginsql::recordLogin(today, side.account), false);
         db.rslist.close();
       }},
      {10, 1.0, &Side::list, &Side::listCpu,
       [&](Side&, ServiceDatabase& db) {
         db.query(db.rslist, keywordsql::listKeywords(kCode), false);
         db.rslist.close();
       }},
      // The rank update writes one row per keyword.
      {2, double(kKeywords), &Side::writes, &Side::writesCpu,
       [&](Side& side, ServiceDatabase& db) {
         for (qint64 lid : side.keywords) db.execute(keywordsql::rankMoved(2, today, lid), false);
       }},
      {5, 1.0, &Side::purchase, &Side::purchaseCpu,
       [&](Side& side, ServiceDatabase& db) {
         account::purchase::buy(db, {kCode, side.keywords.front(), 1, 20, QDate::currentDate()});
       }},
  };
  for (const Operation& op : operations) {
    // One call before them, untimed: a new connection's first call reads the catalog and plans
    // its statements (and compiles the guarded functions), once per connection.
    for (int s = 0; s < 2; ++s) op.run(sides[s], *dbs[s]);
    for (int g = 0; g < kGroups; ++g) {
      for (int k = 0; k < 2; ++k) {
        const int s = (g + roundIndex + k) % 2;
        Side& side = sides[s];
        timed(op.calls, backends[s], side.*op.wall, side.*op.cpu, [&] { op.run(side, *dbs[s]); });
        (side.*op.wall).back() /= op.perOperation;
        (side.*op.cpu).back() /= op.perOperation;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
  QString why;
  const auto open = testsupport::createClientDatabase(false, &why);
  const auto guarded = open ? testsupport::createClientDatabase(true, &why) : open;
  if (!open || !guarded) {
    std::fprintf(stderr, "bench_guarded: %s\n", qPrintable(why));
    return 1;
  }
  Side sides[2];
  sides[0].name = QStringLiteral("open");
  sides[0].client = open->client;
  sides[0].admin = open->admin;
  sides[1].name = QStringLiteral("guarded");
  sides[1].client = guarded->client;
  sides[1].admin = guarded->admin;
  const QString admins[2] = {open->admin, guarded->admin};
  for (int s = 0; s < 2; ++s) {
    if (!seed(admins[s])) return 1;
    sides[s].account =
        testsupport::scalar(admins[s],
                            QStringLiteral("select lid from luser_domain where lcode_disc='b200'"))
            .toLongLong();
    for (int i = 0; i < kKeywords; ++i)
      sides[s].keywords.push_back(
          testsupport::scalar(admins[s],
                              QStringLiteral("select lid from lkeyrecordsql where lkeyword="
                                             "'keyword %1'")
                                  .arg(i))
              .toLongLong());
  }
  try {
    for (int r = 0; r < rounds; ++r) round(sides, r);
  } catch (const DbError& e) {
    std::fprintf(stderr, "bench_guarded: %s\n", qPrintable(e.description()));
    return 1;
  }
  std::printf("%d rounds of %d groups each, medians in ms per operation (straight to PostgreSQL)\n",
              rounds, kGroups);
  std::printf("%-24s %10s %10s %8s   %10s %10s %8s\n", "operation", "open", "guarded", "ratio",
              "server cpu", "guarded", "ratio");
  struct Row {
    const char* name;
    std::vector<double> Side::*wall;
    std::vector<double> Side::*cpu;
    const char* figure;
  };
  const Row rows[] = {{"sign-in (3 statements)", &Side::signIn, &Side::signInCpu,
                       "guarded/open sign-in, server processor time"},
                      {"keyword list (20)", &Side::list, &Side::listCpu,
                       "guarded/open keyword list, server processor time"},
                      {"rank-update write", &Side::writes, &Side::writesCpu,
                       "guarded/open rank-update write, server processor time"},
                      {"purchase", &Side::purchase, &Side::purchaseCpu,
                       "guarded/open purchase, server processor time"}};
  for (const Row& row : rows) {
    const double a = bench::median(sides[0].*row.wall), b = bench::median(sides[1].*row.wall);
    const double ca = bench::median(sides[0].*row.cpu), cb = bench::median(sides[1].*row.cpu);
    std::printf("%-24s %10.3f %10.3f %8.2f   %10.3f %10.3f %8.2f\n", row.name, a, b,
                bench::ratio(b, a), ca, cb, bench::ratio(cb, ca));
  }
  for (const Row& row : rows)
    bench::printSummaryRatio(
        row.figure,
        bench::ratio(bench::median(sides[1].*row.cpu), bench::median(sides[0].*row.cpu)), "<= 1.3");
  for (const QString& admin : admins) testsupport::dropPostgresDatabase(admin);
  return 0;
}
