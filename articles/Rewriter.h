#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "common/StopFlag.h"
#include "common/Wait.h"

namespace browser {
class Browser;
}
namespace history {
class ProgressSink;
}

// The pseudo-original round trip through the translator page shown in a browser: the text is
// translated from its own language into an intermediate language and back.
namespace articles {

// Element ids and list markers of the translator page.
inline const QString kBusyImageId = QStringLiteral("AjaxWaitImage");
inline const QString kInputId = QStringLiteral("InputText");
inline const QString kOutputId = QStringLiteral("TranslationOutput");
inline const QString kTranslateButtonId = QStringLiteral("TranslateButton");
inline const QString kToListMarker = QStringLiteral("_ToDDL");
inline const QString kFromListMarker = QStringLiteral("_FromDDL");

class Rewriter {
 public:
  enum class Outcome {
    Done,      // both passes answered
    Stopped,   // the stop flag ended a wait
    TimedOut,  // the wait bound passed
    Garbled,   // the answer lost or doubled a held-out link or keyword
  };

  struct Result {
    Outcome outcome = Outcome::Done;
    QString text;  // the back-translation (CR LF line breaks) when Done, else the article as given
    QString source;
    QString intermediate;
  };

  // delay: called before the translate button is pressed and after each answer.
  Rewriter(browser::Browser& translator, StopFlag& stop, std::function<void()> delay = {});

  // Bound of each wait for an answer (default none: only the stop flag ends it).
  void setAnswerBound(int ms) { answerBoundMs_ = ms; }
  // The progress line of the two passes (null: none shown).
  void setProgress(history::ProgressSink* progress) { progress_ = progress; }

  // Runs both passes with the given intermediate language. The article is held with CR LF line
  // breaks; it is sent whole, its links and the keywords held out (articles/HeldOutText.h) and
  // put back into the answer.
  Result rewrite(const QString& article, const QString& intermediate,
                 const QStringList& keywords = {});

 private:
  // One pass; text is replaced by the answer. Returns how the wait ended.
  common::wait::Result pass(const QString& from, const QString& to, QString& text);
  void selectLanguages(const QString& from, const QString& to);

  browser::Browser& browser_;
  StopFlag& stop_;
  std::function<void()> delay_;
  int answerBoundMs_ = common::wait::kNoBound;
  history::ProgressSink* progress_ = nullptr;
};

}  // namespace articles
