#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "articles/TextFile.h"

// The keyword link list's only storage: one entry ("keyword|address") per line, lines ended by
// CR LF, in the code page of client.ini. Without a byte-order mark the file is always read in
// the code page (the client wrote it so); a file that an editor saved with a UTF-8 or UTF-16 mark
// is read as such and kept so when entries are added or the file is rewritten.
namespace articles {

inline const QString kKeyFileName = QStringLiteral("file_key.txt");

// The value of a counter caption: its leading decimal number, 0 when there is none.
qint64 counterValue(const QString& caption);

class KeyListFile {
 public:
  // name: a bare name (current folder) or a path.
  explicit KeyListFile(QString name = kKeyFileName);

  // The file in use: an existing file whose name equals the given one without regard to letter
  // case (the exact name preferred), else the given name.
  QString resolvedPath() const;
  bool exists() const;

  // The lines of the file; an empty list (ok) when the file is missing.
  bool readLines(QStringList* lines, QString* error = nullptr) const;
  // Appends one line (the file is created when missing).
  bool appendLine(const QString& line, QString* error = nullptr) const;
  // Replaces the file with these lines.
  bool rewrite(const QStringList& lines, QString* error = nullptr) const;
  // Drops the ticked entries from the file as it is now: it is read whole first, and only the
  // ticked lines go (a list that shows only part of the file leaves the rest alone). shown: the
  // entries the list shows, ticked: their positions. The lines kept, or nothing (error set, the
  // file untouched) when the file is gone, cannot be read or cannot be saved.
  std::optional<QStringList> removeEntries(const QStringList& shown, const QList<int>& ticked,
                                           QString* error = nullptr) const;

 private:
  struct Existing {
    TextEncoding encoding = TextEncoding::CodePage;
    bool endsOpen = false;  // the last line has no line end
  };
  Existing existing() const;

  QString name_;
};

}  // namespace articles
