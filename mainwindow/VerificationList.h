#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QListWidget;
class QPushButton;

// "待验证": the verification pages met by runs nobody watched (the daily update, the retries),
// kept for the user to clear later. It is no modal window: the runs went on without waiting for
// it, each such keyword "could not check". An entry is cleared in the verification window, shown
// its page again; 继续 there retries the keyword at once.
class VerificationList : public QWidget {
  Q_OBJECT
 public:
  // The oldest entries go beyond it.
  static constexpr int kMaxEntries = 200;

  struct Entry {
    QString account;  // lcode_disc of the keyword's owner
    qint64 keywordId = 0;
    QString keyword;
    QString engine;  // the engine's display name
    QUrl page;       // the verification page as it was shown
    QDateTime time;
  };

  // verify: shows a page in the verification window and waits; true for 继续.
  VerificationList(std::function<bool(const QUrl&)> verify, QWidget* parent = nullptr);

  // Adds the keyword's entry, or renews the one it has.
  void add(const Entry& entry);
  const QList<Entry>& entries() const { return entries_; }
  int count() const { return int(entries_.size()); }
  // The chosen entry's page in the verification window: 继续 takes the entry out and emits
  // cleared(), 跳过 leaves it.
  void verifyChosen();
  void removeChosen();
  // Every entry of another account goes (a sign-in).
  void keepOnly(const QString& account);

  QListWidget* lpendingitems = nullptr;
  QPushButton* lpendingverify = nullptr;
  QPushButton* lpendingremove = nullptr;

 signals:
  void countChanged(int count);
  void cleared(const QString& account, qint64 keywordId);

 private:
  void refill();
  int chosen() const;

  std::function<bool(const QUrl&)> verify_;
  QList<Entry> entries_;
};
