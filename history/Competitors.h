#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include "history/RankRecord.h"

class QSqlDatabase;

// The competitors of a keyword (at most five sites per keyword of an account, table competitor)
// and where each stood in a check (table competitor_rank, one row per site and record), kept in
// the history file beside the records.
namespace history {

inline constexpr int kMaxCompetitors = 5;

QStringList competitorSchema();
QStringList readCompetitors(const QSqlDatabase& db, const QString& account, qint64 keywordId);
// Replaces the lists of these keywords by the same sites, all in one transaction.
bool writeCompetitors(const QSqlDatabase& db, const QString& account,
                      const QList<qint64>& keywordIds, const QStringList& sites, QString* error);
// Inside the caller's transaction: the competitors' ranks of one record.
bool insertSiteRanks(const QSqlDatabase& db, qint64 recordId, const QVector<SiteRank>& ranks,
                     QString* error);
// The competitors' ranks of a keyword's records, by record.
QHash<qint64, QVector<SiteRank>> readSiteRanks(const QSqlDatabase& db, const QString& account,
                                               qint64 keywordId);

// The competitors' ranks of each keyword of the account at its latest check that recorded any,
// by keyword id.
QHash<qint64, QVector<SiteRank>> readLatestSiteRanks(const QSqlDatabase& db,
                                                     const QString& account);

}  // namespace history
