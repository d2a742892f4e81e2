#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "history/Evidence.h"
#include "mainwindow/KeywordContext.h"
#include "mainwindow/ResultWalker.h"
#include "web/KeywordVerdict.h"
#include "web/OverallPosition.h"

class ResultGrid;

// What the user typed into one of the two keyword editors.
struct KeywordInput {
  QString keyword;
  QString target;
  QString engineName;
  QString engineAddress;
};

// Uploading, changing, deleting and activating the user's keywords. Each operation reports its
// messages itself; the window only moves the focus and clears the editor as told.
class KeywordEditing {
 public:
  static constexpr int kLastPage = 100;

  enum class Focus { None, Keyword, Target };
  struct Result {
    Focus focus = Focus::None;
    bool clearEditor = false;  // a change was stored: empty the change editor
  };

  KeywordEditing(KeywordContext& context, mainwindow::walker::PageChecker check,
                 std::function<void()> showList)
      : ctx_(context), check_(std::move(check)), showList_(std::move(showList)) {}

  // Accepted only when the engine lists the target within its first 100 pages.
  Result UploadKeyword(const KeywordInput& input);

  // What adding one keyword came to, for the upload and each line of a bulk list.
  struct Added {
    enum class Kind { Stopped, Added, NotIndexed, CouldNotCheck, NotStored };
    Kind kind = Kind::Stopped;
    int page = 0;  // Added: the page the target was found on
  };
  // Searches pages 1..100 of the engine for the target (input trimmed and complete) and stores
  // the keyword of account `code` when it is found there; the verdict goes to the history. No
  // box, no rebuilt list; lastVerdict() says what was seen. Throws DbError.
  Added addKeyword(const QString& code, const KeywordInput& input, const QString& activity);
  const web::KeywordVerdict& lastVerdict() const { return lastVerdict_; }
  // idText: the caption of lid_hide.
  Result ChangeKeyword(const KeywordInput& input, const QString& idText);
  // Deletes the rows whose selection mark is set, sparing keywords with a running paid period.
  void DeleteSelectedKeywords(const ResultGrid& grid);
  // What the deletion tells the user: how many keywords went and how many paid ones stayed.
  static QString deletionText(int deleted, int kept);
  // Makes this free keyword the one active free keyword.
  void ActivateKeyword(qint64 id);

  // The verdict that ended the search of pages 1..100: found, the list ended, could not check
  // (with the address), or not found on page 100 with every page offering a next one; nothing
  // when stopped.
  std::optional<web::PageVerdict> searchFirstPage(const QString& keyword, const QString& target,
                                                  const QString& base, const QString& activity);

  // Reads the results page shown, to keep it with an observed verdict (none: no pages kept).
  using PageKeeper = std::function<std::optional<history::EvidencePage>()>;
  void setPageKeeper(PageKeeper keeper) { keepPage_ = std::move(keeper); }

 private:
  void finish();
  // Keeps what the search observed; returns the user's text when it could not check.
  QString keepVerdict(qint64 id, const QString& keyword, const QString& target, const QString& base,
                      const web::PageVerdict& r);

  KeywordContext& ctx_;
  mainwindow::walker::PageChecker check_;
  std::function<void()> showList_;
  web::KeywordVerdict lastVerdict_;
  PageKeeper keepPage_;
  std::optional<history::EvidencePage> shownPage_;  // the page the last search ended on
  web::OverallPosition positions_;                  // the pages of the last search
};
