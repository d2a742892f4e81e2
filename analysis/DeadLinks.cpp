#include "analysis/DeadLinks.h"

#include <QElapsedTimer>
#include <QUrl>

#include "analysis/AnalysisGrids.h"
#include "common/Logging.h"
#include "common/StatusBox.h"
#include "common/Wait.h"
#include "common/widgets/ResultGrid.h"
#include "history/Progress.h"
#include "web/HttpGet.h"

namespace analysis {

namespace {

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

QString linkStateText(LinkState state) {
  switch (state) {
    case LinkState::Checking:
      return QStringLiteral("检测中");
    case LinkState::Unknown:
      return QStringLiteral("未知");
    case LinkState::Failed:
      return QStringLiteral("连接失败");
    case LinkState::Dead:
      return QStringLiteral("死链");
    case LinkState::Valid:
      return QStringLiteral("有效");
  }
  return {};
}

bool isRequestedAddress(const QString& address) {
  if (!address.contains(QLatin1String("http://"), Qt::CaseSensitive)) return false;
  // "javascript:go('http://...')" or "file:///...http://..." must never be fetched. Tolerant
  // parsing: the browser reports hrefs with "|", "^", "{", "}", "`" or a backslash as they stand in
  // the page.
  const QUrl url(address, QUrl::TolerantMode);
  return url.isValid() && url.scheme() == QLatin1String("http") && !url.host().isEmpty();
}

LinkState classifyStatus(int status) {
  if (status < 0) return LinkState::Failed;
  return status == 404 ? LinkState::Dead : LinkState::Valid;
}

LinkChecker::LinkChecker(QObject* parent) : QObject(parent) {}

LinkAnswer LinkChecker::get(const QString& address, StopFlag& stop) {
  LinkAnswer answer;
  QElapsedTimer clock;
  clock.start();
  cancelled_ = false;
  busy_ = true;
  emit requestStarted(address);
  QUrl url(address, QUrl::TolerantMode);
  web::KeptAnswer last;
  for (int hop = 0; hop <= web::kMaxRedirects && !cancelled_; ++hop) {
    const qint64 left = timeoutMs_ - clock.elapsed();
    if (left <= 0) {
      answer.timedOut = true;
      break;
    }
    last = connection_.get(url, stop, int(left));
    answer.timedOut = last.timedOut;
    answer.stopped = last.stopped;
    if (!last.complete || !isRedirect(last.status) || last.location.isEmpty()) break;
    const QUrl next = url.resolved(QUrl::fromEncoded(last.location, QUrl::TolerantMode));
    const QString scheme = next.scheme().toLower();
    if (next.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
      break;
    if (url.scheme() == QLatin1String("https") && scheme != QLatin1String("https")) break;
    url = next;
    url.setScheme(scheme);
  }
  answer.cancelled = cancelled_;
  answer.elapsedMs = clock.elapsed();
  answer.seconds = int(answer.elapsedMs / 1000);
  // Any header block that arrived classifies the link, even when the body was cut short.
  if (last.status > 0) {
    answer.status = last.status;
    answer.headerText = QString::fromLatin1(last.headerBlock) + QStringLiteral("\r\n");
  }
  busy_ = false;
  return answer;
}

void LinkChecker::cancel() {
  if (!busy_) return;
  cancelled_ = true;
  connection_.abort();
}

void AnalyseDeadLinks(ResultGrid& urlGrid, LinkChecker& checker, StopFlag& stop, StatusBox& status,
                      history::ProgressSink* progress) {
  status.showText(QStringLiteral("正在进行死链分析，请稍候..."));
  common::wait::yield();
  stop.clear();
  history::ProgressRun run(progress, urlGrid.rowCount() - 1);
  for (int row = 1; row < urlGrid.rowCount(); run.advance(row), ++row) {
    common::wait::yield();
    if (stop.isSet()) break;
    const QString address = urlGrid.cellText(row, urlcol::Address);
    urlGrid.setCellText(row, urlcol::State, linkStateText(LinkState::Checking));
    common::wait::yield();
    if (row >= urlGrid.rowCount()) break;  // the grid was cleared meanwhile
    if (!isRequestedAddress(address)) {
      urlGrid.setCellText(row, urlcol::State, linkStateText(LinkState::Unknown));
      continue;
    }
    const LinkAnswer answer = checker.get(address, stop);
    if (answer.stopped || row >= urlGrid.rowCount()) break;
    urlGrid.setCellText(row, urlcol::Seconds, QString::number(answer.seconds));
    const LinkState state = classifyStatus(answer.status);
    qCInfo(lcAnalysis).noquote() << "link" << address << "status" << answer.status << "->"
                                 << linkStateText(state);
    urlGrid.setCellText(row, urlcol::State, linkStateText(state));
  }
  status.hideBox();
}

}  // namespace analysis
