#pragma once

#include <QDialog>
#include <functional>

#include "mainwindow/BulkAdd.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// 批量添加: the list pasted or imported (CSV or TXT, UTF-8 or GBK), its run started and stopped,
// and each line's outcome as it comes.
class BulkAddDialog : public QDialog {
  Q_OBJECT
 public:
  // run: adds the lines (the page's BulkAdd with the list rebuilt and the tags kept); stop: sets
  // the stop flag.
  using Runner = std::function<QList<BulkAdd::Outcome>(
      const QList<mainwindow::bulk::BulkLine>&,
      const std::function<void(int, int, const BulkAdd::Outcome&)>&)>;
  BulkAddDialog(Runner run, std::function<void()> stop, QWidget* parent = nullptr);

  // Reads a list file into the text box; false (and a box saying why) when it cannot be read.
  bool importFile(const QString& path);
  // Runs the lines of the text box.
  void start();
  bool running() const { return running_; }

  QPlainTextEdit* lbulktext = nullptr;
  QPushButton* lbulkimport = nullptr;
  QPushButton* lbulkstart = nullptr;
  QPushButton* lbulkstop = nullptr;
  QLabel* lbulkprogress = nullptr;
  QTableWidget* lbulkresults = nullptr;  // 行, 关键词, 结果

 protected:
  void reject() override;

 private:
  void addOutcome(const BulkAdd::Outcome& outcome);
  Runner run_;
  std::function<void()> stop_;
  bool running_ = false;
};
