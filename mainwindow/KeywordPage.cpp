#include "mainwindow/KeywordPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "browser/Browser.h"
#include "common/Logging.h"
#include "common/Named.h"
#include "common/Wait.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/ResultGrid.h"
#include "common/widgets/ViewOnFirstLoad.h"
#include "history/HistoryStore.h"
#include "mainwindow/CompetitorDialog.h"
#include "mainwindow/EngineTable.h"
#include "mainwindow/HistoryDialog.h"
#include "mainwindow/KeywordColumns.h"
#include "mainwindow/KeywordEditing.h"
#include "mainwindow/KeywordList.h"
#include "mainwindow/RankExtras.h"
#include "mainwindow/RankUpdate.h"
#include "mainwindow/ResultWalker.h"
#include "mainwindow/VerificationList.h"
#include "mainwindow/VerificationWindow.h"
#include "web/Engines.h"
#include "web/HttpGet.h"

namespace {

QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
  auto* b = named(new QPushButton(parent), name);
  b->setText(caption);
  return b;
}

QLabel* hiddenLabel(QWidget* parent, const QString& name) {
  auto* l = named(new QLabel(parent), name);
  l->setTextFormat(Qt::PlainText);
  l->setVisible(false);
  return l;
}

}  // namespace

KeywordPage::KeywordPage(QWidget* page, ServiceDatabase& db, StopFlag& stop, StatusBox& status,
                         QLabel& busy, std::function<QString()> confirmCode)
    : QWidget(page), ctx_{db, stop, status, busy, std::move(confirmCode)} {
  setObjectName(QStringLiteral("KeywordPage"));
  buildLayout();
  web0Browser_ = std::make_unique<browser::Browser>(Web0);
  webgoBrowser_ = std::make_unique<browser::Browser>(Webgo);
  walker_ = std::make_unique<ResultWalker>(*web0Browser_, stop);
  installVerificationHandlers();
  pending_ = new VerificationList(
      [this](const QUrl& shown) {
        // Cleared between operations only: the window's wait would hold a running one.
        if (common::wait::depth() > 0) {
          common::dialogs::showMessage(QStringLiteral("请在当前操作结束后再验证"));
          return false;
        }
        ctx_.stop.clear();
        const bool again = askVerification(shown);
        ctx_.stop.set();
        return again;
      },
      this);
  list_ = std::make_unique<KeywordList>(ctx_, *grid1);
  auto showList = [this] { list_->ShowMyKeywords(); };
  // Which engine and keyword a verification page belongs to: the page asked last.
  const mainwindow::walker::PageChecker check = [this](int p, const QString& keyword,
                                                       const QString& target, const QString& base) {
    checkingBase_ = base;
    checkingKeyword_ = keyword;
    return walker_->CheckResultPage(p, keyword, target, base);
  };
  rankUpdate_ = std::make_unique<RankUpdate>(ctx_, check, showList);
  rankExtras_ = std::make_unique<RankExtras>(*web0Browser_, stop);
  rankUpdate_->setExtras(rankExtras_.get());
  rankUpdate_->setDevices(
      [this](qint64 keywordId) {
        return history_ && accountCode_
                   ? history_->keywordTags(accountCode_()).value(keywordId).device
                   : history::Device::Desktop;
      },
      [this](history::Device device) { walker_->setDevice(device); });
  editing_ = std::make_unique<KeywordEditing>(ctx_, check, showList);
  editing_->setPageKeeper([this] { return rankExtras_->keepShownPage(); });
  wire();
  fillEngineLists();
}

KeywordPage::~KeywordPage() = default;

bool KeywordPage::askVerification(const QUrl& page) {
  if (!verification_) verification_ = std::make_unique<VerificationWindow>(ctx_.stop, window());
  return verification_->ask(page);
}

void KeywordPage::installVerificationHandlers() {
  walker_->setBlockHandler([this] { onBlockPage(checkingInWeb0().engine); });
  walker_->setVerifier([this](const QUrl& shown) {
    return onVerificationPage(checkingInWeb0(), shown, verification_);
  });
}

