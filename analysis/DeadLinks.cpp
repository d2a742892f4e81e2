#include "analysis/DeadLinks.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "common/ResultGrid.h"
#include "common/StatusBox.h"
#include "common/Wait.h"
#include "history/Progress.h"

namespace analysis {

namespace {

QString headerTextOf(QNetworkReply& reply, int status) {
  QString text = QStringLiteral("HTTP/1.1 %1 %2\r\n")
                     .arg(status)
                     .arg(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
  for (const auto& [name, value] : reply.rawHeaderPairs())
    text += QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value) +
            QStringLiteral("\r\n");
  return text;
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
  QNetworkRequest request{QUrl(address)};
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  // A fresh connection per link: a kept-alive one was seen to send the next request twice.
  request.setRawHeader("Connection", "close");
  QElapsedTimer clock;
  clock.start();
  cancelled_ = false;
  QNetworkReply* reply = manager_.get(request);
  current_ = reply;
  emit requestStarted(address);
  // The body is read and thrown away as it arrives, so a huge page costs no memory.
  connect(reply, &QIODevice::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
  wait::Loop loop;
  QObject context;
  connect(reply, &QNetworkReply::finished, &context, [&loop] { loop.finish(); });
  const wait::Result r = reply->isFinished() ? wait::Result::Done : loop.run(&stop, timeoutMs_);
  if (r != wait::Result::Done && !reply->isFinished()) {
    answer.timedOut = r == wait::Result::TimedOut;
    answer.stopped = r == wait::Result::Stopped;
    reply->abort();
  }
  answer.cancelled = cancelled_;
  answer.elapsedMs = clock.elapsed();
  answer.seconds = int(answer.elapsedMs / 1000);
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) {
    answer.status = status.toInt();
    answer.headerText = headerTextOf(*reply, answer.status);
  }
  current_ = nullptr;
  reply->deleteLater();
  return answer;
}

void LinkChecker::cancel() {
  if (!current_) return;
  cancelled_ = true;
  current_->abort();
}

void AnalyseDeadLinks(ResultGrid& urlGrid, LinkChecker& checker, StopFlag& stop, StatusBox& status,
                      history::ProgressSink* progress) {
  status.showText(QStringLiteral("正在进行死链分析，请稍候..."));
  wait::yield();
  stop.clear();
  history::ProgressRun run(progress, urlGrid.rowCount() - 1);
  for (int row = 1; row < urlGrid.rowCount(); run.advance(row), ++row) {
    wait::yield();
    if (stop.isSet()) break;
    const QString address = urlGrid.cellText(row, 4);
    urlGrid.setCellText(row, 5, linkStateText(LinkState::Checking));
    wait::yield();
    if (row >= urlGrid.rowCount()) break;  // the grid was cleared meanwhile
    if (!isRequestedAddress(address)) {
      urlGrid.setCellText(row, 5, linkStateText(LinkState::Unknown));
      continue;
    }
    const LinkAnswer answer = checker.get(address, stop);
    if (answer.stopped || row >= urlGrid.rowCount()) break;
    urlGrid.setCellText(row, 6, QString::number(answer.seconds));
    urlGrid.setCellText(row, 5, linkStateText(classifyStatus(answer.status)));
  }
  status.hideBox();
}

}  // namespace analysis
