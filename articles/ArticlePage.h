#pragma once

#include <QWidget>

#include "articles/Rewriter.h"
#include "common/StatusBox.h"
#include "common/StopFlag.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QWebEngineView;
class UserDeplay;

namespace browser {
class Browser;
}
namespace history {
class ProgressSink;
}

// The article page of the main window: the article (title, category, text), pseudo-original
// rewriting through the translator page in lwebtran, the keyword link list and the article files
// and preview. Lays itself into the page widget it is given.
class ArticlePage : public QWidget {
  Q_OBJECT

 public:
  ArticlePage(QWidget* page, StopFlag& stop, StatusBox& status);
  ~ArticlePage() override;

  // --- first activation of the main window (called once, in this order among its steps) ------
  void fillArticleKinds();  // "新闻", "SEO", "NEWS", the first selected
  void LoadKeyTree();       // lkeytree from the keyword file; lkeytree_hide counts the lines
  // lwebtran to the translator's Chinese-language start page; this is the browser's first work,
  // so it starts the browser here. The view stays behind a blank panel until the load starts.
  void openTranslator();

  // --- operations behind the buttons -------------------------------------------------------
  void RewriteArticle();
  // What the user is told when a rewriting ends.
  static QString rewriteEndText(articles::Rewriter::Outcome outcome, const QString& intermediate);
  void InsertKeywordLinks();
  void addKeyEntry();
  void deleteTickedEntries();
  void importArticle();
  void exportArticle();
  void showPreview();
  void closePreview();

  // The article text with CR LF line breaks.
  QString articleText() const;
  void setArticleText(const QString& text);
  // The entries of lkeytree in tree order.
  QStringList keyEntries() const;

  // The keyword file (a bare name in the current folder by default).
  void setKeyFileName(const QString& name) { keyFileName_ = name; }
  QString keyFileName() const { return keyFileName_; }
  // Bound of each wait for the translator's answer in milliseconds (default none).
  void setAnswerBound(int ms) { answerBoundMs_ = ms; }

  browser::Browser& translator() const { return *translator_; }
  browser::Browser& preview() const { return *preview_; }

  // The progress line of the rewriting's two passes (null: none shown).
  void setProgress(history::ProgressSink* progress) { progress_ = progress; }

 private:
  QLineEdit* larticle_title;
  QComboBox* larticle_kind;
  QPlainTextEdit* larticle_content;
  QPushButton* lreset;
  QPushButton* linfromfile;
  QPushButton* louttofile;
  QPushButton* lpreview;
  QPushButton* laddkey;
  QTreeWidget* lkeytree;
  QLabel* lkeytree_hide;
  QLineEdit* lsetkeyword;
  QLineEdit* lsetkeyurl;
  QPushButton* lsetkeyadd;
  QPushButton* lsetkeydel;
  QGroupBox* lgroupview;
  QWebEngineView* lview;
  QPushButton* lcloseview;
  QPushButton* PushButton5;  // empties the article
  QPushButton* PushButton7;  // copies the article to the clipboard
  QWebEngineView* lwebtran;
  UserDeplay* userdeplay1;

  void buildLayout();
  void addKeyNode(qint64 key, const QString& text);
  void delay();

  StopFlag& stop_;
  StatusBox& status_;
  browser::Browser* translator_;
  browser::Browser* preview_;
  QSplitter* editorSplit_ = nullptr;
  QString keyFileName_;
  int answerBoundMs_ = -1;
  history::ProgressSink* progress_ = nullptr;
};