void KeywordPage::onBlockPage(const QString& engine) {
  // The system's "wrong" box only for the user's own operation, and once per engine skipped.
  if (unattended_ || skippedEngines_.contains(engine)) return;
  common::dialogs::showMessage(web::kWrong);
}

bool KeywordPage::onVerificationPage(const EngineLanes::Checking& checking, const QUrl& shown,
                                     std::unique_ptr<VerificationWindow>& window) {
  const QString& engine = checking.engine;
  if (unattended_) {
    pending_->add({checking.account, checking.keywordId, checking.keyword, engine, shown,
                   QDateTime::currentDateTime()});
    qCInfo(lcWalker).noquote() << "verification page queued:" << engine << checking.keyword
                               << shown.toString();
    return false;
  }
  if (skippedEngines_.contains(engine)) return false;
  if (!window) window = std::make_unique<VerificationWindow>(ctx_.stop, this->window());
  const bool again = window->ask(shown);
  // 跳过 (or closing the window) holds for this engine's other keywords of the operation.
  if (!again && !ctx_.stop.isSet()) skippedEngines_ << engine;
  return again;
}

EngineLanes::Checking KeywordPage::checkingInWeb0() const {
  return {web::rowOfAddress(checkingBase_).displayName, rankUpdate_->currentKeywordId(),
          rankUpdate_->currentAccount(), checkingKeyword_};
}

void KeywordPage::setEngineLanes(bool on,
                                 std::function<std::pair<int, int>(const QString&)> pacing) {
  if (!on) {
    rankUpdate_->setLanes({}, {});
    engineLanes_.reset();
    return;
  }
  if (engineLanes_) {  // a pass may run now: its pages stay
    engineLanes_->setPacing(std::move(pacing));
    return;
  }
  // Each engine's verification pages go to a window of its own: one lane waiting for the user
  // holds up no other.
  engineLanes_ = std::make_unique<EngineLanes>(
      ctx_.stop,
      [this](const EngineLanes::Checking& checking, const QUrl& shown) {
        return onVerificationPage(checking, shown, laneVerification_[checking.engine]);
      },
      [this](const EngineLanes::Checking& checking) { onBlockPage(checking.engine); });
  engineLanes_->setStore(history_);
  engineLanes_->setPacing(std::move(pacing));
  rankUpdate_->setLanes([this](const QString& engine) { return engineLanes_->open(engine); },
                        [this](const QString& engine) { engineLanes_->close(engine); });
}

