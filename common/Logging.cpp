/*
 * Defines the five subsystem logging categories, each showing only warnings and above by default,
 * and turns a semicolon-separated rule text into Qt's newline-separated filter rules.
 */
#include "common/Logging.h"

Q_LOGGING_CATEGORY(lcWalker, "seo.walker", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRun, "seo.run", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDatabase, "seo.database", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBootstrap, "seo.bootstrap", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAnalysis, "seo.analysis", QtWarningMsg)

namespace common::logging {

void applyRules(const QString& rules) {
  QString text = rules.trimmed();
  if (text.isEmpty()) return;
  text.replace(QLatin1Char(';'), QLatin1Char('\n'));
  QLoggingCategory::setFilterRules(text);
}

}  // namespace common::logging
