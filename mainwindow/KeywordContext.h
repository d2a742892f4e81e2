#pragma once

#include <QDate>
#include <QString>
#include <functional>

class QLabel;
class ResultGrid;
class ServiceDatabase;
class StatusBox;
class StopFlag;
namespace history {
class ProgressSink;
class VerdictSink;
}  // namespace history

// What the keyword operations share: the database objects and stop flag, the status box, the
// busy label lhide_process, the account confirmation and today's date.
struct KeywordContext {
  ServiceDatabase& db;
  StopFlag& stop;
  StatusBox& status;
  QLabel& busy;                          // lhide_process: "1" while the list is rebuilt
  std::function<QString()> confirmCode;  // GetMyCode: the user's code, empty when refused
  std::function<QDate()> today = [] { return QDate::currentDate(); };
  history::VerdictSink* verdicts = nullptr;      // the rank history, when one is kept
  history::ProgressSink* progress = nullptr;     // the rank update's progress bar, when shown
  std::function<QString(qint64 lid)> retryNote;  // grid1's retry text of a keyword, when kept

  bool listBusy() const;
  QString todayText() const { return today().toString(QStringLiteral("yyyy-MM-dd")); }
};