void KeywordPage::buildLayout() {
  if (!parentWidget()->layout()) {
    auto* pageLayout = new QVBoxLayout(parentWidget());
    pageLayout->setContentsMargins(0, 0, 0, 0);
  }
  parentWidget()->layout()->addWidget(this);

  grid1 = new ResultGrid(QStringLiteral("grid1"), keywordColumns(), this);
  Web0 = named(new QWebEngineView(this), QStringLiteral("Web0"));
  Webgo = named(new QWebEngineView(this), QStringLiteral("Webgo"));
  Web0->setMinimumHeight(120);
  Webgo->setMinimumHeight(120);

  // Upload editor.
  auto* upload = named(new QGroupBox(this), QStringLiteral("lupframe"));
  upload->setTitle(QStringLiteral("新增关键词"));
  lkeyword = named(new QLineEdit(upload), QStringLiteral("lkeyword"));
  ltarget = named(new QLineEdit(upload), QStringLiteral("ltarget"));
  lsearchkind = named(new QComboBox(upload), QStringLiteral("lsearchkind"));
  lsearchurl = named(new QComboBox(upload), QStringLiteral("lsearchurl"));
  lupkeyword = button(upload, QStringLiteral("lupkeyword"), QStringLiteral("上传关键词"));
  auto* ul = new QGridLayout(upload);
  ul->addWidget(new QLabel(QStringLiteral("关键词"), upload), 0, 0);
  ul->addWidget(lkeyword, 0, 1);
  ul->addWidget(new QLabel(QStringLiteral("目标网址"), upload), 1, 0);
  ul->addWidget(ltarget, 1, 1);
  ul->addWidget(new QLabel(QStringLiteral("引擎"), upload), 2, 0);
  ul->addWidget(lsearchkind, 2, 1);
  ul->addWidget(lsearchurl, 3, 1);
  ul->addWidget(lupkeyword, 4, 1);

  // Change editor.
  auto* change = named(new QGroupBox(this), QStringLiteral("lreframe"));
  change->setTitle(QStringLiteral("更新关键词"));
  slkeyword = named(new QLineEdit(change), QStringLiteral("slkeyword"));
  sltarget = named(new QLineEdit(change), QStringLiteral("sltarget"));
  slsearchkind = named(new QComboBox(change), QStringLiteral("slsearchkind"));
  slsearchurl = named(new QComboBox(change), QStringLiteral("slsearchurl"));
  lid_hide = hiddenLabel(change, QStringLiteral("lid_hide"));
  lrekey = button(change, QStringLiteral("lrekey"), QStringLiteral("保存更新"));
  auto* cl = new QGridLayout(change);
  cl->addWidget(new QLabel(QStringLiteral("关键词"), change), 0, 0);
  cl->addWidget(slkeyword, 0, 1);
  cl->addWidget(new QLabel(QStringLiteral("目标网址"), change), 1, 0);
  cl->addWidget(sltarget, 1, 1);
  cl->addWidget(new QLabel(QStringLiteral("引擎"), change), 2, 0);
  cl->addWidget(slsearchkind, 2, 1);
  cl->addWidget(slsearchurl, 3, 1);
  cl->addWidget(lrekey, 4, 1);

  // Purchase.
  auto* buy = named(new QGroupBox(this), QStringLiteral("lbuyframe"));
  buy->setTitle(QStringLiteral("关键词购买"));
  lkeymess = named(new QLabel(buy), QStringLiteral("lkeymess"));
  lkeymess->setWordWrap(true);
  lkeymess->setTextFormat(Qt::PlainText);  // keyword, target and engine come from the database
  lmemmess = named(new QLabel(buy), QStringLiteral("lmemmess"));
  lmemmess->setTextFormat(Qt::PlainText);
  slid_hide = hiddenLabel(buy, QStringLiteral("slid_hide"));
  lbuynum = named(new QLineEdit(buy), QStringLiteral("lbuynum"));
  lbuymoneyall = named(new QLabel(buy), QStringLiteral("lbuymoneyall"));
  lbuymoneyall->setTextFormat(Qt::PlainText);
  lmoneyone = named(new QLabel(buy), QStringLiteral("lmoneyone"));
  lmoneyone->setTextFormat(Qt::PlainText);  // the price as the configuration row holds it
  lbuykey = button(buy, QStringLiteral("lbuykey"), QStringLiteral("购买"));
  auto* bl = new QGridLayout(buy);
  bl->addWidget(lkeymess, 0, 0, 1, 3);
  bl->addWidget(lmemmess, 1, 0, 1, 3);
  bl->addWidget(new QLabel(QStringLiteral("月数"), buy), 2, 0);
  bl->addWidget(lbuynum, 2, 1);
  bl->addWidget(lbuymoneyall, 2, 2);
  bl->addWidget(new QLabel(QStringLiteral("单价（元/月）"), buy), 3, 0);
  bl->addWidget(lmoneyone, 3, 1);
  bl->addWidget(lbuykey, 3, 2);

  // Buttons of the list.
  lmykeylist = button(this, QStringLiteral("lmykeylist"), QStringLiteral("我的关键词"));
  PushButton6 = button(this, QStringLiteral("PushButton6"), QStringLiteral("关键词排名更新"));
  lactivekey = button(this, QStringLiteral("lactivekey"), QStringLiteral("删除所选"));
  lwebgo = button(this, QStringLiteral("lwebgo"), QStringLiteral("开始优化"));
  lhistory = button(this, QStringLiteral("lhistory"), QStringLiteral("排名历史"));
  lexportkeys = button(this, QStringLiteral("lexportkeys"), QStringLiteral("导出CSV"));
  lbulkadd = button(this, QStringLiteral("lbulkadd"), QStringLiteral("批量添加"));
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b :
       {lmykeylist, PushButton6, lactivekey, lwebgo, lhistory, lexportkeys, lbulkadd})
    buttons->addWidget(b);
  buttons->addStretch();

  auto* browsers = new QHBoxLayout;
  browsers->addWidget(showViewOnFirstLoad(Web0, this), 1);
  browsers->addWidget(showViewOnFirstLoad(Webgo, this), 1);

  auto* left = new QVBoxLayout;
  left->addLayout(buttons);
  left->addWidget(grid1, 3);
  left->addLayout(browsers, 2);

  auto* right = new QVBoxLayout;
  right->addWidget(upload);
  right->addWidget(change);
  right->addWidget(buy);
  right->addWidget(buildGroupBox());
  right->addStretch();

  auto* all = new QHBoxLayout(this);
  all->addLayout(left, 3);
  all->addLayout(right, 1);
}

