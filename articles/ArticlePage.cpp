#include "articles/ArticlePage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "articles/ArticleFile.h"
#include "articles/KeyListFile.h"
#include "articles/KeywordLinks.h"
#include "articles/Languages.h"
#include "articles/Preview.h"
#include "articles/Rewriter.h"
#include "articles/TextFile.h"
#include "articles/UserDeplay.h"
#include "browser/Browser.h"
#include "common/ClientSettings.h"
#include "common/Named.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ViewOnFirstLoad.h"

namespace {

constexpr int kKeyRole = Qt::UserRole;

QPushButton* button(const char* name, const QString& caption) {
  return named(new QPushButton(caption), name);
}

}  // namespace

ArticlePage::ArticlePage(QWidget* page, StopFlag& stop, StatusBox& status)
    : QWidget(page), stop_(stop), status_(status), keyFileName_(articles::kKeyFileName) {
  setObjectName(QStringLiteral("articlePage"));
  buildLayout();
  translator_ = new browser::Browser(lwebtran, this);
  preview_ = new browser::Browser(lview, this);
  preview_->makePreview();
  if (page) {
    QLayout* host = page->layout();
    if (!host) {
      host = new QVBoxLayout(page);
      host->setContentsMargins(0, 0, 0, 0);
    }
    host->addWidget(this);
  }

  connect(lreset, &QPushButton::clicked, this, [this] {
    // The run yields to the event loop; a second press meanwhile must not start a nested run.
    lreset->setEnabled(false);
    stop_.clear();
    RewriteArticle();
    stop_.set();
    lreset->setEnabled(true);
  });
  connect(laddkey, &QPushButton::clicked, this, &ArticlePage::InsertKeywordLinks);
  connect(lsetkeyadd, &QPushButton::clicked, this, &ArticlePage::addKeyEntry);
  connect(lsetkeydel, &QPushButton::clicked, this, &ArticlePage::deleteTickedEntries);
  connect(linfromfile, &QPushButton::clicked, this, &ArticlePage::importArticle);
  connect(louttofile, &QPushButton::clicked, this, &ArticlePage::exportArticle);
  connect(lpreview, &QPushButton::clicked, this, &ArticlePage::showPreview);
  connect(lcloseview, &QPushButton::clicked, this, &ArticlePage::closePreview);
  connect(PushButton5, &QPushButton::clicked, larticle_content, &QPlainTextEdit::clear);
  // The clipboard is emptied first, so an empty article leaves it empty.
  connect(PushButton7, &QPushButton::clicked, this, [this] {
    common::dialogs::setClipboardText(QString());
    common::dialogs::setClipboardText(larticle_content->toPlainText());
  });
}

ArticlePage::~ArticlePage() = default;

