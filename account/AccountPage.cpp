/*
 * Builds the account tab's controls in code and wires them to the account tools. The constructor
 * creates every widget, lays details and balance into page1 and promotion, agency and agent levels
 * into page5, then connects the buttons. lupdate runs changeDetails, which passes the typed values
 * to account::details::change and copies the outcome back. lpaybysoft runs pay, the three help
 * buttons emit helpPanelRequested through showPanel, and ldltable rebuilds the level list. refresh
 * copies the shared AccountContext into the controls. pay and the withdrawal panel read the values
 * stored by setServiceValues.
 */
#include "account/AccountPage.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "account/AccountDetails.h"
#include "account/AccountHelpPanels.h"
#include "account/AgentLevels.h"
#include "account/MoneyText.h"
#include "account/Payment.h"
#include "common/ClientSettings.h"
#include "common/Named.h"
#include "common/widgets/Dialogs.h"
#include "common/widgets/Markup.h"
#include "config/LinkActions.h"
#include "database/ServiceDatabase.h"
#include "startup/AccountConfirmation.h"
#include "startup/FieldFocus.h"

namespace {

// A field caption: a plain label styled bold and blue.
QLabel* boldBlue(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet(QStringLiteral("font-weight: bold; color: blue;"));
  return label;
}

// A button whose caption ends in a bold blue word ("注册" + "更新"), drawn by a label over the
// button face; the whole caption stays the button's accessible name.
QPushButton* markupButton(const QString& plain, const QString& emphasised, const QString& name) {
  // The face label is a child of the button and lets mouse events through, so a click on the
  // caption still reaches the button.
  auto* button = named(new QPushButton, name);
  auto* face = named(new QLabel(button), name + QStringLiteral("_caption"));
  face->setAlignment(Qt::AlignCenter);
  face->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Both parts are escaped before they enter the markup, and only the second part is bold and
  // blue.
  common::markup::applyToLabel(
      face, QStringLiteral("<TextBlock>%1<Run FontWeight='Bold' "
                           "Foreground='blue'>%2</Run></TextBlock>")
                .arg(common::markup::escape(plain), common::markup::escape(emphasised)));
  auto* layout = new QHBoxLayout(button);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->addWidget(face);
  button->setAccessibleName(plain + emphasised);
  // The button carries no text of its own, so its minimum size comes from the face's hint plus 20
  // by 6: a face hint of 60×20 gives 80×26.
  button->setMinimumSize(face->sizeHint() + QSize(20, 6));
  return button;
}

// typed decides whether the box can be edited. The constructor passes true only for the PayAmount
// slot, so every other money box is read-only.
QLineEdit* moneyBox(const QString& name, bool typed) {
  auto* box = named(new QLineEdit, name);
  box->setReadOnly(!typed);
  return box;
}

}  // namespace