void KeywordPage::wire() {
  connect(lwebgo, &QPushButton::clicked, this, &KeywordPage::optimisationRequested);
  connect(lsearchkind, &QComboBox::currentTextChanged, this,
          [this] { FillEngineAddresses(lsearchkind, lsearchurl); });
  connect(slsearchkind, &QComboBox::currentTextChanged, this,
          [this] { FillEngineAddresses(slsearchkind, slsearchurl); });
  connect(lmykeylist, &QPushButton::clicked, this, [this] {
    ShowMyKeywords();
    ctx_.stop.set();
  });
  connect(PushButton6, &QPushButton::clicked, this, [this] {
    UpdateRanks();  // clears the stop flag as it starts
    ctx_.stop.set();
  });
  connect(lupkeyword, &QPushButton::clicked, this, &KeywordPage::UploadKeyword);
  connect(lbulkadd, &QPushButton::clicked, this, [this] { bulkAddKeywords(); });
  connect(lrekey, &QPushButton::clicked, this, &KeywordPage::ChangeKeyword);
  connect(lactivekey, &QPushButton::clicked, this, &KeywordPage::DeleteSelectedKeywords);
  connect(grid1, &ResultGrid::cellDoubleClicked2, this, &KeywordPage::gridDoubleClicked);
  wireHistory();
  wireGroups();
}

void KeywordPage::FillEngineAddresses(QComboBox* engineList, QComboBox* addressList) {
  addressList->clear();
  addressList->addItems(mainwindow::engines::engineAddresses(engineList->currentText()));
  addressList->setCurrentIndex(addressList->count() > 0 ? 0 : -1);
}

void KeywordPage::fillEngineLists() {
  for (auto [kinds, urls] :
       {std::pair{slsearchkind, slsearchurl}, std::pair{lsearchkind, lsearchurl}}) {
    const QSignalBlocker block(kinds);
    kinds->clear();
    kinds->addItems(mainwindow::engines::engineNames());
    kinds->setCurrentIndex(0);
    FillEngineAddresses(kinds, urls);
  }
}

void KeywordPage::ShowMyKeywords() {
  list_->ShowMyKeywords();
}

void KeywordPage::clearAccountData() {
  grid1->clearData();
  for (QLineEdit* box : {slkeyword, sltarget, lbuynum}) box->clear();
  for (QLabel* label : {lid_hide, lkeymess, lmemmess, slid_hide}) label->clear();
  for (HistoryDialog* dialog : findChildren<HistoryDialog*>()) dialog->close();
  for (CompetitorDialog* dialog : findChildren<CompetitorDialog*>()) dialog->close();
}

void KeywordPage::showListAtSignIn() {
  list_->ShowMyKeywords(false);
  ctx_.stop.set();
}

void KeywordPage::UpdateRanks() {
  skippedEngines_.clear();
  rankUpdate_->UpdateRanks(true);
}

void KeywordPage::updateRanksUnattended() {
  installVerificationHandlers();
  const QScopedValueRollback<bool> unattended(unattended_, true);
  rankUpdate_->UpdateRanks(false);
}

void KeywordPage::setRunReporter(std::function<void(const RankUpdate::Summary&)> report) {
  rankUpdate_->setReporter(std::move(report));
}

