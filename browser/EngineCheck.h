#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "browser/Bounds.h"
#include "common/StopFlag.h"
#include "web/PageVerdict.h"

class ClientSettings;
class QTextStream;

namespace browser {

class Browser;

// Whether the client still reads each engine's results pages: one known query per engine base
// address of client.ini, page 1, judged as the walker judges it. For the command line
// (seo-client --check-engines): after an engine redesign it says which engine is no longer
// understood before a rank update suspends anything.
struct EngineCheck {
  QString engine;   // display name: 谷歌, 百度, 搜狗
  QString address;  // the results address asked
  web::PageVerdict verdict;
  int entries = 0;  // organic entries recognised

  // One line for the user: "百度 http://…：识别到10条结果（baidu-c-container）",
  // "…：显示无结果页面", or the reason no results were read ("页面结构未识别", "需要验证", ...).
  QString text() const;
  bool recognised() const { return verdict.answered() && entries > 0; }
};

// The query asked by default: a common word every engine has results for.
QString engineCheckQuery();

QList<EngineCheck> checkEngines(Browser& browser, const ClientSettings& settings,
                                const QString& query, StopFlag& stop, int pageBoundMs);

// The command line's check: every engine address of settings, one line each on out, in a browser
// of its own. True when every one showed organic entries.
inline constexpr int kEngineCheckBoundMs = kResultsPageBoundMs;
bool printEngineChecks(const ClientSettings& settings, QTextStream& out);

}  // namespace browser
