/*
 * Renders records, sources and competitor ranks as display and CSV text. Unchecked outcomes go on
 * to a second switch on their reason.
 */
#include "history/RankRecord.h"

namespace history {

QString outcomeText(const RankRecord& record) {
  switch (record.outcome) {
    case Outcome::Found:
      return QStringLiteral("第 %1 页").arg(record.page);
    case Outcome::NotFound:
      return QStringLiteral("100页内未找到");
    case Outcome::Unchecked:
      break;
  }
  switch (record.reason) {
    case UncheckedReason::Verification:
      return QStringLiteral("无法检查（需要验证）");
    case UncheckedReason::NotResultsPage:
      return QStringLiteral("无法检查（不是搜索结果页面）");
    case UncheckedReason::NoAnswer:
      break;
  }
  // Reached for NoAnswer and for any value outside the enum, so the text is never empty.
  return QStringLiteral("无法检查");
}

QString sourceText(Source source) {
  switch (source) {
    case Source::Upload:
      return QStringLiteral("上传");
    case Source::Change:
      return QStringLiteral("更新关键词");
    case Source::RankUpdate:
      break;
  }
  // Reached for RankUpdate and for any value outside the enum.
  return QStringLiteral("排名更新");
}

QString siteRankText(const SiteRank& rank) {
  if (rank.isRank()) return QStringLiteral("第 %1 页").arg(rank.page);
  // Not a rank: pagesWalked is the last page walked, so 5 means pages 1 to 5.
  return QStringLiteral("第1–%1页内未找到").arg(rank.pagesWalked);
}

}  // namespace history
