#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace testsupport {

// Reads a CSV file back with python3's csv module in strict mode, as an independent reader of
// what the client wrote. The rows as a JSON array of arrays; empty when python3 is missing or
// refuses the file (errors: its standard error).
inline QJsonArray readCsvWithPython(const QString& path, QString* errors = nullptr) {
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (python.isEmpty()) return {};
  QProcess py;
  py.start(python,
           {QStringLiteral("-c"),
            QStringLiteral("import csv,json,sys\n"
                           "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                           "    print(json.dumps(list(csv.reader(f, strict=True))))"),
            path});
  if (!py.waitForFinished(60000) || py.exitCode() != 0) {
    if (errors) *errors = QString::fromUtf8(py.readAllStandardError());
    return {};
  }
  return QJsonDocument::fromJson(py.readAllStandardOutput()).array();
}

}  // namespace testsupport
