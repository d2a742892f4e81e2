#include "common/widgets/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace common::translations {

QStringList installQtChinese(QCoreApplication& app) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QStringList missing;
  for (const QString& catalogue : {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")}) {
    auto* translator = new QTranslator(&app);
    if (translator->load(chinese, catalogue, QStringLiteral("_"), folder) &&
        QCoreApplication::installTranslator(translator)) {
      continue;
    }
    delete translator;
    missing << catalogue;
  }
  return missing;
}

}  // namespace common::translations
