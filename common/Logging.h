#pragma once

#include <QLoggingCategory>
#include <QString>

// One logging category per subsystem. Each is quiet below warnings unless switched on, by
// QT_LOGGING_RULES or by the client.ini key log_rules ("seo.walker.info=true", or "seo.*=true"
// for all of them).
//
//   seo.walker     the rank update's and the upload's verdict per keyword
//   seo.run        the optimisation run's verdict per keyword
//   seo.database   every failed statement (its text only: bound values are never logged)
//   seo.bootstrap  the outcome of each connection-data request (never its fields or its answer)
//   seo.analysis   page loads of the page analysis and the dead-link verdicts
Q_DECLARE_LOGGING_CATEGORY(lcWalker)
Q_DECLARE_LOGGING_CATEGORY(lcRun)
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcBootstrap)
Q_DECLARE_LOGGING_CATEGORY(lcAnalysis)

namespace common::logging {

// Applies filter rules in QLoggingCategory's syntax (";" or newlines between rules); an empty
// text changes nothing. QT_LOGGING_RULES, when set, still has the last word.
void applyRules(const QString& rules);

}  // namespace common::logging
