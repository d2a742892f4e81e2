/*
 * Builds the account page's three help panels from fixed texts in the caption markup: a title, a
 * one-line instruction block and a content block. heading and firstLine keep the styling of the
 * content's parts in one place, and kBreak separates its lines. Only the withdrawal panel takes
 * input, the support contacts, and they are escaped before they enter the markup.
 */
#include "account/AccountHelpPanels.h"

#include "common/widgets/Markup.h"

namespace account::help {
namespace {

// Two line breaks, so each heading and list item starts after a blank line.
const QString kBreak = QStringLiteral("<LineBreak/> <LineBreak/>");

// Puts a blank line before the heading's blue run: heading(x) gives kBreak, then x inside a blue
// Run.
QString heading(const QString& text) {
  return kBreak + QStringLiteral("<Run Foreground='blue'>") + text + QStringLiteral("</Run>");
}

// Opens the content's wrapping TextBlock and its red first line. The caller appends the rest and
// the closing </TextBlock>.
QString firstLine(const QString& text) {
  return QStringLiteral("<TextBlock TextWrapping='Wrap'><Run Foreground='red'>") + text +
         QStringLiteral("</Run>");
}

}  // namespace

AccountHelpPanel promotionPanel() {
  return {QStringLiteral("推广说明"), QStringLiteral("<TextBlock>推广软件有提成</TextBlock>"),
          firstLine(QStringLiteral("将软件包中推广文件的推广码换成您自己的识别码并重新发布软件包，"
                                   "通过您的软件包注册的用户付费时，您都可获得提成。")) +
              heading(QStringLiteral("推广方式：")) + kBreak +
              QStringLiteral("一、重新下载并解压软件包。") + kBreak +
              QStringLiteral(
                  "二、打开推广文件general.ini，将第一行的推广码换成您自己的识别码并保存文件。") +
              kBreak + QStringLiteral("三、不要更改其他文件，将软件重新打包并发布。") +
              heading(QStringLiteral("提成方式：")) + kBreak +
              QStringLiteral("新用户下载您发布的软件包并注册登录后，自动成为您推广的用户；"
                             "该用户每次付费，您都可获得10%的奖励，每满一百元即可申请提款。") +
              QStringLiteral("</TextBlock>")};
}

AccountHelpPanel withdrawalPanel(const QString& supportQq, const QString& supportMail) {
  // The contact is built from whichever values are non-empty: QQ only, mail only, or both joined
  // by a full-width comma. With neither, it stays empty and the parenthesis below is left out.
  QString contact;
  if (!supportQq.isEmpty())
    contact += QStringLiteral("客服QQ：") + common::markup::escape(supportQq);
  if (!supportMail.isEmpty()) {
    if (!contact.isEmpty()) contact += QStringLiteral("，");
    contact += QStringLiteral("客服信箱：") + common::markup::escape(supportMail);
  }
  // The red first line is written out in full here and gives the same opening markup as firstLine.
  return {
      QStringLiteral("提款说明"), QStringLiteral("<TextBlock>感谢您的大力推广</TextBlock>"),
      QStringLiteral("<TextBlock TextWrapping='Wrap'><Run Foreground='red'>"
                     "当帐户金额超过一百块人民币时可以申请提款</Run>") +
          heading(QStringLiteral("提款方式：")) + kBreak +
          QStringLiteral("一、满足提款要求时请向公司客服直接申请提款") +
          (contact.isEmpty() ? QString() : QStringLiteral("（") + contact + QStringLiteral("）")) +
          QStringLiteral("。") + kBreak +
          QStringLiteral("二、以百圆为单位，请提供有效支付宝帐号或财付通帐号以转帐资金，"
                         "或者直接充值到您的软件帐号。") +
          QStringLiteral("</TextBlock>")};
}

AccountHelpPanel agentPanel() {
  return {QStringLiteral("代理说明"), QStringLiteral("<TextBlock>软件代理享受折扣价</TextBlock>"),
          firstLine(QStringLiteral("用户累计存款达到代理级别的金额，即可享受该级别的折扣价。")) +
              heading(QStringLiteral("代理方式：")) + kBreak +
              QStringLiteral("一、代理须达到代理级别要求的累计存款，并保持足够的帐户余额。") +
              kBreak + QStringLiteral("二、符合代理级别的用户可向本公司申请软件代理客户端。") +
              kBreak + QStringLiteral("三、代理级别及折扣价根据用户累计存款金额确定。") + kBreak +
              QStringLiteral("四、代理购买时按折扣价扣款。") + kBreak +
              QStringLiteral("五、金牌级以上代理可在推广软件中使用自己的联系方式。") +
              QStringLiteral("</TextBlock>")};
}

}  // namespace account::help