int KeywordPage::keywordRows() const {
  int rows = 0;
  for (int row = 1; row < grid1->rowCount(); ++row)
    rows += grid1->cellText(row, mainwindow::keywordcol::Id).trimmed().toLongLong() > 0 ? 1 : 0;
  return rows;
}

namespace {
void focusFor(KeywordEditing::Focus focus, QLineEdit* keyword, QLineEdit* target) {
  if (focus == KeywordEditing::Focus::Keyword) keyword->setFocus();
  if (focus == KeywordEditing::Focus::Target) target->setFocus();
}
}  // namespace

void KeywordPage::UploadKeyword() {
  skippedEngines_.clear();
  const auto r = editing_->UploadKeyword(
      {lkeyword->text(), ltarget->text(), lsearchkind->currentText(), lsearchurl->currentText()});
  focusFor(r.focus, lkeyword, ltarget);
}

void KeywordPage::ChangeKeyword() {
  skippedEngines_.clear();
  const auto r = editing_->ChangeKeyword({slkeyword->text(), sltarget->text(),
                                          slsearchkind->currentText(), slsearchurl->currentText()},
                                         lid_hide->text());
  focusFor(r.focus, slkeyword, sltarget);
  if (r.clearEditor) {
    slkeyword->clear();
    sltarget->clear();
    lid_hide->clear();
  }
}

void KeywordPage::DeleteSelectedKeywords() {
  editing_->DeleteSelectedKeywords(*grid1);
}

void KeywordPage::ActivateKeyword(qint64 id) {
  editing_->ActivateKeyword(id);
}

namespace {
// Selects the entry with this text, adding it when the list does not offer it (an address
// typed into an older version, or one from another host).
void selectText(QComboBox* list, const QString& text) {
  int i = list->findText(text);
  if (i < 0) {
    list->addItem(text);
    i = list->count() - 1;
  }
  list->setCurrentIndex(i);
}
}  // namespace

void KeywordPage::gridDoubleClicked(int row, int column) {
  if (ctx_.listBusy()) return;
  ctx_.stop.clear();
  if (row < 1 || row >= grid1->rowCount()) return;
  const qint64 lid = grid1->cellText(row, mainwindow::keywordcol::Id).trimmed().toLongLong();
  if (lid <= 0) return;
  const QString keyword = grid1->cellText(row, mainwindow::keywordcol::Keyword);
  const QString target = grid1->cellText(row, mainwindow::keywordcol::Target);
  const QString engineName = grid1->cellText(row, mainwindow::keywordcol::EngineCopy);
  const QString engineAddress = grid1->cellText(row, mainwindow::keywordcol::EngineAddressCopy);
  const QString state = grid1->cellText(row, mainwindow::keywordcol::State);
  if (column == mainwindow::keywordcol::Update) {
    slkeyword->setText(keyword);
    sltarget->setText(target);
    selectText(slsearchkind, engineName);  // refills the address list
    selectText(slsearchurl, engineAddress);
    lid_hide->setText(QString::number(lid));
  } else if (column == mainwindow::keywordcol::Buy) {
    lkeymess->setText(QStringLiteral("关键词：") + keyword + QStringLiteral(" 目标：") + target +
                      QStringLiteral(" 引擎：") + engineName);
    const QString paidUntil = grid1->cellText(row, mainwindow::keywordcol::PaidUntil);
    lmemmess->setText(QStringLiteral("会员有效期至：") +
                      (paidUntil.isEmpty() ? QStringLiteral("未购买") : paidUntil));
    slid_hide->setText(QString::number(lid));
  } else if (column == mainwindow::keywordcol::Activate && state == QStringLiteral("失活")) {
    if (common::dialogs::askYesNo(
            QStringLiteral("关键词激活"),
            QStringLiteral("免费关键词一次只能激活一个，") + keyword +
                QStringLiteral("被激活后其他免费关键词将自动失活，是否继续？")))
      ActivateKeyword(lid);
  }
}

void KeywordPage::showUnitPrice(const QString& price) {
  lmoneyone->setText(price);
}

PurchaseWidgets KeywordPage::purchaseWidgets() const {
  return PurchaseWidgets{lbuynum, lbuymoneyall, lmoneyone, lbuykey, slid_hide, lmemmess};
}
