#pragma once

#include <QList>
#include <QString>

#include "database/Statement.h"

// The statements of the keyword list, rank update and keyword editing, every value bound.
namespace keywordsql {

// The keyword list: every keyword of the user, in the database's own order.
Statement listKeywords(const QString& code);

// Rank update: the keywords that take part (activated, or with a running paid period).
Statement rankKeywords(const QString& code);
// The target is still on its stored page.
Statement rankSamePage(const QString& date, qint64 lid);
// Not found: suspended, the stored page kept.
Statement rankSuspend(const QString& date, qint64 lid);
// Found on another page.
Statement rankMoved(int page, const QString& date, qint64 lid);

// Keyword editing and activation.
Statement insertKeyword(const QString& code, const QString& keyword, const QString& target,
                        const QString& engineName, const QString& engineAddress, int page);
Statement changeKeyword(const QString& keyword, const QString& target, const QString& engineName,
                        const QString& engineAddress, int page, qint64 lid, const QString& code);
// Deletes the user's selected keywords whose paid period has ended; ids must not be empty.
Statement deleteKeywords(const QString& code, const QList<qint64>& ids);
Statement ownKeyword(qint64 lid, const QString& code);
Statement deactivateFreeKeywords(const QString& code);
Statement activateKeyword(qint64 lid);

}  // namespace keywordsql
