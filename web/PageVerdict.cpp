/*
 * Gives each unchecked reason its words for the user, and maps a page verdict to the page number
 * stored for its keyword.
 */
#include "web/PageVerdict.h"

namespace web {

QString uncheckedText(Unchecked reason) {
  switch (reason) {
    case Unchecked::NoAnswer:
      return QStringLiteral("没有应答");
    case Unchecked::Verification:
      return QStringLiteral("需要验证");
    case Unchecked::NotResultsPage:
      return QStringLiteral("不是搜索结果页面");
    case Unchecked::NotUnderstood:
      return QStringLiteral("页面结构未识别");
  }
  // Reached only for a value outside the enum.
  return {};
}

int storedPage(const PageVerdict& verdict) {
  // NotFound, ListEnded and CouldNotCheck all give 0.
  return verdict.isFound() ? verdict.page : 0;
}

}  // namespace web
