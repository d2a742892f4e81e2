/*
 * Builds grid1's header texts and widths as one GridColumn per keywordcol::Column, each stored at
 * its enum index, so the grid's column order follows the enum and not the order of the assignments
 * below.
 */
#include "mainwindow/KeywordColumns.h"

QVector<GridColumn> keywordColumns() {
  using namespace mainwindow::keywordcol;
  const QString hidden = QStringLiteral("隐藏");
  // Every one of the Count slots starts as a zero-width "隐藏" column, so any Column not assigned
  // below is hidden rather than left without a header.
  QVector<GridColumn> c(Count, GridColumn{hidden, 0});
  c[RowHeader] = {QString(), 30};
  c[Select] = {QStringLiteral("选择"), 30};
  c[Number] = {QStringLiteral("编号"), 30};
  c[Id] = {QStringLiteral("id隐藏"), 0};
  c[Buy] = {QStringLiteral("购买"), 60};
  c[Activate] = {QStringLiteral("激活"), 60};
  c[Keyword] = {QStringLiteral("关键词"), 160};
  c[Target] = {QStringLiteral("目标网址"), 140};
  c[Engine] = {QStringLiteral("引擎"), 30};
  c[EngineAddress] = {QStringLiteral("引擎网址"), 140};
  c[Page] = {QStringLiteral("当前页"), 40};
  c[EngineCopy] = {QStringLiteral("引擎隐藏"), 0};
  c[EngineAddressCopy] = {QStringLiteral("网址隐藏"), 0};
  c[BestPage] = {QStringLiteral("最佳排名"), 60};
  c[Change] = {QStringLiteral("变化"), 40};
  c[TotalChances] = {QStringLiteral("累计"), 30};
  c[ChancesLeft] = {QStringLiteral("剩余"), 30};
  c[State] = {QStringLiteral("状态"), 30};
  c[Suspended] = {QStringLiteral("挂起"), 30};
  c[Uploaded] = {QStringLiteral("上传日期"), 60};
  c[Updated] = {QStringLiteral("更新日期"), 80};
  c[PaidUntil] = {QStringLiteral("会员日期"), 90};
  c[Place] = {QStringLiteral("位置"), 40};
  c[Overall] = {QStringLiteral("总排名"), 50};
  c[Retry] = {QStringLiteral("重试"), 130};
  c[Update] = {QStringLiteral("更新"), -1};
  c[Group] = {QStringLiteral("分组"), 60};
  c[Device] = {QStringLiteral("设备"), 40};
  // The slots are numbered from 1, so Competitor1 gets 竞争对手1 and Competitor5 gets 竞争对手5; width 0
  // keeps them hidden until the user shows them at kCompetitorWidth.
  for (int i = Competitor1; i <= Competitor5; ++i)
    c[i] = {QStringLiteral("竞争对手%1").arg(i - Competitor1 + 1), 0};
  return c;
}