void ArticlePage::buildLayout() {
  larticle_title = named(new QLineEdit, "larticle_title");
  larticle_kind = named(new QComboBox, "larticle_kind");
  larticle_content = named(new QPlainTextEdit, "larticle_content");
  larticle_content->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  lreset = button("lreset", QStringLiteral("伪原创加工"));
  linfromfile = button("linfromfile", QStringLiteral("从文本导入"));
  louttofile = button("louttofile", QStringLiteral("导出为文本"));
  lpreview = button("lpreview", QStringLiteral("效果预览"));
  laddkey = button("laddkey", QStringLiteral("插入关键词"));
  PushButton5 = button("PushButton5", QStringLiteral("清空文本"));
  PushButton7 = button("PushButton7", QStringLiteral("复制文本内容"));
  lkeytree = named(new QTreeWidget, "lkeytree");
  lkeytree->setColumnCount(1);
  lkeytree->header()->hide();
  lkeytree->setRootIsDecorated(false);
  lkeytree_hide = named(new QLabel(QStringLiteral("0")), "lkeytree_hide");
  lkeytree_hide->hide();
  lsetkeyword = named(new QLineEdit, "lsetkeyword");
  lsetkeyurl = named(new QLineEdit, "lsetkeyurl");
  lsetkeyadd = button("lsetkeyadd", QStringLiteral("新增关键词"));
  lsetkeydel = button("lsetkeydel", QStringLiteral("删除所选关键词"));
  lgroupview = named(new QGroupBox(QStringLiteral("文章预览：")), "lgroupview");
  lgroupview->setFocusPolicy(Qt::StrongFocus);
  lview = named(new QWebEngineView, "lview");
  lcloseview = button("lcloseview", QStringLiteral("关闭预览"));
  lwebtran = named(new QWebEngineView, "lwebtran");
  userdeplay1 = named(new UserDeplay(this), "userdeplay1");
  userdeplay1->hide();

  // Article: title and category, the text, its buttons, the preview under it.
  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel(QStringLiteral("标题：")));
  head->addWidget(larticle_title, 1);
  head->addWidget(new QLabel(QStringLiteral("类别：")));
  head->addWidget(larticle_kind);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b :
       {lreset, laddkey, linfromfile, louttofile, lpreview, PushButton5, PushButton7})
    buttons->addWidget(b);
  buttons->addStretch(1);

  auto* viewLayout = new QVBoxLayout(lgroupview);
  viewLayout->addWidget(showViewOnFirstLoad(lview, lgroupview), 1);
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch(1);
  closeRow->addWidget(lcloseview);
  viewLayout->addLayout(closeRow);
  lgroupview->hide();

  auto* articleBox = new QWidget;
  auto* articleLayout = new QVBoxLayout(articleBox);
  articleLayout->setContentsMargins(0, 0, 0, 0);
  articleLayout->addLayout(head);
  articleLayout->addWidget(larticle_content, 1);
  articleLayout->addLayout(buttons);

  editorSplit_ = new QSplitter(Qt::Vertical);
  auto* editorSplit = editorSplit_;
  editorSplit->addWidget(articleBox);
  editorSplit->addWidget(lgroupview);

  // Keyword link list and the translator page on the right.
  auto* keys = new QGroupBox(QStringLiteral("关键词链接"));
  auto* keysLayout = new QVBoxLayout(keys);
  keysLayout->addWidget(lkeytree, 1);
  auto* entryRow = new QHBoxLayout;
  entryRow->addWidget(new QLabel(QStringLiteral("关键词：")));
  entryRow->addWidget(lsetkeyword);
  keysLayout->addLayout(entryRow);
  auto* urlRow = new QHBoxLayout;
  urlRow->addWidget(new QLabel(QStringLiteral("网址：")));
  urlRow->addWidget(lsetkeyurl);
  keysLayout->addLayout(urlRow);
  auto* keyButtons = new QHBoxLayout;
  keyButtons->addWidget(lsetkeyadd);
  keyButtons->addWidget(lsetkeydel);
  keysLayout->addLayout(keyButtons);
  keysLayout->addWidget(lkeytree_hide);

  auto* tran = new QGroupBox(QStringLiteral("翻译页面"));
  auto* tranLayout = new QVBoxLayout(tran);
  lwebtran->setMinimumHeight(160);
  tranLayout->addWidget(showViewOnFirstLoad(lwebtran, tran));

  auto* side = new QSplitter(Qt::Vertical);
  side->addWidget(keys);
  side->addWidget(tran);

  auto* main = new QSplitter(Qt::Horizontal);
  main->addWidget(editorSplit);
  main->addWidget(side);
  main->setStretchFactor(0, 3);
  main->setStretchFactor(1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(main);
  layout->addWidget(userdeplay1);
}

// --- first activation ------------------------------------------------------------------------

void ArticlePage::fillArticleKinds() {
  larticle_kind->clear();
  larticle_kind->addItems({QStringLiteral("新闻"), QStringLiteral("SEO"), QStringLiteral("NEWS")});
  larticle_kind->setCurrentIndex(0);
}

