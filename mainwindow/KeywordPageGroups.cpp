// The keyword tab's groups (分组): the filter above the grid, the group or device (设备) given to
// the chosen keywords and the rank update of one group. Both are kept in the rank history file.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/Named.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "history/HistoryStore.h"
#include "mainwindow/KeywordGroups.h"
#include "mainwindow/KeywordPage.h"
#include "mainwindow/KeywordRankColumns.h"
#include "mainwindow/RankUpdate.h"

namespace groups = mainwindow::groups;

// Lays out the box in two columns. The group filter and its update button take rows 0 and 1, the
// group name and its button rows 2 and 3, and the device combo and its button rows 4 and 5.
QWidget* KeywordPage::buildGroupBox() {
  auto* box = named(new QGroupBox(this), QStringLiteral("lgroupframe"));
  box->setTitle(QStringLiteral("关键词分组"));
  lgroupfilter = named(new QComboBox(box), QStringLiteral("lgroupfilter"));
  // Only the all-groups entry exists here; fillTags fills in the group names once the history is
  // read.
  lgroupfilter->addItem(groups::allGroups());
  lgroupname = named(new QLineEdit(box), QStringLiteral("lgroupname"));
  lgroupname->setMaxLength(40);
  lsetgroup = named(new QPushButton(QStringLiteral("设置分组"), box), QStringLiteral("lsetgroup"));
  lgroupupdate =
      named(new QPushButton(QStringLiteral("更新本组排名"), box), QStringLiteral("lgroupupdate"));
  ldevice = named(new QComboBox(box), QStringLiteral("ldevice"));
  // Index 0 is desktop and index 1 is mobile, and wireGroups relies on this: it treats any index
  // other than 1 as desktop.
  ldevice->addItems({history::deviceText(history::Device::Desktop),
                     history::deviceText(history::Device::Mobile)});
  lsetdevice =
      named(new QPushButton(QStringLiteral("设置设备"), box), QStringLiteral("lsetdevice"));
  auto* gl = new QGridLayout(box);
  gl->addWidget(new QLabel(QStringLiteral("显示"), box), 0, 0);
  gl->addWidget(lgroupfilter, 0, 1);
  gl->addWidget(lgroupupdate, 1, 1);
  gl->addWidget(new QLabel(QStringLiteral("分组"), box), 2, 0);
  gl->addWidget(lgroupname, 2, 1);
  gl->addWidget(lsetgroup, 3, 1);
  gl->addWidget(new QLabel(QStringLiteral("设备"), box), 4, 0);
  gl->addWidget(ldevice, 4, 1);
  gl->addWidget(lsetdevice, 5, 1);
  return box;
}

void KeywordPage::wireGroups() {
  connect(lgroupfilter, &QComboBox::currentTextChanged, this,
          [this](const QString& group) { showGroup(group); });
  connect(lsetgroup, &QPushButton::clicked, this,
          [this] { setGroupOfChosen(lgroupname->text().trimmed()); });
  connect(lsetdevice, &QPushButton::clicked, this, [this] {
    setDeviceOfChosen(ldevice->currentIndex() == 1 ? history::Device::Mobile
                                                   : history::Device::Desktop);
  });
  connect(lgroupupdate, &QPushButton::clicked, this, [this] {
    updateGroupRanks();  // clears the stop flag as it starts
    ctx_.stop.set();
  });
}

// Fills the tag columns from the history, or from an empty map when none is open. It then rebuilds
// the filter as: all groups, the grid's group names, no group. The previous choice is kept if it
// is still listed; otherwise index 0 (all groups) is used.
void KeywordPage::fillTags() {
  const bool kept = history_ && history_->isOpen() && accountCode_;
  groups::fillTagColumns(
      *grid1, kept ? history_->keywordTags(accountCode_()) : QHash<qint64, history::KeywordTag>());
  const QString shown = lgroupfilter->currentText();
  {
    const QSignalBlocker quiet(lgroupfilter);
    lgroupfilter->clear();
    lgroupfilter->addItem(groups::allGroups());
    lgroupfilter->addItems(groups::groupNames(*grid1));
    lgroupfilter->addItem(groups::noGroup());
    const int again = lgroupfilter->findText(shown);
    lgroupfilter->setCurrentIndex(again < 0 ? 0 : again);
  }
  groups::showGroup(*grid1, lgroupfilter->currentText());
}

