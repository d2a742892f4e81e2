#pragma once

#include <QObject>
#include <QString>

#include "common/StopFlag.h"
#include "web/KeptConnection.h"

class ResultGrid;
class StatusBox;
namespace history {
class ProgressSink;
}

// The dead-link check: every anchor address of the link grid is requested once, one at a time in
// grid order, and marked valid, dead, failed or not tested with the whole seconds it took.
namespace analysis {

inline constexpr int kLinkTimeoutMs = 60000;
// The body is read and thrown away; past this size the answer's header has long told the verdict.
inline constexpr qint64 kLinkBodyCapBytes = 1024 * 1024;

enum class LinkState { Checking, Unknown, Failed, Dead, Valid };

// "检测中", "未知", "连接失败", "死链", "有效".
QString linkStateText(LinkState state);

// Only plain-http addresses are requested: the text must contain "http://" (case-sensitive) and
// parse (tolerantly) as an http address with a host. https, mail, script and file addresses stay
// untested.
bool isRequestedAddress(const QString& address);

// The status code tells a dead link: 404 is dead, any other answer valid, no answer failed.
// (A "404" elsewhere in the header text, such as a length or a date, means nothing.)
LinkState classifyStatus(int status);

struct LinkAnswer {
  int status = -1;     // HTTP status of the final answer; -1 when no answer header arrived
  QString headerText;  // status line and header lines; "" without an answer
  qint64 elapsedMs = 0;
  int seconds = 0;  // whole seconds the request took
  bool cancelled = false;
  bool timedOut = false;
  bool stopped = false;  // the stop flag ended the request
};

// One GET at a time with a time-out; cancel() aborts the request in progress from a button handler
// while get() waits in a local event loop. Links to the same host and port share one kept-open
// connection, each request written on it once.
class LinkChecker : public QObject {
  Q_OBJECT
 public:
  explicit LinkChecker(QObject* parent = nullptr);

  void setTimeoutMs(int ms) { timeoutMs_ = ms; }
  int timeoutMs() const { return timeoutMs_; }

  // GET, body read and discarded (up to kLinkBodyCapBytes), redirects followed (never from https
  // to http). Returns when the answer is complete, on the time-out, on cancel() or when the stop
  // flag is set.
  LinkAnswer get(const QString& address, StopFlag& stop);

  // Aborts the request in progress (the skip button); nothing when idle.
  void cancel();

 signals:
  void requestStarted(const QString& address);

 private:
  web::KeptConnection connection_{kLinkBodyCapBytes};
  bool busy_ = false;
  int timeoutMs_ = kLinkTimeoutMs;
  bool cancelled_ = false;
};

// Requests every address of column 4 of rows 1.. of urlGrid and writes the state into column 5 and
// the seconds into column 6. Clears the stop flag first; the stop flag ends the loop (the row being
// requested keeps "检测中").
// progress, when given, counts the grid's links.
void AnalyseDeadLinks(ResultGrid& urlGrid, LinkChecker& checker, StopFlag& stop, StatusBox& status,
                      history::ProgressSink* progress = nullptr);

}  // namespace analysis
