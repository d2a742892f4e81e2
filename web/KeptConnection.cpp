/*
 * Keeps one socket to a scheme, host and port open between GET requests, and runs each exchange in
 * a local wait loop. That loop ends when the parser settles, the socket errors or disconnects, the
 * stop flag is set, the bound runs out, or abort() is called. get() runs exchange() and runs it
 * once more on a fresh connection when a reused connection closed before any byte of answer. After
 * each answer the socket is kept only if the parser allows reuse and nothing unread is pending.
 * abort() reaches the running loop through current_, which is set only while that loop waits.
 */
#include "web/KeptConnection.h"

#include <QElapsedTimer>
#include <QSslSocket>

#include "common/Wait.h"
#include "web/HttpAnswerParser.h"
#include "web/HttpGet.h"

namespace web {

namespace {

QString keyOf(const QUrl& url) {
  const bool tls = url.scheme() == QLatin1String("https");
  return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') +
         QString::number(url.port(tls ? 443 : 80));
}

}  // namespace

KeptConnection::KeptConnection(qint64 maxBodyBytes) : maxBody_(maxBodyBytes) {}

KeptConnection::~KeptConnection() {
  close();
}

void KeptConnection::close() {
  if (!socket_) return;
  // Signal connections are dropped before abort(), so the disconnected or error signal it may
  // raise reaches no handler, even while exchange() still has its handlers in scope.
  socket_->disconnect();
  socket_->abort();
  socket_.reset();
  key_.clear();
}

void KeptConnection::abort() {
  if (!current_) return;
  // exchange() reads the flag after its loop returns; get() clears it at the start of each call.
  aborted_ = true;
  current_->finish();
}

KeptAnswer KeptConnection::get(const QUrl& url, StopFlag& stop, int boundMs) {
  QElapsedTimer clock;
  clock.start();
  aborted_ = false;
  bool staleReuse = false;
  KeptAnswer answer = exchange(url, stop, boundMs, &staleReuse);
  if (staleReuse) {
    // The peer had dropped the idle connection before it answered anything: the request is
    // carried by a new connection.
    const int left = boundMs < 0 ? boundMs : int(qMax<qint64>(1, boundMs - clock.elapsed()));
    // No stale-reuse pointer is passed, so there is never a third attempt.
    answer = exchange(url, stop, left, nullptr);
  }
  return answer;
}

KeptAnswer KeptConnection::exchange(const QUrl& url, StopFlag& stop, int boundMs,
                                    bool* staleReuse) {
  KeptAnswer answer;
  const bool tls = url.scheme() == QLatin1String("https");
  const QString key = keyOf(url);
  // Unread bytes on an idle connection would be taken as the start of the new answer, so such a
  // socket is replaced.
  const bool reuse = socket_ && key == key_ &&
                     socket_->state() == QAbstractSocket::ConnectedState &&
                     socket_->bytesAvailable() == 0;
  if (!reuse) {
    close();
    socket_ = std::make_unique<QSslSocket>();
    key_ = key;
  }
  answer.reused = reuse;
  QSslSocket& socket = *socket_;
  HttpAnswerParser parser(maxBody_);
  const QByteArray request = buildGetRequest(url);
  common::wait::Loop loop;
  // Lets abort() finish this loop while run() waits below.
  current_ = &loop;
  bool closedEarly = false;  // the peer ended the connection before any byte of answer
  qint64 received = 0;
  // Destroying context at return disconnects the lambdas, which capture locals by reference.
  QObject context;  // the handlers below live for this exchange only

  auto settled = [&] { return parser.state() != HttpAnswerParser::State::Incomplete; };
  QObject::connect(&socket, &QSslSocket::readyRead, &context, [&] {
    const QByteArray bytes = socket.readAll();
    received += bytes.size();
    if (parser.feed(bytes) != HttpAnswerParser::State::Incomplete) loop.finish();
  });
  // errorOccurred and disconnected can both fire; the finished() check lets only the first one
  // count. Telling the parser the connection closed lets an answer of unknown length end there.
  auto ended = [&] {
    if (loop.finished()) return;
    const QByteArray bytes = socket.readAll();
    received += bytes.size();
    parser.feed(bytes);
    parser.closed();
    closedEarly = received == 0;
    loop.finish();
  };
  QObject::connect(&socket, &QSslSocket::errorOccurred, &context, ended);
  QObject::connect(&socket, &QSslSocket::disconnected, &context, ended);

  if (reuse) {
    socket.write(request);
  } else {
    // A new connection gets the request only after the TCP connect, or after the TLS handshake for
    // https.
    QObject::connect(&socket, tls ? &QSslSocket::encrypted : &QSslSocket::connected, &context,
                     [&] { socket.write(request); });
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls)
      socket.connectToHostEncrypted(url.host(), port);
    else
      socket.connectToHost(url.host(), port);
  }
  const common::wait::Result waited = loop.run(&stop, boundMs, settled);
  // Cleared so an abort() after this returns does nothing.
  current_ = nullptr;

  using State = HttpAnswerParser::State;
  answer.status = parser.status();
  answer.headerBlock = parser.headerBlock();
  answer.location = parser.location();
  answer.complete = parser.state() == State::Complete;
  answer.tooLarge = parser.state() == State::TooLarge;
  answer.aborted = aborted_;
  // A stop or time-out is reported only for an unsettled answer that abort() did not end; a
  // complete answer stays complete.
  if (parser.state() == State::Incomplete && !aborted_) {
    answer.stopped = waited == common::wait::Result::Stopped;
    answer.timedOut = waited == common::wait::Result::TimedOut;
  }
  const bool keep = parser.connectionReusable() && socket.bytesAvailable() == 0 &&
                    socket.state() == QAbstractSocket::ConnectedState;
  if (!keep) close();
  // A retry is due only for a reused connection that closed before any answer byte, and was not
  // ended by abort, stop or the bound.
  if (staleReuse)
    *staleReuse = reuse && closedEarly && !aborted_ && !answer.stopped && !answer.timedOut;
  return answer;
}

}  // namespace web
