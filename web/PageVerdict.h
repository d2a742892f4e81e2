#pragma once

#include <QString>

// What one results page showed: the target on it, not on it (with or without a next page), or
// nothing that can be concluded from, with the reason and the address asked.
namespace web {

// Why a page gave no verdict.
enum class Unchecked {
  NoAnswer,        // no page: refused, unreachable, silent, a failed load or the bound reached
  Verification,    // the engine's verification, consent or block page
  NotResultsPage,  // a page, but not this keyword's results page (an error status, a redirect
                   // elsewhere)
  NotUnderstood,   // this keyword's results page, but neither an organic entry nor the engine's
                   // "no results" block recognised in it by the page's bound: the engine's markup
                   // may have changed
};

// The user's words for a reason.
QString uncheckedText(Unchecked reason);

struct PageVerdict {
  enum class Kind { Found, NotFound, ListEnded, CouldNotCheck };

  Kind kind = Kind::CouldNotCheck;
  int page = 0;  // the page asked
  Unchecked reason = Unchecked::NoAnswer;
  QString address;  // CouldNotCheck: the address asked
  // Found, NotFound, ListEnded: the entry pattern of the engine's row that recognised the page's
  // organic entries (web::EntryPattern::name); empty when the no-results block decided.
  QString pattern;
  // Found: the target's place among the page's organic entries (1 for the first); 0 otherwise.
  int place = 0;
  // Found, NotFound, ListEnded: the organic entries recognised on the page.
  int entries = 0;

  static PageVerdict found(int page, int place = 0) {
    return {Kind::Found, page, Unchecked::NoAnswer, {}, {}, place, 0};
  }
  static PageVerdict notFound(int page, bool nextPage) {
    return {nextPage ? Kind::NotFound : Kind::ListEnded, page, Unchecked::NoAnswer, {}, {}, 0, 0};
  }
  static PageVerdict couldNotCheck(int page, Unchecked why, const QString& address) {
    return {Kind::CouldNotCheck, page, why, address, {}, 0, 0};
  }

  bool isFound() const { return kind == Kind::Found; }
  bool answered() const { return kind != Kind::CouldNotCheck; }
  // The search of a keyword's pages goes on after this page.
  bool searchOn() const { return kind == Kind::NotFound; }
};

// The page number stored in lnowpage for a keyword whose search ended with this verdict: the page
// it was found on, or 0 when the engine answered without it.
int storedPage(const PageVerdict& verdict);

}  // namespace web