void ArticlePage::LoadKeyTree() {
  lkeytree->clear();
  qint64 counter = articles::counterValue(lkeytree_hide->text());
  const articles::KeyListFile file(keyFileName_);
  QStringList lines;
  QString error;
  // A missing file is an empty list. An unreadable one is reported and left alone: deleting
  // entries reads the file again and never writes it from an incomplete list.
  if (file.readLines(&lines, &error)) {
    for (const QString& line : lines) {
      ++counter;
      if (stop_.isSet()) break;
      addKeyNode(counter, line);
      common::wait::yield();
    }
  } else {
    common::dialogs::showMessage(QStringLiteral("关键词列表读取有错误发生：") + error);
  }
  lkeytree_hide->setText(QString::number(counter));
}

void ArticlePage::openTranslator() {
  translator_->setSilent(true);
  translator_->navigate(articles::translatorStartUrl(ClientSettings::current().translatorUrl()));
}

// --- rewriting -------------------------------------------------------------------------------

void ArticlePage::delay() {
  qint16 seconds = 1;
  userdeplay1->deplay(seconds);
}

void ArticlePage::RewriteArticle() {
  status_.showText(QStringLiteral("正在进行伪原创，请稍候..."));
  articles::Rewriter rewriter(*translator_, stop_, [this] { delay(); });
  rewriter.setAnswerBound(answerBoundMs_);
  rewriter.setProgress(progress_);
  // The keywords of the link list are kept as they are, like the links.
  QStringList keywords;
  for (const QString& entry : keyEntries())
    if (entry.contains(QLatin1Char('|'))) keywords << entry.section(QLatin1Char('|'), 0, 0);
  const auto result =
      rewriter.rewrite(articleText(), articles::randomIntermediateLanguage(), keywords);
  if (result.outcome == articles::Rewriter::Outcome::Done) setArticleText(result.text);
  status_.hideBox();
  common::dialogs::showMessage(rewriteEndText(result.outcome, result.intermediate));
}

QString ArticlePage::rewriteEndText(articles::Rewriter::Outcome outcome,
                                    const QString& intermediate) {
  switch (outcome) {
    case articles::Rewriter::Outcome::Done:
      return QStringLiteral("伪原创加工完成（中转语言：%1）").arg(intermediate);
    case articles::Rewriter::Outcome::Stopped:
      return QStringLiteral("伪原创加工已停止，文章未改变");
    case articles::Rewriter::Outcome::Garbled:
      return QStringLiteral(
          "翻译结果丢失或重复了受保护的链接或关键词，伪原创加工未完成，文章未改变");
    case articles::Rewriter::Outcome::TimedOut:
      break;
  }
  return QStringLiteral("翻译页面没有在限定时间内回答，伪原创加工未完成，文章未改变");
}

// --- keyword links ---------------------------------------------------------------------------

void ArticlePage::addKeyNode(qint64 key, const QString& text) {
  auto* item = new QTreeWidgetItem(lkeytree, {text});
  item->setData(0, kKeyRole, key);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
}

QStringList ArticlePage::keyEntries() const {
  QStringList entries;
  for (int i = 0; i < lkeytree->topLevelItemCount(); ++i)
    entries << lkeytree->topLevelItem(i)->text(0);
  return entries;
}

void ArticlePage::addKeyEntry() {
  const qint64 counter = articles::counterValue(lkeytree_hide->text()) + 1;
  const QString entry = articles::makeEntry(lsetkeyword->text(), lsetkeyurl->text());
  QString error;
  // Only what the file holds is shown, so the list never shows an entry that is lost on restart.
  if (!articles::KeyListFile(keyFileName_).appendLine(entry, &error)) {
    common::dialogs::showMessage(QStringLiteral("新增关键词有错误发生：") + error);
    return;
  }
  addKeyNode(counter, entry);
  lkeytree_hide->setText(QString::number(counter));
}

