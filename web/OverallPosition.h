#pragma once

#include <QHash>

#include "web/PageVerdict.h"

namespace web {

// The target's place in the whole result list: the organic entries of the pages before its page
// plus its place there. Counted only from pages this walk was shown; when one of the pages before
// was not shown (the search started on the stored page), the place overall is not known.
class OverallPosition {
 public:
  // A results page of the walk was checked.
  void note(const PageVerdict& verdict);
  // The place overall of a target found at `place` on `page`; 0 when not known.
  int of(int page, int place) const;

 private:
  QHash<int, int> entries_;  // page -> organic entries recognised on it
};

}  // namespace web
