// The guarded deployment against the open one on the same PostgreSQL server: the sign-in, the
// keyword list, the rank update's writes and the purchase, each timed as the client runs it (the
// client role, straight to the server), rounds alternating between the two databases; medians.
//
//   bench_guarded [rounds]        (needs SEO_PG_HOST / SEO_PG_PORT, as the tests do)
#include <QCoreApplication>
#include <QDate>
#include <cstdio>
#include <functional>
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
  std::vector<qint64> keywords;
  qint64 account = 0;
  std::vector<double> signIn, list, writes, purchase;
};

// Milliseconds one call of op takes, as the median of n calls.
double timed(int n, const std::function<void()>& op) {
  std::vector<double> each;
  for (int i = 0; i < n; ++i) {
    const qint64 start = bench::monotonicNs();
    op();
    each.push_back(bench::msSince(start));
  }
  return bench::median(each);
}

void round(Side& side) {
  StopFlag stop;
  ServiceDatabase db(stop);
  db.open(side.client);
  // The sign-in's statements: the account, its grade, the login recorded.
  const qint64 account = side.account;
  side.signIn.push_back(timed(20, [&] {
    db.query(db.rslist, loginsql::findAccount(2, kCode, kDigest), false);
    db.query(db.rslist, loginsql::gradeFor(600), false);
    db.execute(loginsql::recordLogin(QDate::currentDate().toString(Qt::ISODate), account), false);
    db.rslist.close();
  }));
  side.list.push_back(timed(20, [&] {
    db.query(db.rslist, keywordsql::listKeywords(kCode), false);
    db.rslist.close();
  }));
  // The rank update writes one row per keyword.
  const QString now = QDate::currentDate().toString(Qt::ISODate);
  side.writes.push_back(timed(5,
                              [&] {
                                for (qint64 lid : side.keywords)
                                  db.execute(keywordsql::rankMoved(2, now, lid), false);
                              }) /
                        double(side.keywords.size()));
  side.purchase.push_back(timed(10, [&] {
    account::purchase::buy(db, {kCode, side.keywords.front(), 1, 20, QDate::currentDate()});
  }));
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
  Side sides[2] = {{QStringLiteral("open"), open->client, {}, 0, {}, {}, {}, {}},
                   {QStringLiteral("guarded"), guarded->client, {}, 0, {}, {}, {}, {}}};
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
    for (int r = 0; r < rounds; ++r) {
      // Alternating, so that a burst of other work on the machine falls on both.
      round(sides[r % 2]);
      round(sides[(r + 1) % 2]);
    }
  } catch (const DbError& e) {
    std::fprintf(stderr, "bench_guarded: %s\n", qPrintable(e.description()));
    return 1;
  }
  std::printf("%d rounds each, medians in ms per operation (straight to PostgreSQL)\n", rounds);
  std::printf("%-24s %10s %10s %8s\n", "operation", "open", "guarded", "ratio");
  struct Row {
    const char* name;
    std::vector<double> Side::*figures;
    const char* figure;
  };
  const Row rows[] = {{"sign-in (3 statements)", &Side::signIn, "guarded/open sign-in"},
                      {"keyword list (20)", &Side::list, "guarded/open keyword list"},
                      {"rank-update write", &Side::writes, "guarded/open rank-update write"},
                      {"purchase", &Side::purchase, "guarded/open purchase"}};
  for (const Row& row : rows) {
    const double a = bench::median(sides[0].*row.figures);
    const double b = bench::median(sides[1].*row.figures);
    std::printf("%-24s %10.3f %10.3f %8.2f\n", row.name, a, b, bench::ratio(b, a));
  }
  for (const Row& row : rows)
    bench::printSummaryRatio(
        row.figure,
        bench::ratio(bench::median(sides[1].*row.figures), bench::median(sides[0].*row.figures)),
        "<= 1.3");
  for (const QString& admin : admins) testsupport::dropPostgresDatabase(admin);
  return 0;
}
