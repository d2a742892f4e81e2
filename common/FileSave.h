#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <functional>

// Saving the files a user keeps. A whole-file save writes a temporary file beside the target,
// unbuffered so that every write reports its own failure, syncs it and only then puts it in
// the target's place: on any failure (a full disk, a read-only folder) the old file stays as it
// was. An append checks every byte it writes and the sync, and cuts a failed append back off.
// On failure error gets a text that names the file and the cause, for the user.
namespace common::filesave {

// Replaces path with bytes. permissions: applied to the new file when not empty.
bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                   QFileDevice::Permissions permissions = {});

// Makes the next piece of a file's bytes: true with the piece, or with an empty piece after the
// last one; false when the bytes cannot be made (the maker gives its own error text).
using NextPiece = std::function<bool(QByteArray& piece)>;

// Replaces path with the pieces in order, as saveWholeFile does: each piece goes to the disk as
// soon as it is written, so the disk writes while the next one is made, and the new file takes
// the target's place only after the sync. A maker that fails leaves the old file.
bool saveWholeFileInPieces(const QString& path, const NextPiece& next, QString* error = nullptr,
                           QFileDevice::Permissions permissions = {});

// Appends bytes to path (created when missing).
bool appendToFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace common::filesave
