#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Saving the files a user keeps. A whole-file save writes a temporary file beside the target,
// unbuffered so that every write reports its own failure, syncs it and only then puts it in
// the target's place: on any failure (a full disk, a read-only folder) the old file stays as it
// was. An append checks every byte it writes and the sync, and cuts a failed append back off.
// On failure error gets a text that names the file and the cause, for the user.
namespace common::filesave {

// Replaces path with bytes. permissions: applied to the new file when not empty.
bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                   QFileDevice::Permissions permissions = {});

// Appends bytes to path (created when missing).
bool appendToFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace common::filesave