// When the group is listed but not current, selecting it fires the signal, which calls back here.
// On that second call the group is current and the grid is filtered. A group not in the list is
// filtered directly.
void KeywordPage::showGroup(const QString& group) {
  const int i = lgroupfilter->findText(group);
  if (i >= 0 && i != lgroupfilter->currentIndex()) {
    lgroupfilter->setCurrentIndex(i);  // comes back here through the signal
    return;
  }
  groups::showGroup(*grid1, group);
}

// Returns how many keywords were retagged. It returns 0 when the list is busy, nothing is chosen,
// no history is open, or the save fails; each case except the busy one shows a message.
int KeywordPage::retagChosen(const std::function<void(history::KeywordTag&)>& change,
                             const QString& what) {
  if (ctx_.listBusy()) return 0;
  const QList<qint64> ids = groups::chosenIds(*grid1);
  if (ids.isEmpty()) {
    common::dialogs::showMessage(QStringLiteral("请先在关键词列表中选择关键词"));
    return 0;
  }
  if (!history_ || !history_->isOpen() || !accountCode_) {
    // The history's own error message is preferred when it has one; otherwise the message names
    // what could not be saved.
    common::dialogs::showMessage(history_ && !history_->errorMessage().isEmpty()
                                     ? history_->errorMessage()
                                     : QStringLiteral("没有排名历史文件，无法保存") + what);
    return 0;
  }
  // Only the one tag changes: the other stays as it is.
  const QString account = accountCode_();
  // The stored tags are read first so that change alters one field only. For example, setting the
  // device keeps each keyword's group.
  const QHash<qint64, history::KeywordTag> before = history_->keywordTags(account);
  QHash<qint64, history::KeywordTag> tags;
  for (qint64 id : ids) {
    // An id without a stored tag starts from a default-constructed tag.
    history::KeywordTag tag = before.value(id);
    change(tag);
    tags.insert(id, tag);
  }
  QString error;
  if (!history_->setKeywordTags(account, tags, &error)) {
    common::dialogs::showMessage(what + QStringLiteral("未能保存：") + error);
    return 0;
  }
  fillTags();
  // The rank columns are redrawn because they are read by each row's device, which may just have
  // changed.
  fillRankColumns(*grid1, history_, accountCode_ ? accountCode_() : QString());  // by the device
  return int(ids.size());
}

void KeywordPage::setGroupOfChosen(const QString& group) {
  const int n =
      retagChosen([&](history::KeywordTag& tag) { tag.group = group; }, QStringLiteral("分组"));
  if (n == 0) return;
  common::dialogs::showMessage(
      group.isEmpty() ? QStringLiteral("已取消%1个关键词的分组").arg(n)
                      : QStringLiteral("已将%1个关键词设为分组“%2”").arg(n).arg(group));
}

void KeywordPage::setDeviceOfChosen(history::Device device) {
  const int n =
      retagChosen([&](history::KeywordTag& tag) { tag.device = device; }, QStringLiteral("设备"));
  if (n == 0) return;
  common::dialogs::showMessage(
      QStringLiteral("已将%1个关键词的设备设为%2").arg(n).arg(history::deviceText(device)));
}

void KeywordPage::updateGroupRanks() {
  const QString group = lgroupfilter->currentText();
  // Updating all groups is refused here; the user must pick one group in the filter.
  if (group == groups::allGroups()) {
    common::dialogs::showMessage(QStringLiteral("请先在“显示”中选择要更新的分组"));
    return;
  }
  const QList<qint64> ids = groups::idsOfGroup(*grid1, group);
  // The ids are captured by value, so the predicate does not depend on the grid while the update
  // runs.
  rankUpdate_->setOnly([ids](qint64 id) { return ids.contains(id); });
  UpdateRanks();
  // The restriction is cleared so that later rank updates cover the whole list again.
  rankUpdate_->setOnly({});
}
