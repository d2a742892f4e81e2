#include "common/FileSave.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace common::filesave {
namespace {

QString failure(const QString& path, const QString& cause) {
  return QStringLiteral("文件 %1 未能保存（%2）").arg(QDir::toNativeSeparators(path), cause);
}

bool fail(QString* error, const QString& path, const QString& cause) {
  if (error) *error = failure(path, cause);
  return false;
}

// Writes every byte; empty, or the cause of the failure. An unbuffered write that stops part
// of the way (the disk filled up) returns the count it managed with no error of its own: the
// write of the rest then fails with the system's cause.
QString writeAllOf(QFileDevice& file, const QByteArray& bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    if (n < 0) return file.errorString();
    if (n == 0) return QStringLiteral("写入中断，已写入 %1 / %2 字节").arg(done).arg(bytes.size());
    done += n;
  }
  return {};
}

}  // namespace

bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error,
                   QFileDevice::Permissions permissions) {
  bool given = false;
  return saveWholeFileInPieces(
      path,
      [&](QByteArray& piece) {
        if (!given) piece = bytes;
        given = true;
        return true;
      },
      error, permissions);
}

bool saveWholeFileInPieces(const QString& path, const NextPiece& next, QString* error,
                           QFileDevice::Permissions permissions) {
  QSaveFile file(path);
  // Buffered, a write error shows only in the flush inside commit(), which Qt 6.4 ignores.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return fail(error, path, file.errorString());
  if (permissions && !file.setPermissions(permissions)) {
    const QString cause = file.errorString();
    file.cancelWriting();
    return fail(error, path, cause);
  }
  off_t written = 0;
  for (QByteArray piece;;) {
    piece.clear();
    if (!next(piece)) {
      file.cancelWriting();
      return false;
    }
    if (piece.isEmpty()) break;
    if (const QString cause = writeAllOf(file, piece); !cause.isEmpty()) {
      file.cancelWriting();
      return fail(error, path, cause);
    }
    // The disk starts on this piece while the next one is made; the sync below waits for what
    // is left. A system that cannot start early just leaves it all to the sync.
    ::sync_file_range(file.handle(), written, piece.size(), SYNC_FILE_RANGE_WRITE);
    written += piece.size();
  }
  // commit() syncs as well, but goes on to the rename when its sync fails: the new bytes are
  // known to be on disk only from a sync of our own. A file system without any sync is left as
  // commit() leaves it.
  if (::fdatasync(file.handle()) != 0 && errno != EINVAL && errno != ENOTSUP && errno != ENOSYS) {
    const QString cause = qt_error_string(errno);
    file.cancelWriting();
    return fail(error, path, cause);
  }
  if (!file.commit()) return fail(error, path, file.errorString());
  return true;
}

bool appendToFile(const QString& path, const QByteArray& bytes, QString* error) {
  QFile file(path);
  const bool existed = file.exists();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
    return fail(error, path, file.errorString());
  const qint64 before = file.size();
  QString cause = writeAllOf(file, bytes);
  if (cause.isEmpty() && ::fsync(file.handle()) != 0) cause = qt_error_string(errno);
  if (cause.isEmpty()) {
    file.close();
    if (file.error() == QFileDevice::NoError) return true;
    cause = file.errorString();
  }
  // Part of a line would join the next entry: the file goes back to what it was.
  if (existed)
    file.resize(before);
  else
    file.remove();
  return fail(error, path, cause);
}

}  // namespace common::filesave