AccountPage::AccountPage(QWidget* page1, QWidget* page5, ServiceDatabase& db,
                         AccountContext& account)
    : QObject(page1), db_(db), account_(account) {
  // These labels hold the row id, code and digest as plain text. They stay hidden and are never
  // added to a layout.
  for (int i = 0; i < 3; ++i) {
    lmessget[i] = named(new QLabel(page1), QStringLiteral("lmessget_%1").arg(i));
    lmessget[i]->setTextFormat(Qt::PlainText);
    lmessget[i]->hide();
  }
  // Hold the stored name and e-mail. refresh sets them, and so does a written details change.
  lname_old = named(new QLabel(page1), QStringLiteral("lname_old"));
  lmail_old = named(new QLabel(page1), QStringLiteral("lmail_old"));
  lname_old->setTextFormat(Qt::PlainText);
  lmail_old->setTextFormat(Qt::PlainText);
  lname_old->hide();
  lmail_old->hide();
  for (int i = 0; i < common::moneyslot::Count; ++i)
    lmoneytxt[i] =
        moneyBox(QStringLiteral("lmoneytxt_%1").arg(i), i == common::moneyslot::PayAmount);

  // Left page: the account details and the balance.
  lcodetxt = named(new QLineEdit, QStringLiteral("lcodetxt"));
  lcodetxt->setReadOnly(true);
  lname = named(new QLineEdit, QStringLiteral("lname"));
  lmail = named(new QLineEdit, QStringLiteral("lmail"));
  lpass = named(new QLineEdit, QStringLiteral("lpass"));
  lpass->setEchoMode(QLineEdit::Password);
  lpassre = named(new QLineEdit, QStringLiteral("lpassre"));
  lpassre->setEchoMode(QLineEdit::Password);
  // The captions render as plain text followed by a bold blue word, and the whole caption is kept
  // as the accessible name.
  lupdate = markupButton(QStringLiteral("注册"), QStringLiteral("更新"), QStringLiteral("lupdate"));
  PushButton2 =
      markupButton(QStringLiteral("重新"), QStringLiteral("登录"), QStringLiteral("PushButton2"));
  lpaybysoft =
      named(new QPushButton(QStringLiteral("支付宝在线即时充值")), QStringLiteral("lpaybysoft"));

  auto* details = new QGroupBox(QStringLiteral("注册信息"));
  auto* detailsForm = new QFormLayout(details);
  detailsForm->addRow(boldBlue(QStringLiteral("识别码")), lcodetxt);
  detailsForm->addRow(boldBlue(QStringLiteral("用户名")), lname);
  detailsForm->addRow(boldBlue(QStringLiteral("信　箱")), lmail);
  detailsForm->addRow(boldBlue(QStringLiteral("密　码")), lpass);
  detailsForm->addRow(boldBlue(QStringLiteral("重密码")), lpassre);
  auto* detailsButtons = new QHBoxLayout;
  detailsButtons->addWidget(lupdate);
  detailsButtons->addWidget(PushButton2);
  detailsForm->addRow(detailsButtons);

  auto* money = new QGroupBox(QStringLiteral("个人帐户信息"));
  auto* moneyForm = new QFormLayout(money);
  moneyForm->addRow(boldBlue(QStringLiteral("帐户余额")), lmoneytxt[common::moneyslot::Balance]);
  moneyForm->addRow(boldBlue(QStringLiteral("累计充值")), lmoneytxt[common::moneyslot::Deposits]);
  auto* payRow = new QHBoxLayout;
  payRow->addWidget(lmoneytxt[common::moneyslot::PayAmount]);
  payRow->addWidget(new QLabel(QStringLiteral("元")));
  moneyForm->addRow(boldBlue(QStringLiteral("帐户充值")), payRow);
  moneyForm->addRow(lpaybysoft);

  // Setting the layout on page1 makes page1 the parent of every widget the layout holds.
  auto* left = new QVBoxLayout(page1);
  left->addWidget(details);
  left->addWidget(money);
  left->addStretch();

  // Right page: promotion, agency and the agent level list.
  lgeneral = named(new QPushButton(QStringLiteral("我要推广")), QStringLiteral("lgeneral"));
  lgetmoney = named(new QPushButton(QStringLiteral("申请提款")), QStringLiteral("lgetmoney"));
  PushButton4 = named(new QPushButton(QStringLiteral("我要代理")), QStringLiteral("PushButton4"));
  ldltable = named(new QPushButton(QStringLiteral("代理价列表")), QStringLiteral("ldltable"));
  ldltablelist = named(new QListWidget, QStringLiteral("ldltablelist"));

  auto* promotion = new QGroupBox(QStringLiteral("推广信息"));
  auto* promotionForm = new QFormLayout(promotion);
  promotionForm->addRow(boldBlue(QStringLiteral("当前可取金额：")),
                        lmoneytxt[common::moneyslot::Commission]);
  promotionForm->addRow(boldBlue(QStringLiteral("累计获得推广金额：")),
                        lmoneytxt[common::moneyslot::CommissionTotal]);
  auto* promotionButtons = new QHBoxLayout;
  promotionButtons->addWidget(lgeneral);
  promotionButtons->addWidget(lgetmoney);
  promotionForm->addRow(promotionButtons);

  auto* agency = new QGroupBox(QStringLiteral("代理信息"));
  auto* agencyForm = new QFormLayout(agency);
  agencyForm->addRow(boldBlue(QStringLiteral("当前代理级别：")),
                     lmoneytxt[common::moneyslot::GradeName]);
  agencyForm->addRow(boldBlue(QStringLiteral("当前可获代理折扣率：")),
                     lmoneytxt[common::moneyslot::Discount]);
  agencyForm->addRow(PushButton4);

  auto* levels = new QGroupBox(QStringLiteral("代理价列表"));
  auto* levelsLayout = new QVBoxLayout(levels);
  levelsLayout->addWidget(ldltable);
  levelsLayout->addWidget(ldltablelist, 1);

  auto* right = new QVBoxLayout(page5);
  right->addWidget(promotion);
  right->addWidget(agency);
  // The level box alone gets stretch 1, so the list takes the rest of page5's height.
  right->addWidget(levels, 1);

  connect(lupdate, &QPushButton::clicked, this, &AccountPage::changeDetails);
  connect(PushButton2, &QPushButton::clicked, this, &AccountPage::reloginRequested);
  // The list is rebuilt from the database on every click.
  connect(ldltable, &QPushButton::clicked, this,
          [this] { account::agentlevels::ShowAgentLevels(db_, ldltablelist); });
  connect(lpaybysoft, &QPushButton::clicked, this, &AccountPage::pay);
  connect(lgeneral, &QPushButton::clicked, this, [this] { showPanel(0); });
  connect(lgetmoney, &QPushButton::clicked, this, [this] { showPanel(1); });
  connect(PushButton4, &QPushButton::clicked, this, [this] { showPanel(2); });
}

