/*
 * Builds the dialog that edits one keyword's competitor sites. competitorSites drops blank and
 * repeated entries from what was typed, and competitorProblem checks the resulting list against a
 * target. The dialog fills its boxes from the stored list and offers "this keyword only" plus any
 * scopes added with addScope. On save, it checks the list against every keyword of the chosen
 * scope, then writes them all in one setCompetitors call.
 */
#include "mainwindow/CompetitorDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Named.h"
#include "common/widgets/Dialogs.h"
#include "history/Competitors.h"
#include "history/HistoryStore.h"
#include "web/TargetMatch.h"

namespace {
// Two addresses are the same site when their TargetMatchStrings compare equal.
bool sameSite(const QString& a, const QString& b) {
  return web::TargetMatchStrings(a) == web::TargetMatchStrings(b);
}
}  // namespace

QStringList competitorSites(const QStringList& typed) {
  QStringList out;
  for (const QString& t : typed) {
    const QString site = t.trimmed();
    if (site.isEmpty()) continue;
    // Keeps the first-typed form of each site and keeps the typed order.
    if (std::none_of(out.begin(), out.end(), [&](const QString& s) { return sameSite(s, site); }))
      out << site;
  }
  return out;
}

QString competitorProblem(const QString& target, const QStringList& sites) {
  // Counted after blanks and repeats are dropped.
  if (sites.size() > history::kMaxCompetitors)
    return QStringLiteral("最多只能设置%1个竞争对手网址").arg(history::kMaxCompetitors);
  for (const QString& site : sites)
    if (sameSite(site, target)) return QStringLiteral("竞争对手网址不能与目标网址相同：") + site;
  return QString();
}

CompetitorDialog::CompetitorDialog(history::HistoryStore& store, QString account, qint64 keywordId,
                                   const QString& keyword, QString target, QWidget* parent)
    : QDialog(parent),
      store_(store),
      account_(std::move(account)),
      keywordId_(keywordId),
      target_(std::move(target)) {
  setObjectName(QStringLiteral("CompetitorDialog"));
  setWindowTitle(QStringLiteral("竞争对手网址 - ") + keyword);
  auto* layout = new QVBoxLayout(this);
  auto* caption =
      new QLabel(QStringLiteral("关键词：%1  目标网址：%2").arg(keyword, target_), this);
  caption->setTextFormat(Qt::PlainText);
  layout->addWidget(caption);
  auto* form = new QFormLayout;
  // The stored list fills the boxes in order; any box beyond its length stays blank.
  const QStringList sites = store_.competitors(account_, keywordId_);
  for (int i = 0; i < history::kMaxCompetitors; ++i) {
    lcompetitor[i] = named(new QLineEdit(this), QStringLiteral("lcompetitor_%1").arg(i));
    lcompetitor[i]->setText(sites.value(i));
    form->addRow(QStringLiteral("竞争对手%1").arg(i + 1), lcompetitor[i]);
  }
  lcompetitorscope = named(new QComboBox(this), QStringLiteral("lcompetitorscope"));
  // Entry 0 is this keyword alone; scopes added later follow it, so entry i maps to scopes_[i -
  // 1].
  lcompetitorscope->addItem(QStringLiteral("仅本关键词"));
  form->addRow(QStringLiteral("保存到"), lcompetitorscope);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(this);
  lcompetitorsave = named(buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole),
                          QStringLiteral("lcompetitorsave"));
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  // Wired to save rather than accept, so a refused or failed save keeps the dialog open with what
  // was typed.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { save(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CompetitorDialog::addScope(const Scope& scope) {
  scopes_ << scope;
  lcompetitorscope->addItem(
      QStringLiteral("%1（%2个关键词）").arg(scope.name).arg(scope.keywords.size()));
}

bool CompetitorDialog::save() {
  QStringList typed;
  for (QLineEdit* box : lcompetitor) typed << box->text();
  const QStringList sites = competitorSites(typed);
  // Example: entry 0 gives -1, which means this keyword with its own target; entry 2 gives
  // scopes_[1].
  const int scope = lcompetitorscope->currentIndex() - 1;
  const QList<QPair<qint64, QString>> keywords =
      scope >= 0 && scope < scopes_.size() ? scopes_[scope].keywords
                                           : QList<QPair<qint64, QString>>{{keywordId_, target_}};
  QList<qint64> ids;
  // Each keyword's target is checked before anything is written, so one clash saves nothing.
  for (const auto& [id, target] : keywords) {
    const QString problem = competitorProblem(target, sites);
    if (!problem.isEmpty()) {
      common::dialogs::showMessage(problem);
      return false;
    }
    ids << id;
  }
  QString error;
  if (!store_.setCompetitors(account_, ids, sites, &error)) {
    common::dialogs::showMessage(QStringLiteral("竞争对手网址保存失败：") + error);
    return false;
  }
  // Accepted only after the store reports success.
  accept();
  return true;
}
