#include "articles/ArticleFile.h"

namespace articles {

QString articleFileFilter() {
  return QStringLiteral("文本文件(*.txt)");
}

bool isTextFileName(const QString& name) {
  return name.toLower().contains(QLatin1String(".txt"));
}

QString articleFromFileText(const QString& fileText) {
  // The lines joined by CR LF: every line end as CR LF, less the final one.
  QString text = toCrLf(fileText);
  if (text.endsWith(kCrLf)) text.chop(2);
  text.replace(kImportMarker + kCrLf, QString());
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
  result.text = articleFromFileText(read.text);
  return result;
}

bool exportArticle(const QString& path, const QString& article, QString* error) {
  return writeTextFile(path, fileTextFromArticle(article), TextEncoding::CodePage, error);
}

}  // namespace articles
