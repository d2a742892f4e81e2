#pragma once

#include <QString>

#include "articles/TextFile.h"

// Importing and exporting the article text. The article text is held with CR LF line breaks.
namespace articles {

// Removed on import, together with the CR LF that directly follows it.
inline const QString kImportMarker = QStringLiteral("|12qw$|");
// The save dialog's initial name.
inline const QString kExportInitialName = QStringLiteral("article");

// The file dialogs' filter (one choice: text files).
QString articleFileFilter();

// Whether a name returned by the open or save dialog is taken as a text file: ".txt" anywhere in
// the name, in any case. The file is then used under the name as returned.
bool isTextFileName(const QString& name);

// The article text of a file's decoded text: its lines joined by CR LF (none before the first
// line or after the last), then every marker that is directly followed by CR LF removed with it.
QString articleFromFileText(QString fileText);

// The file text of an article: the text followed by CR LF, every line break as CR LF.
QString fileTextFromArticle(const QString& article);

struct ImportResult {
  bool ok = false;
  QString text;
  QString error;
};

ImportResult importArticle(const QString& path);
// Writes the article in the code page of client.ini; the old file stays when anything fails.
bool exportArticle(const QString& path, const QString& article, QString* error = nullptr);

}  // namespace articles
