/*
 * Converts a keyword's device to and from the user's text, and keeps each keyword's group and
 * device in the keyword_tag table of the history file, one row per account and keyword id. Only
 * tags that differ from the default, desktop with no group, have a row: writeKeywordTags deletes
 * the row of a plain tag and replaces the row of any other. A keyword missing from
 * readKeywordTags' result therefore stands for the default.
 */
#include "history/KeywordTags.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "database/SqlTransaction.h"

namespace history {

QString deviceText(Device device) {
  return device == Device::Mobile ? QStringLiteral("手机") : QStringLiteral("电脑");
}

Device deviceFromText(const QString& text, bool* ok) {
  const QString t = text.trimmed().toLower();
  // The text is trimmed and lower-cased first, so " Mobile " gives Mobile with ok true; an
  // unrecognised word such as "tablet" gives Desktop with ok false, and empty text counts as a
  // valid desktop.
  const bool mobile = t == QStringLiteral("手机") || t == QLatin1String("mobile");
  if (ok)
    *ok = mobile || t.isEmpty() || t == QStringLiteral("电脑") || t == QLatin1String("desktop") ||
          t == QLatin1String("pc");
  return mobile ? Device::Mobile : Device::Desktop;
}

QStringList keywordTagSchema() {
  // IF NOT EXISTS lets the statement run on every open; the (account, keyword_id) key is what lets
  // INSERT OR REPLACE overwrite a keyword's earlier tag.
  return {
      QStringLiteral("CREATE TABLE IF NOT EXISTS keyword_tag (account TEXT NOT NULL, "
                     "keyword_id INTEGER NOT NULL, group_name TEXT NOT NULL DEFAULT '', "
                     "device INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (account, keyword_id))")};
}

QHash<qint64, KeywordTag> readKeywordTags(const QSqlDatabase& db, const QString& account) {
  QHash<qint64, KeywordTag> out;
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral(
      "SELECT keyword_id, group_name, device FROM keyword_tag WHERE account = :account"));
  q.bindValue(QStringLiteral(":account"), account);
  // A failed query gives an empty hash, which reads the same as no tags.
  if (!q.exec()) return out;
  while (q.next())
    out.insert(q.value(0).toLongLong(),
               KeywordTag{q.value(1).toString(),
                          q.value(2).toInt() == 1 ? Device::Mobile : Device::Desktop});
  return out;
}

bool writeKeywordTags(const QSqlDatabase& db, const QString& account,
                      const QHash<qint64, KeywordTag>& tags, QString* error) {
  SqlTransaction transaction(db);
  if (!transaction.begun()) {
    *error = db.lastError().text();
    return false;
  }
  QSqlQuery q(db);
  for (auto it = tags.begin(); it != tags.end(); ++it) {
    const bool plain = it->group.isEmpty() && it->device == Device::Desktop;
    // The statement is prepared for each tag, because a plain tag and any other tag need different
    // SQL.
    q.prepare(plain
                  ? QStringLiteral("DELETE FROM keyword_tag WHERE account = :account AND "
                                   "keyword_id = :id")
                  : QStringLiteral("INSERT OR REPLACE INTO keyword_tag (account, keyword_id, "
                                   "group_name, device) VALUES (:account, :id, :group, :device)"));
    q.bindValue(QStringLiteral(":account"), account);
    q.bindValue(QStringLiteral(":id"), it.key());
    if (!plain) {
      q.bindValue(QStringLiteral(":group"), it->group);
      q.bindValue(QStringLiteral(":device"), it->device == Device::Mobile ? 1 : 0);
    }
    // The first failed statement returns before the commit, with its error text.
    if (!q.exec()) {
      *error = q.lastError().text();
      return false;
    }
  }
  if (!transaction.commit()) {
    *error = db.lastError().text();
    return false;
  }
  return true;
}

}  // namespace history
