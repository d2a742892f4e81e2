// Seeds the demo's rank history: a few weeks of records for one account's keywords, read from
// the stand-in service's SQLite database. Does nothing when the account has records already.
//   seo-history-seed SERVICE_DB ACCOUNT_CODE HISTORY_FILE
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>

#include "history/DemoHistory.h"
#include "history/HistoryStore.h"

namespace {

// Reads the account's keywords ordered by lid. It returns an empty list when the database cannot
// be opened or the query fails.
QVector<history::DemoKeyword> keywordsOf(const QString& serviceDb, const QString& account) {
  QVector<history::DemoKeyword> out;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("svc"));
    db.setDatabaseName(serviceDb);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (db.open()) {
      QSqlQuery q(db);
      q.prepare(
          QStringLiteral("SELECT lid, lkeyword, ltarget, lkind, lnowpage FROM lkeyrecordsql "
                         "WHERE lcode_disc = ? ORDER BY lid"));
      q.addBindValue(account);
      if (q.exec()) {
        while (q.next())
          out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                      q.value(3).toString(), q.value(4).toInt()});
      }
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("svc"));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream err(stderr);
  const QStringList args = app.arguments();
  if (args.size() != 4) {
    err << "usage: seo-history-seed SERVICE_DB ACCOUNT_CODE HISTORY_FILE\n";
    // Exit 2 is for wrong usage, 1 for failures, and 0 for success or for nothing to do.
    return 2;
  }
  const QString account = args[2];
  const auto keywords = keywordsOf(args[1], account);
  // An account with no keywords, or an unreadable database, ends here with exit 1.
  if (keywords.isEmpty()) {
    err << "seo-history-seed: no keywords for " << account << "\n";
    return 1;
  }
  history::HistoryStore store(args[3]);
  if (!store.open()) {
    err << "seo-history-seed: " << store.errorMessage() << "\n";
    return 1;
  }
  const auto& first = keywords.first();
  // Any stored record of the first keyword counts as the account being seeded already, so a second
  // run adds nothing.
  if (!store.recordsFor(account, first.id, first.keyword, first.target).isEmpty()) return 0;
  const auto records = history::demoHistory(account, keywords, QDate::currentDate());
  if (!store.recordAll(records)) {
    err << "seo-history-seed: " << store.errorMessage() << "\n";
    return 1;
  }
  QTextStream(stdout) << "seo-history-seed: " << records.size() << " records for " << account
                      << "\n";
  return 0;
}