AccountPage::~AccountPage() = default;

// Copies every context value into its control.
void AccountPage::refresh() {
  lmessget[0]->setText(account_.rowId);
  lmessget[1]->setText(account_.code);
  lmessget[2]->setText(account_.digest);
  lcodetxt->setText(account_.code);
  lname_old->setText(account_.userName);
  lname->setText(account_.userName);
  lmail_old->setText(account_.email);
  lmail->setText(account_.email);
  // The PayAmount box is skipped, so an amount being typed survives a refresh.
  for (int i = 0; i < common::moneyslot::Count; ++i)
    if (i != common::moneyslot::PayAmount) lmoneytxt[i]->setText(account_.money[i]);
  // A new password typed for the account shown before is not this account's.
  lpass->clear();
  lpassre->clear();
}

void AccountPage::setServiceValues(const QString& paymentPage, const QString& supportQq,
                                   const QString& supportMail) {
  paymentPage_ = paymentPage;
  supportQq_ = supportQq;
  supportMail_ = supportMail;
}

// Assigning to purchase_ destroys any earlier controller. The new one gets the balance box along
// with the purchase widgets.
void AccountPage::attachPurchase(const PurchaseWidgets& widgets,
                                 std::function<void()> showMyKeywords) {
  purchase_ = std::make_unique<KeywordPurchaseController>(
      db_, account_, widgets, lmoneytxt[common::moneyslot::Balance], std::move(showMyKeywords));
}

// The typed values go in as they are, and change() normalises them.
void AccountPage::changeDetails() {
  const auto out = account::details::change(
      db_, account_, {lname->text(), lmail->text(), lpass->text(), lpassre->text()});
  // Without confirmation nothing is touched. Once confirmed, the fields show the normalised name
  // and e-mail even when a refusal stopped the write.
  if (!out.confirmed) return;
  lname->setText(out.name);
  lmail->setText(out.email);
  // Only a written change moves the new name, e-mail and digest, read back from the context
  // change() updated, into the old-value and hidden labels.
  if (out.updated) {
    lname_old->setText(account_.userName);
    lmail_old->setText(account_.email);
    lmessget[2]->setText(account_.digest);
  }
  // focusField receives the four edits in this order, and the Field picks one of them.
  if (out.focus) startup::signuprules::focusField(*out.focus, {lname, lpass, lpassre, lmail});
  if (out.clearPassword) lpass->clear();
}

// leadingNumber takes the number at the start of the amount box. Anything under 1, such as 0.5, is
// refused before any database call.
void AccountPage::pay() {
  const double amount =
      account::moneytext::leadingNumber(lmoneytxt[common::moneyslot::PayAmount]->text());
  if (amount < 1) {
    common::dialogs::showMessage(QStringLiteral("在线支付每笔不能小于1元"));
    return;
  }
  try {
    // The payment page is checked before GetMyCode, so an unset page costs no database call.
    if (paymentPage_.trimmed().isEmpty()) {
      common::dialogs::showMessage(QStringLiteral("支付页面地址尚未设置，无法在线支付"));
      return;
    }
    const QString code = GetMyCode(db_, account_);
    // As in the details change, a code under two characters ends the payment without opening an
    // address.
    if (code.size() < 2) return;
    config::links::openAddress(account::payment::paymentAddress(paymentPage_, amount, code));
  } catch (const DbError& e) {
    db_.stopFlag().set();
    common::dialogs::showMessage(QStringLiteral("有错误发生，请重试：") + e.description());
  }
}

// which picks the panel: 0 is promotion, 1 is withdrawal, and any other value is agency.
void AccountPage::showPanel(int which) {
  AccountHelpPanel panel;
  switch (which) {
    case 0:
      panel = account::help::promotionPanel();
      break;
    case 1:
      // An empty support mail falls back to ClientSettings' support address. An empty QQ is passed
      // as it is and left out of the panel.
      panel = account::help::withdrawalPanel(
          supportQq_,
          supportMail_.isEmpty() ? ClientSettings::current().supportAddress() : supportMail_);
      break;
    default:
      panel = account::help::agentPanel();
      break;
  }
  emit helpPanelRequested(panel.title, panel.instruction, panel.content);
}
