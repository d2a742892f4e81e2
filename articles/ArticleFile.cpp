#include "articles/ArticleFile.h"

namespace articles {

QString articleFileFilter() {
  return QStringLiteral("文本文件(*.txt)");
}

bool isTextFileName(const QString& name) {
  return name.toLower().contains(QLatin1String(".txt"));
}

QString articleFromFileText(QString fileText) {
  // The lines joined by CR LF: every line end as CR LF, less the final one. A text handed over
  // whole is worked on in place, not copied.
  QString text = toCrLf(std::move(fileText));
  if (text.endsWith(kCrLf)) text.chop(2);
  // A text without the marker's first character has no marker: one quick search spares the
  // slower search for the whole marker in a long text.
  if (text.contains(kImportMarker.front())) text.replace(kImportMarker + kCrLf, QString());
  return text;
}

QString fileTextFromArticle(const QString& article) {
  return toCrLf(article) + kCrLf;
}

ImportResult importArticle(const QString& path) {
  ImportResult result;
  ReadResult read = readTextFile(path);
  if (!read.ok) {
    result.error = read.error;
    return result;
  }
  result.ok = true;
  result.text = articleFromFileText(std::move(read.text));
  return result;
}

bool exportArticle(const QString& path, const QString& article, QString* error) {
  // fileTextFromArticle in its two parts, so that a long article is not copied once more.
  const QString body = toCrLf(article);
  return writeTextFile(path, {body, kCrLf}, TextEncoding::CodePage, error);
}

}  // namespace articles
