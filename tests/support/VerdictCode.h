#pragma once

#include "web/PageVerdict.h"

// What a page's verdict says, in one comparable number for the tables of the walker's and the
// judge's tests: the page the target was found on, kNext (not there, a next page follows), kEnd
// (not there, the list ends), or why nothing could be concluded.
namespace testsupport::verdictcode {

inline constexpr int kNext = 0, kEnd = 1000, kNoAnswer = -1, kVerification = -2, kNotResults = -3,
                     kNotUnderstood = -4;

inline int code(const web::PageVerdict& v) {
  switch (v.kind) {
    case web::PageVerdict::Kind::Found:
      return v.page;
    case web::PageVerdict::Kind::NotFound:
      return kNext;
    case web::PageVerdict::Kind::ListEnded:
      return kEnd;
    case web::PageVerdict::Kind::CouldNotCheck:
      break;
  }
  switch (v.reason) {
    case web::Unchecked::Verification:
      return kVerification;
    case web::Unchecked::NotResultsPage:
      return kNotResults;
    case web::Unchecked::NotUnderstood:
      return kNotUnderstood;
    case web::Unchecked::NoAnswer:
      break;
  }
  return kNoAnswer;
}

}  // namespace testsupport::verdictcode
