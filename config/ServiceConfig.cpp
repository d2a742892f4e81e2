#include "config/ServiceConfig.h"

#include "common/widgets/Markup.h"

QString versionMarkup(const QString& ver) {
  return QStringLiteral("<TextBlock>Version <Run FontWeight='Bold' Foreground='blue'>") +
         common::markup::escape(ver) + QStringLiteral("</Run></TextBlock>");
}

QString upgradeMarkup(const QString& ver) {
  return QStringLiteral("<TextBlock>升级到 <Run FontWeight='Bold' Foreground='blue'>V") +
         common::markup::escape(ver) + QStringLiteral("版</Run></TextBlock>");
}

UpgradeButtons upgradeButtonsFor(const QString& ver) {
  bool ok = false;
  const double v = ver.trimmed().toDouble(&ok);
  UpgradeButtons b;
  if (!ok) return b;
  b.lupnew = b.lupnew2 = v > 1;
  b.lupnew3 = v >= 2;
  return b;
}

QStringList webListItems(const QString& seoList) {
  return seoList.split(QLatin1Char('|'), Qt::KeepEmptyParts);
}
