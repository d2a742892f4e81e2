/*
 * Records the organic entry count of each answered page and adds up the pages before the target's
 * page. It gives 0 when any of those pages is missing.
 */
#include "web/OverallPosition.h"

namespace web {

void OverallPosition::note(const PageVerdict& verdict) {
  // A page noted again replaces its earlier count.
  if (verdict.answered() && verdict.page >= 1) entries_.insert(verdict.page, verdict.entries);
}

int OverallPosition::of(int page, int place) const {
  if (page < 1 || place < 1) return 0;
  int before = 0;
  // Pages 1 and 2 with 10 and 9 entries, target third on page 3: 19 + 3 = 22.
  for (int p = 1; p < page; ++p) {
    const auto it = entries_.constFind(p);
    if (it == entries_.constEnd()) return 0;
    before += *it;
  }
  return before + place;
}

}  // namespace web