void ArticlePage::deleteTickedEntries() {
  stop_.clear();
  QList<int> ticked;
  for (int i = lkeytree->topLevelItemCount() - 1; i >= 0 && !stop_.isSet(); --i) {
    if (lkeytree->topLevelItem(i)->checkState(0) == Qt::Checked) ticked << i;
  }
  // The file is read whole again and loses only the ticked lines; the nodes go once it is
  // saved, so the list never shows less than the file holds.
  QString error;
  if (articles::KeyListFile(keyFileName_).removeEntries(keyEntries(), ticked, &error)) {
    for (int i : ticked) delete lkeytree->takeTopLevelItem(i);
  } else {
    common::dialogs::showMessage(QStringLiteral("删除关键词有错误发生：") + error);
  }
  stop_.set();
}

void ArticlePage::InsertKeywordLinks() {
  // Each way of inserting nothing says why.
  if (lkeytree->topLevelItemCount() == 0) {
    common::dialogs::showMessage(QStringLiteral("关键词列表为空，请先新增关键词和链接地址"));
    return;
  }
  const QStringList pool = articles::linkPool(keyEntries());
  if (pool.isEmpty()) {
    common::dialogs::showMessage(QStringLiteral("关键词列表中没有带链接地址的关键词，未插入链接"));
    return;
  }
  const auto result = articles::insertKeywordLinks(articleText(), pool);
  if (result.inserted > 0)
    setArticleText(result.text);
  else
    common::dialogs::showMessage(QStringLiteral("文章中没有可插入链接的位置，未插入链接"));
}

// --- article text ----------------------------------------------------------------------------

QString ArticlePage::articleText() const {
  return articles::toCrLf(larticle_content->toPlainText());
}

void ArticlePage::setArticleText(const QString& text) {
  // Replaced through the cursor so that the change is one undo step.
  QTextCursor cursor(larticle_content->document());
  cursor.select(QTextCursor::Document);
  cursor.insertText(articles::toLf(text));
}

// --- files -----------------------------------------------------------------------------------

void ArticlePage::importArticle() {
  stop_.clear();
  const QString name =
      common::dialogs::chooseOpenFile(QStringLiteral("打开"), articles::articleFileFilter());
  if (name.isEmpty()) return;  // cancelled: the flag stays clear, as the operation left it
  if (!articles::isTextFileName(name)) {
    common::dialogs::showMessage(QStringLiteral("只能导入 .txt 文本文件，文章未导入：") + name);
  } else {
    const auto result = articles::importArticle(name);
    if (!result.ok) {
      stop_.set();
      common::dialogs::showMessage(QStringLiteral("文章导入有错误发生，请联系管理员：") +
                                   result.error);
      return;
    }
    setArticleText(result.text);
  }
  stop_.set();
}

void ArticlePage::exportArticle() {
  stop_.clear();
  const QString name = common::dialogs::chooseSaveFile(
      QStringLiteral("保存"), articles::articleFileFilter(), articles::kExportInitialName);
  if (name.isEmpty()) return;  // cancelled
  // The initial name "article" kept, or any other name without ".txt": nothing is written, and
  // the user is told so rather than left to look for a file.
  if (!articles::isTextFileName(name)) {
    common::dialogs::showMessage(QStringLiteral("只能导出为 .txt 文本文件，文章未导出：") + name);
    return;
  }
  QString error;
  if (!articles::exportArticle(name, articleText(), &error)) {
    stop_.set();
    common::dialogs::showMessage(QStringLiteral("文章导出有错误发生：") + error);
  }
}

// --- preview ---------------------------------------------------------------------------------

void ArticlePage::showPreview() {
  const QString page =
      articles::previewHtml(larticle_title->text(), larticle_kind->currentText(), articleText());
  // The preview opens on half of the editor's height.
  const int total = editorSplit_->height();
  if (lgroupview->isHidden() && total > 100) editorSplit_->setSizes({total / 2, total - total / 2});
  lgroupview->show();
  preview_->setHtml(page);
  lgroupview->setFocus();
}

void ArticlePage::closePreview() {
  lgroupview->hide();
  // The next preview writes its page anew: the closed one gives its renderer back.
  preview_->releasePage();
}
