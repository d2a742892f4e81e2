#include "analysis/AnalysisPage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "analysis/AnalysisGrids.h"
#include "analysis/KeywordDensity.h"
#include "browser/Browser.h"
#include "common/Named.h"
#include "common/StatusBox.h"
#include "common/StopFlag.h"
#include "common/widgets/ResultGrid.h"
#include "common/widgets/ViewOnFirstLoad.h"
#include "history/CsvExport.h"

namespace analysis {

namespace {

// The body text is also in the page view on the left; the grids get the room.
constexpr int kContentMaxHeight = 100;
// How long the tab stays left before the analysed page gives its renderer back.
constexpr int kDiscardAfterMs = 5000;

}  // namespace

AnalysisPage::AnalysisPage(QWidget* page, ServiceDatabase& db, StopFlag& stop, StatusBox& status)
    : QObject(page), page_(page), db_(db), stop_(stop), status_(status) {
  setObjectName(QStringLiteral("analysisPage"));
  layOut();
  web_ = new browser::Browser(lseoweb, this);
  // The analysed page is only looked at: while the tab is left, it needs no renderer.
  web_->setDiscardWhenHidden(kDiscardAfterMs);
  connect(lseoapply, &QPushButton::clicked, this, &AnalysisPage::lseoapplyClicked);
  connect(lskiplink, &QPushButton::clicked, &checker_, &LinkChecker::cancel);
  connect(lseokeyexport, &QPushButton::clicked, this, [this] {
    history::exportCsv(densityCsvRows(*lseokeygrid), QStringLiteral("关键词密度.csv"));
  });
  connect(lseourlexport, &QPushButton::clicked, this, [this] {
    history::exportCsv(history::gridRows(*lseourlgrid), QStringLiteral("页面链接.csv"));
  });
}

AnalysisPage::~AnalysisPage() {
  // A run still on the stack ends at its next check.
  if (running_) stop_.set();
}

void AnalysisPage::layOut() {
  lseourl = named(new QLineEdit(page_), "lseourl");
  lseokeytarget = named(new QLineEdit(page_), "lseokeytarget");
  lseoapply = named(new QPushButton(QStringLiteral("SEO分析"), page_), "lseoapply");
  lskiplink = named(new QPushButton(QStringLiteral("跳过当前死链分析"), page_), "lskiplink");
  lseokeyexport = named(new QPushButton(QStringLiteral("导出密度CSV"), page_), "lseokeyexport");
  lseourlexport = named(new QPushButton(QStringLiteral("导出链接CSV"), page_), "lseourlexport");
  lseoweb = named(new QWebEngineView(page_), "lseoweb");
  lseotitle = named(new QLineEdit(page_), "lseotitle");
  lseodescription = named(new QLineEdit(page_), "lseodescription");
  lseokey = named(new QLineEdit(page_), "lseokey");
  lseocontent = named(new QPlainTextEdit(page_), "lseocontent");
  lseokeygrid = new ResultGrid(QStringLiteral("lseokeygrid"), keyGridColumns(), page_);
  lseourlgrid = new ResultGrid(QStringLiteral("lseourlgrid"), urlGridColumns(), page_);
  for (QLineEdit* out : {lseotitle, lseodescription, lseokey}) out->setReadOnly(true);
  lseocontent->setReadOnly(true);
  lseoweb->setMinimumWidth(320);

  auto* inputs = new QHBoxLayout;
  inputs->addWidget(new QLabel(QStringLiteral("目标网址："), page_));
  inputs->addWidget(lseourl, 3);
  inputs->addWidget(new QLabel(QStringLiteral("目标关键词："), page_));
  inputs->addWidget(lseokeytarget, 1);
  inputs->addWidget(lseoapply);
  inputs->addWidget(lskiplink);
  inputs->addWidget(lseokeyexport);
  inputs->addWidget(lseourlexport);

  auto* fieldBox = new QWidget(page_);
  auto* fields = new QFormLayout(fieldBox);
  fields->setContentsMargins(0, 0, 0, 0);
  fields->addRow(QStringLiteral("标题："), lseotitle);
  fields->addRow(QStringLiteral("描述："), lseodescription);
  fields->addRow(QStringLiteral("关键词："), lseokey);
  fields->addRow(QStringLiteral("正文："), lseocontent);
  lseocontent->setMaximumHeight(kContentMaxHeight);
  auto* results = new QSplitter(Qt::Vertical, page_);
  results->setChildrenCollapsible(false);
  results->addWidget(fieldBox);
  results->addWidget(lseokeygrid);
  results->addWidget(lseourlgrid);

  auto* splitter = new QSplitter(Qt::Horizontal, page_);
  splitter->addWidget(showViewOnFirstLoad(lseoweb, page_));
  splitter->addWidget(results);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);

  auto* column = new QVBoxLayout(page_);
  column->addLayout(inputs);
  column->addWidget(splitter, 1);
}

void AnalysisPage::lseoapplyClicked() {
  // A second press while the first run is still on the stack would clear the grids under it.
  if (running_) return;
  // Reset by hand, not by a scoped rollback: the page may be gone when the run returns.
  running_ = true;
  lseoapply->setEnabled(false);
  const QPointer<AnalysisPage> alive(this);
  const AnalysisControls controls{lseourl, lseokeytarget, web_,        lseotitle,  lseodescription,
                                  lseokey, lseocontent,   lseokeygrid, lseourlgrid};
  const AnalysisOutcome outcome =
      runPageAnalysis(controls, db_, stop_, status_, checker_, options_);
  if (!alive) return;
  outcome_ = outcome;
  running_ = false;
  lseoapply->setEnabled(true);
  emit analysisFinished();
}

}  // namespace analysis
