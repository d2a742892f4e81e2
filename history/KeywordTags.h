#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QSqlDatabase;

// What the client keeps for a keyword beside the service's row (table keyword_tag of the history
// file): its group (分组) and the device its ranks are checked for.
namespace history {

enum class Device { Desktop, Mobile };

// "电脑" / "手机".
QString deviceText(Device device);
// The device a user's text names (电脑, 手机, and the English words); nullopt-like: ok false.
Device deviceFromText(const QString& text, bool* ok = nullptr);

struct KeywordTag {
  QString group;  // "" for none
  Device device = Device::Desktop;
};

QStringList keywordTagSchema();
// Every tagged keyword of the account, by keyword id.
QHash<qint64, KeywordTag> readKeywordTags(const QSqlDatabase& db, const QString& account);
// Sets the tags of many keywords of the account in one transaction; a keyword without group and
// on the desktop keeps no row.
bool writeKeywordTags(const QSqlDatabase& db, const QString& account,
                      const QHash<qint64, KeywordTag>& tags, QString* error);

}  // namespace history
