#include "mainwindow/VerificationList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Named.h"

VerificationList::VerificationList(std::function<bool(const QUrl&)> verify, QWidget* parent)
    : QWidget(parent, Qt::Window), verify_(std::move(verify)) {
  setObjectName(QStringLiteral("verificationList"));
  setWindowTitle(QStringLiteral("待验证"));
  auto* hint = new QLabel(
      QStringLiteral(
          "以下关键词在无人值守的排名更新中遇到验证页面，未能检查。选择一项并点击“验证”，"
          "在页面中完成验证后点击“继续”，该关键词随即重新检查。"),
      this);
  hint->setWordWrap(true);
  lpendingitems = named(new QListWidget(this), "lpendingitems");
  lpendingverify = named(new QPushButton(QStringLiteral("验证"), this), "lpendingverify");
  lpendingremove = named(new QPushButton(QStringLiteral("移除"), this), "lpendingremove");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(lpendingverify);
  buttons->addWidget(lpendingremove);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(hint);
  layout->addWidget(lpendingitems, 1);
  layout->addLayout(buttons);
  resize(640, 360);
  connect(lpendingverify, &QPushButton::clicked, this, &VerificationList::verifyChosen);
  connect(lpendingitems, &QListWidget::itemDoubleClicked, this, &VerificationList::verifyChosen);
  connect(lpendingremove, &QPushButton::clicked, this, &VerificationList::removeChosen);
}

void VerificationList::add(const Entry& entry) {
  for (int i = 0; i < entries_.size(); ++i)
    if (entries_[i].account == entry.account && entries_[i].keywordId == entry.keywordId &&
        entries_[i].keyword == entry.keyword)
      entries_.removeAt(i--);
  entries_.append(entry);
  while (entries_.size() > kMaxEntries) entries_.removeFirst();
  refill();
}

int VerificationList::chosen() const {
  const int row = lpendingitems->currentRow();
  return row >= 0 && row < entries_.size() ? row : (entries_.size() == 1 ? 0 : -1);
}

void VerificationList::verifyChosen() {
  const int row = chosen();
  if (row < 0 || !verify_) return;
  const Entry entry = entries_[row];
  if (!verify_(entry.page)) return;
  // The list may have changed while the window was open.
  for (int i = 0; i < entries_.size(); ++i)
    if (entries_[i].account == entry.account && entries_[i].keywordId == entry.keywordId)
      entries_.removeAt(i--);
  refill();
  emit cleared(entry.account, entry.keywordId);
}

void VerificationList::removeChosen() {
  const int row = chosen();
  if (row < 0) return;
  entries_.removeAt(row);
  refill();
}

void VerificationList::keepOnly(const QString& account) {
  const auto before = entries_.size();
  entries_.removeIf([&](const Entry& e) { return e.account != account; });
  if (entries_.size() != before) refill();
}

void VerificationList::refill() {
  lpendingitems->clear();
  // Keyword and address come from the database and the page: an item's text is never markup.
  for (const Entry& e : entries_)
    lpendingitems->addItem(QStringLiteral("%1　%2　%3　%4")
                               .arg(e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")), e.engine,
                                    e.keyword, e.page.toString()));
  emit countChanged(count());
}
