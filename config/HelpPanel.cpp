#include "config/HelpPanel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "common/Named.h"
#include "common/widgets/Markup.h"

namespace {

const QString kLineBreak = QStringLiteral("<LineBreak/> <LineBreak/>");

}  // namespace

HelpPanel keywordOptimisationPanel() {
  HelpPanel p;
  p.title = QStringLiteral("关键词优化说明");
  p.instruction =
      QStringLiteral("<TextBlock>感谢使用Pellar软件，您的支持是我们前进的最大动力</TextBlock>");
  p.content =
      QStringLiteral(
          "<TextBlock TextWrapping='Wrap'><Run Foreground='red'>"
          "一个账号可以免费推广一个关键词，每个关键词一天有十次优化机会。</Run>") +
      kLineBreak + QStringLiteral("<Run Foreground='blue'>使用方法：</Run>") + kLineBreak +
      QStringLiteral("一、新增关键词，使用过程中可以随时更新关键词内容。") + kLineBreak +
      QStringLiteral("二、激活当前需优化的关键词，一次同时只能激活一个关键词。") + kLineBreak +
      QStringLiteral(
          "三、启动关键词优化，一天只需启动一次，启动完成后，你的激活关键词有十次被优化机会。") +
      kLineBreak +
      QStringLiteral(
          "三、随时更新关键词排名，如果因关键词在引擎的排名页码更新，您所激活的关键词将会被自动挂起"
          "而失去优化机会。") +
      QStringLiteral("</TextBlock>");
  return p;
}

HelpPanel keywordPurchasePanel() {
  HelpPanel p;
  p.title = QStringLiteral("关键词购买说明");
  p.instruction = QStringLiteral("<TextBlock>感谢使用qorvex软件，您的支持是我们前进的最大动力") +
                  kLineBreak + QStringLiteral("关键词购买价格按月计算</TextBlock>");
  p.content = QStringLiteral(
                  "<TextBlock TextWrapping='Wrap'><Run Foreground='red'>"
                  "一个账号可以免费推广一个关键词，每个关键词一天有十次优化机会。</Run>") +
              kLineBreak + QStringLiteral("<Run Foreground='blue'>付费关键词优势：</Run>") +
              kLineBreak + QStringLiteral("一、1个关键词每月收费100块人民币，没有数量限制。") +
              kLineBreak + QStringLiteral("二、关键词优化没有次数限制，每天至少30次。") +
              kLineBreak + QStringLiteral("三、关键词优化自动进行，无需每天点击。") + kLineBreak +
              QStringLiteral("三、目标网址自动加入友情交互链接。") + kLineBreak +
              QStringLiteral("三、目标网址在官网首页随机出现。") + kLineBreak +
              QStringLiteral("三、目标网址可申请建立新闻频道。") + kLineBreak +
              QStringLiteral("三、关键词随机加入新闻内链进行推广。") +
              QStringLiteral("</TextBlock>");
  return p;
}

HelpPanelDialog::HelpPanelDialog(const HelpPanel& panel, QWidget* parent)
    : QDialog(parent), instruction_(new QLabel(this)), content_(new QLabel(this)) {
  setObjectName(QStringLiteral("taskDialogMarkup"));
  setWindowTitle(panel.title);
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);

  named(instruction_, "instruction");
  named(content_, "content");
  for (QLabel* l : {instruction_, content_}) {
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  QFont big = instruction_->font();
  big.setPointSizeF(big.pointSizeF() * 1.2);
  instruction_->setFont(big);
  common::markup::applyToLabel(instruction_, panel.instruction);
  common::markup::applyToLabel(content_, panel.content);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(instruction_);
  text->addSpacing(8);
  text->addWidget(content_);
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addLayout(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  setMinimumWidth(460);
  resize(520, sizeHint().height());
}

void showHelpPanel(QWidget* parent, const HelpPanel& panel) {
  HelpPanelDialog dialog(panel, parent);
  dialog.exec();
}
