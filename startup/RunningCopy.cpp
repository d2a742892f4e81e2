#include "startup/RunningCopy.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {
const QByteArray kClose = "close\n";
}

RunningCopy::RunningCopy(const QString& program, QObject* parent)
    : QObject(parent), name_(socketNameFor(program)) {}

RunningCopy::~RunningCopy() = default;

QString RunningCopy::socketNameFor(const QString& program) {
  return QStringLiteral("%1-%2").arg(program).arg(::getuid());
}

bool RunningCopy::findRunningCopy(int timeoutMs) {
  peer_ = std::make_unique<QLocalSocket>();
  peer_->connectToServer(name_);
  if (peer_->waitForConnected(timeoutMs)) return true;
  peer_.reset();
  return false;
}

bool RunningCopy::askRunningCopyToClose(int timeoutMs) {
  if ((!peer_ || peer_->state() != QLocalSocket::ConnectedState) && !findRunningCopy(timeoutMs))
    return false;
  const std::unique_ptr<QLocalSocket> socket = std::move(peer_);
  socket->write(kClose);
  socket->waitForBytesWritten(timeoutMs);
  // The other copy answers once it has taken the request.
  socket->waitForReadyRead(timeoutMs);
  socket->disconnectFromServer();
  return true;
}

bool RunningCopy::listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) {
    // A name left behind by a copy that crashed: nobody answered on it, so take it over.
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_)) return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      auto take = [this, peer] {
        if (!peer->readAll().contains("close")) return;
        peer->write("ok\n");
        peer->flush();
        emit closeRequested();
      };
      connect(peer, &QLocalSocket::readyRead, this, take);
      // The request may have arrived with the connection itself.
      if (peer->bytesAvailable() > 0) take();
    }
  });
  return true;
}
