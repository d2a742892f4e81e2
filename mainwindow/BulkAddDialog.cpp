/*
 * Builds the bulk-add dialog. The list comes from the text box, filled by pasting or by
 * importFile, and start() parses it and hands the lines to the Runner. The Runner calls back once
 * per line: each callback appends a result row and moves the progress label, then start() writes
 * the totals. running_ is set for the length of start(). It blocks a second start and turns
 * closing the dialog into a call to the stop callback. The stop button only calls that callback;
 * the run itself decides when to end.
 */
#include "mainwindow/BulkAddDialog.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/Named.h"
#include "common/widgets/Dialogs.h"

namespace {
// A list of a few thousand lines is a few hundred kilobytes.
constexpr qint64 kMostFileBytes = 4 * 1024 * 1024;
}  // namespace

BulkAddDialog::BulkAddDialog(Runner run, std::function<void()> stop, QWidget* parent)
    : QDialog(parent), run_(std::move(run)), stop_(std::move(stop)) {
  setObjectName(QStringLiteral("BulkAddDialog"));
  setWindowTitle(QStringLiteral("批量添加"));
  auto* layout = new QVBoxLayout(this);
  auto* help = new QLabel(
      QStringLiteral("每行一个关键词：关键词,目标网址,引擎（谷歌/百度/搜狗）[,分组][,设备（电脑）]"
                     "，以逗号或Tab分隔；可粘贴，或导入CSV/TXT文件（UTF-8或GBK）。"),
      this);
  help->setWordWrap(true);
  layout->addWidget(help);
  lbulktext = named(new QPlainTextEdit(this), "lbulktext");
  layout->addWidget(lbulktext, 2);
  lbulkimport = named(new QPushButton(QStringLiteral("导入文件…"), this), "lbulkimport");
  lbulkstart = named(new QPushButton(QStringLiteral("开始添加"), this), "lbulkstart");
  lbulkstop = named(new QPushButton(QStringLiteral("停止"), this), "lbulkstop");
  // Stop is usable only while start() is running a list.
  lbulkstop->setEnabled(false);
  lbulkprogress = named(new QLabel(this), "lbulkprogress");
  // Plain text, so counts and the final summary are never read as rich text.
  lbulkprogress->setTextFormat(Qt::PlainText);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(lbulkimport);
  buttons->addWidget(lbulkprogress, 1);
  buttons->addWidget(lbulkstart);
  buttons->addWidget(lbulkstop);
  layout->addLayout(buttons);
  lbulkresults = named(new QTableWidget(0, 3, this), "lbulkresults");
  lbulkresults->setHorizontalHeaderLabels(
      {QStringLiteral("行"), QStringLiteral("关键词"), QStringLiteral("结果")});
  lbulkresults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lbulkresults->verticalHeader()->setVisible(false);
  lbulkresults->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(lbulkresults, 3);
  connect(lbulkimport, &QPushButton::clicked, this, [this] {
    const QString path = common::dialogs::chooseOpenFile(
        QStringLiteral("导入关键词列表"), QStringLiteral("关键词列表 (*.csv *.txt);;所有文件 (*)"));
    // A cancelled chooser gives an empty path, and the text box is left untouched.
    if (!path.isEmpty()) importFile(path);
  });
  connect(lbulkstart, &QPushButton::clicked, this, &BulkAddDialog::start);
  connect(lbulkstop, &QPushButton::clicked, this, [this] {
    if (stop_) stop_();
  });
  resize(720, 560);
}

bool BulkAddDialog::importFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    common::dialogs::showMessage(QStringLiteral("无法读取文件：") + file.errorString());
    return false;
  }
  // Checked before reading, so a file over 4 MB is refused without loading it.
  if (file.size() > kMostFileBytes) {
    common::dialogs::showMessage(QStringLiteral("文件过大（最多4 MB）"));
    return false;
  }
  // The read itself is capped at the limit plus one byte, whatever the size check saw.
  const QByteArray bytes = file.read(kMostFileBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    common::dialogs::showMessage(QStringLiteral("无法读取文件：") + file.errorString());
    return false;
  }
  // Replaces whatever was in the text box; the encoding is chosen from the bytes by
  // decodeListFile.
  lbulktext->setPlainText(mainwindow::bulk::decodeListFile(bytes));
  return true;
}

void BulkAddDialog::addOutcome(const BulkAdd::Outcome& o) {
  // Rows are appended at the end, so the table keeps the order the runner reports lines in.
  const int row = lbulkresults->rowCount();
  lbulkresults->insertRow(row);
  const QStringList cells{QString::number(o.line), o.keyword, o.text};
  for (int c = 0; c < cells.size(); ++c)
    lbulkresults->setItem(row, c, new QTableWidgetItem(cells[c]));
}

void BulkAddDialog::start() {
  // Guards against a second run starting while one is under way, for example through a click
  // handled while the first run yields.
  if (running_) return;
  bool cut = false;
  const auto lines = mainwindow::bulk::parseLines(lbulktext->toPlainText(), &cut);
  // Blank lines and lines starting with "#" are skipped, so a box holding only those counts as
  // empty too.
  if (lines.isEmpty()) {
    common::dialogs::showMessage(QStringLiteral("请先粘贴或导入关键词列表"));
    return;
  }
  // Only a warning: the first kMostLines lines still run.
  if (cut)
    common::dialogs::showMessage(
        QStringLiteral("列表超过%1行，只添加前%1行").arg(mainwindow::bulk::kMostLines));
  // Sets running_ for the rest of start() and restores it on any exit, so reject() can tell a run
  // is in progress.
  const QScopedValueRollback<bool> busy(running_, true);
  // Results of an earlier run are cleared before the new rows arrive.
  lbulkresults->setRowCount(0);
  lbulkstart->setEnabled(false);
  lbulkimport->setEnabled(false);
  lbulkstop->setEnabled(true);
  // run_ returns only when the whole list is done or stopped; the lambda runs once per line in
  // between.
  const auto outcomes = run_(lines, [this](int done, int total, const BulkAdd::Outcome& o) {
    addOutcome(o);
    lbulkprogress->setText(QStringLiteral("第 %1/%2 行").arg(done).arg(total));
  });
  int added = 0;
  for (const auto& o : outcomes) added += o.added ? 1 : 0;
  // Empty when the account was not confirmed, and the label is then left as it was. Example: 10
  // outcomes with 7 added reads "共10行，已添加7个，未添加3行".
  if (!outcomes.isEmpty())
    lbulkprogress->setText(QStringLiteral("共%1行，已添加%2个，未添加%3行")
                               .arg(outcomes.size())
                               .arg(added)
                               .arg(outcomes.size() - added));
  lbulkstart->setEnabled(true);
  lbulkimport->setEnabled(true);
  lbulkstop->setEnabled(false);
}

void BulkAddDialog::reject() {
  // Closing during a run stops it first; the dialog stays until the run has ended.
  if (running_) {
    // The stop callback may be unset; either way the dialog does not close until start() has
    // returned.
    if (stop_) stop_();
    return;
  }
  QDialog::reject();
}
