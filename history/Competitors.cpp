#include "history/Competitors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "database/SqlTransaction.h"

namespace history {

QStringList competitorSchema() {
  return {QStringLiteral("CREATE TABLE IF NOT EXISTS competitor (account TEXT NOT NULL, "
                         "keyword_id INTEGER NOT NULL, position INTEGER NOT NULL, "
                         "site TEXT NOT NULL, PRIMARY KEY (account, keyword_id, position))"),
          QStringLiteral("CREATE TABLE IF NOT EXISTS competitor_rank (id INTEGER PRIMARY KEY, "
                         "record_id INTEGER NOT NULL, site TEXT NOT NULL, page INTEGER NOT NULL, "
                         "pages_walked INTEGER NOT NULL)"),
          QStringLiteral("CREATE INDEX IF NOT EXISTS competitor_rank_record ON competitor_rank "
                         "(record_id)")};
}

QStringList readCompetitors(const QSqlDatabase& db, const QString& account, qint64 keywordId) {
  QStringList out;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(
      QStringLiteral("SELECT site FROM competitor WHERE account = :account AND "
                     "keyword_id = :id ORDER BY position LIMIT :most"));
  q.bindValue(QStringLiteral(":account"), account);
  q.bindValue(QStringLiteral(":id"), keywordId);
  q.bindValue(QStringLiteral(":most"), kMaxCompetitors);
  if (!q.exec()) return out;
  while (q.next()) out << q.value(0).toString();
  return out;
}

bool writeCompetitors(const QSqlDatabase& db, const QString& account,
                      const QList<qint64>& keywordIds, const QStringList& sites, QString* error) {
  SqlTransaction transaction(db);
  if (!transaction.begun()) {
    *error = db.lastError().text();
    return false;
  }
  QSqlQuery q(db);
  for (const qint64 keywordId : keywordIds) {
    q.prepare(
        QStringLiteral("DELETE FROM competitor WHERE account = :account AND keyword_id = :id"));
    q.bindValue(QStringLiteral(":account"), account);
    q.bindValue(QStringLiteral(":id"), keywordId);
    if (!q.exec()) {
      *error = q.lastError().text();
      return false;
    }
    for (int i = 0; i < sites.size() && i < kMaxCompetitors; ++i) {
      q.prepare(
          QStringLiteral("INSERT INTO competitor (account, keyword_id, position, site) "
                         "VALUES (:account, :id, :position, :site)"));
      q.bindValue(QStringLiteral(":account"), account);
      q.bindValue(QStringLiteral(":id"), keywordId);
      q.bindValue(QStringLiteral(":position"), i);
      q.bindValue(QStringLiteral(":site"), sites[i]);
      if (!q.exec()) {
        *error = q.lastError().text();
        return false;
      }
    }
  }
  if (transaction.commit()) return true;
  *error = db.lastError().text();
  return false;
}

bool insertSiteRanks(const QSqlDatabase& db, qint64 recordId, const QVector<SiteRank>& ranks,
                     QString* error) {
  QSqlQuery q(db);
  for (const SiteRank& r : ranks) {
    q.prepare(
        QStringLiteral("INSERT INTO competitor_rank (record_id, site, page, pages_walked, place, "
                       "overall) VALUES (:record, :site, :page, :walked, :place, :overall)"));
    q.bindValue(QStringLiteral(":record"), recordId);
    q.bindValue(QStringLiteral(":site"), r.site);
    q.bindValue(QStringLiteral(":page"), r.page);
    q.bindValue(QStringLiteral(":walked"), r.pagesWalked);
    q.bindValue(QStringLiteral(":place"), r.place > 0 ? QVariant(r.place) : QVariant());
    q.bindValue(QStringLiteral(":overall"), r.overall > 0 ? QVariant(r.overall) : QVariant());
    if (!q.exec()) {
      *error = q.lastError().text();
      return false;
    }
  }
  return true;
}

QHash<qint64, QVector<SiteRank>> readSiteRanks(const QSqlDatabase& db, const QString& account,
                                               qint64 keywordId) {
  QHash<qint64, QVector<SiteRank>> out;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(
      QStringLiteral("SELECT c.record_id, c.site, c.page, c.pages_walked, c.place, c.overall "
                     "FROM competitor_rank c JOIN rank_record r ON r.id = c.record_id WHERE "
                     "r.account = :account AND "
                     "r.keyword_id = :id ORDER BY c.id"));
  q.bindValue(QStringLiteral(":account"), account);
  q.bindValue(QStringLiteral(":id"), keywordId);
  if (!q.exec()) return out;
  while (q.next())
    out[q.value(0).toLongLong()].append(SiteRank{q.value(1).toString(), q.value(2).toInt(),
                                                 q.value(3).toInt(), q.value(4).toInt(),
                                                 q.value(5).toInt()});
  return out;
}

QHash<qint64, QVector<SiteRank>> readLatestSiteRanks(const QSqlDatabase& db,
                                                     const QString& account) {
  QHash<qint64, QVector<SiteRank>> out;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral(
      "SELECT r.keyword_id, c.site, c.page, c.pages_walked, c.place, c.overall "
      "FROM competitor_rank c JOIN rank_record r ON r.id = c.record_id "
      "WHERE r.account = :account AND r.keyword_id <> 0 AND r.id = (SELECT MAX(c2.record_id) "
      "FROM competitor_rank c2 JOIN rank_record r2 ON r2.id = c2.record_id "
      "WHERE r2.account = r.account AND r2.keyword_id = r.keyword_id) ORDER BY c.id"));
  q.bindValue(QStringLiteral(":account"), account);
  if (!q.exec()) return out;
  while (q.next())
    out[q.value(0).toLongLong()].append(SiteRank{q.value(1).toString(), q.value(2).toInt(),
                                                 q.value(3).toInt(), q.value(4).toInt(),
                                                 q.value(5).toInt()});
  return out;
}

}  // namespace history
