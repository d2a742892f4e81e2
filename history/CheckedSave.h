#pragma once

#include <QByteArray>
#include <QString>

namespace history {

// Replaces the file at `path` whole with `bytes`: written unbuffered to a temporary file beside
// it, every write checked, committed only when all of it is on disk. On any failure the old file
// stays as it was and the result is false with a reason in `error`.
bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace history
