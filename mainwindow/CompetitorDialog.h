#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
namespace history {
class HistoryStore;
}

// The competitors of one keyword: up to five addresses, as typed, one a line. The list as saved:
// blanks dropped, each site once (compared as the target is matched).
QStringList competitorSites(const QStringList& typed);
// Why a list cannot be saved for the target ("" when it can): a site equal to the target.
QString competitorProblem(const QString& target, const QStringList& sites);

// "竞争对手网址" for the keyword chosen in grid1: its list in five boxes, saved into the rank
// history (per account and keyword) by 保存, for this keyword alone or for every keyword of a
// scope the page offers (its group, its target).
class CompetitorDialog : public QDialog {
  Q_OBJECT
 public:
  CompetitorDialog(history::HistoryStore& store, QString account, qint64 keywordId,
                   const QString& keyword, QString target, QWidget* parent = nullptr);

  // Keywords the list may be saved for at once: a name ("本组全部关键词") and each keyword's id
  // and target.
  struct Scope {
    QString name;
    QList<QPair<qint64, QString>> keywords;
  };
  void addScope(const Scope& scope);

  // Checks and saves the list; true when saved (the dialog is then accepted).
  bool save();

  QLineEdit* lcompetitor[5] = {};
  QComboBox* lcompetitorscope = nullptr;  // 仅本关键词, then the scopes added
  QPushButton* lcompetitorsave = nullptr;

 private:
  history::HistoryStore& store_;
  QString account_;
  qint64 keywordId_;
  QString target_;
  QList<Scope> scopes_;  // in the order of lcompetitorscope, after its first entry
};
