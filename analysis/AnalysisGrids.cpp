#include "analysis/AnalysisGrids.h"

namespace analysis {

QVector<GridColumn> keyGridColumns() {
  QVector<GridColumn> c(keycol::Count);
  c[keycol::RowHeader] = {QString(), 1};
  c[keycol::Number] = {QStringLiteral("编号"), 30};
  c[keycol::Keyword] = {QStringLiteral("关键词"), 90};
  c[keycol::Title] = {QStringLiteral("标题密度")};
  c[keycol::Description] = {QStringLiteral("描述密度")};
  c[keycol::Body] = {QStringLiteral("文本密度")};
  c[keycol::Anchors] = {QStringLiteral("内链密度")};
  return c;
}

QVector<GridColumn> urlGridColumns() {
  QVector<GridColumn> c(urlcol::Count);
  c[urlcol::RowHeader] = {QString(), 1};
  c[urlcol::Number] = {QStringLiteral("编号"), 30};
  c[urlcol::Text] = {QStringLiteral("锚文本"), 120};
  c[urlcol::Title] = {QStringLiteral("锚标题"), 120};
  c[urlcol::Address] = {QStringLiteral("锚地址"), 120};
  c[urlcol::State] = {QStringLiteral("死链"), 30};
  c[urlcol::Seconds] = {QStringLiteral("耗秒"), 30};
  return c;
}

}  // namespace analysis
