#include "articles/Rewriter.h"

#include "articles/HeldOutText.h"
#include "articles/Languages.h"
#include "articles/TextFile.h"
#include "browser/Browser.h"
#include "history/Progress.h"

namespace articles {

Rewriter::Rewriter(browser::Browser& translator, StopFlag& stop, std::function<void()> delay)
    : browser_(translator), stop_(stop), delay_(std::move(delay)) {}

void Rewriter::selectLanguages(const QString& from, const QString& to) {
  const auto snap = browser_.snapshot(stop_);
  if (!snap) return;
  int clicks = 0;
  for (const browser::Element& e : snap->elements) {
    if (e.tagName == QLatin1String("A")) {
      if (e.onDragStart.contains(kToListMarker) && e.innerHTML == to) {
        browser_.click(*snap, e.index);
        ++clicks;
      }
      if (e.onDragStart.contains(kFromListMarker) && e.innerHTML == from) {
        browser_.click(*snap, e.index);
        ++clicks;
      }
    }
    if (clicks >= 2) break;
  }
}

common::wait::Result Rewriter::pass(const QString& from, const QString& to, QString& text) {
  selectLanguages(from, to);
  browser_.setInnerTextById(kInputId, text);
  browser_.setInnerTextById(kOutputId, QString());
  if (delay_) delay_();
  browser_.clickById(kTranslateButtonId);
  // Answered once the busy image is hidden and the output box holds text; a page without them is
  // waited on until the stop flag or the bound ends the wait.
  const common::wait::Result r = common::wait::until(
      [this] {
        const browser::ElementInfo busy = browser_.elementById(kBusyImageId, stop_);
        if (!busy.exists) return false;
        const browser::ElementInfo output = browser_.elementById(kOutputId, stop_);
        return output.exists && busy.styleVisibility != u"visible" && !output.innerText.isEmpty();
      },
      stop_, answerBoundMs_);
  if (r != common::wait::Result::Done) return r;
  if (delay_) delay_();
  const browser::ElementInfo output = browser_.elementById(kOutputId);
  if (output.exists) text = output.innerText;
  return r;
}

Rewriter::Result Rewriter::rewrite(const QString& article, const QString& intermediate,
                                   const QStringList& keywords) {
  Result result;
  result.text = article;
  result.source = sourceLanguage(article);
  result.intermediate = intermediate;
  // A translator rewords a link's title and text and the user's keywords like any other words:
  // they travel as marks and are put back afterwards.
  const HeldOut held = holdOut(article, keywords);
  QString text = held.text;
  QString from = result.source;
  QString to = intermediate;
  history::ProgressRun progress(progress_, 2);
  for (int p = 1; p <= 2; progress.advance(p), ++p) {
    if (p == 2) std::swap(from, to);
    const common::wait::Result r = pass(from, to, text);
    // A stopped or unanswered pass leaves no usable text: the article stays as it was.
    if (r == common::wait::Result::Stopped) {
      result.outcome = Outcome::Stopped;
      return result;
    }
    if (r == common::wait::Result::TimedOut) {
      result.outcome = Outcome::TimedOut;
      return result;
    }
  }
  const std::optional<QString> back = putBack(toCrLf(text), held);
  if (!back) {
    result.outcome = Outcome::Garbled;
    return result;
  }
  result.text = *back;
  return result;
}

}  // namespace articles
