/*
 * Builds the sign-up window and hands each press to startup::signup::run, which holds the checks
 * and the storing. The window itself normalises its boxes and moves the focus to the field the
 * outcome names. On a created account with lautologin ticked, it also emits autoLoginRequested and
 * closes. openWith stores the promoter code and the name before showing the window, and closeEvent
 * empties every box, so each opening starts blank.
 */
#include "startup/SignUpWindow.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "common/ClientSettings.h"
#include "common/Named.h"
#include "startup/FieldFocus.h"
#include "startup/SignUp.h"

namespace {

// Label text for the form's left column, styled through a style sheet.
QLabel* boldBlue(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet(QStringLiteral("font-weight: bold; color: blue;"));
  return label;
}

QLineEdit* edit(const char* name, QWidget* parent, bool password = false) {
  auto* e = named(new QLineEdit(parent), name);
  // Password boxes hide what is typed.
  if (password) e->setEchoMode(QLineEdit::Password);
  return e;
}

}  // namespace

SignUpWindow::SignUpWindow(ServiceDatabase& db, QWidget* parent)
    : QWidget(parent, Qt::Window), db_(db) {
  setObjectName(QStringLiteral("fregist"));
  setWindowTitle(QStringLiteral("新用户注册"));

  lname = edit("lname", this);
  lpass = edit("lpass", this, true);
  lrepass = edit("lrepass", this, true);
  lmail = edit("lmail", this);
  lautologin = named(new QCheckBox(QStringLiteral("注册成功后直接登录"), this), "lautologin");
  llogin = named(new QPushButton(QStringLiteral("点击注册"), this), "llogin");
  lquit = named(new QPushButton(QStringLiteral("退出注册"), this), "lquit");

  auto* form = new QFormLayout;
  form->addRow(boldBlue(QStringLiteral("用户名：")), lname);
  form->addRow(boldBlue(QStringLiteral("密　码：")), lpass);
  form->addRow(boldBlue(QStringLiteral("密码确认：")), lrepass);
  form->addRow(boldBlue(QStringLiteral("电子信箱：")), lmail);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(llogin);
  buttons->addWidget(lquit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(lautologin);
  layout->addLayout(buttons);

  connect(llogin, &QPushButton::clicked, this, &SignUpWindow::signUp);
  // Quitting goes through close, so closeEvent's clearing also runs on this path.
  connect(lquit, &QPushButton::clicked, this, &QWidget::close);
}

void SignUpWindow::openWith(const QString& loginName, const QString& promoterCode) {
  promoterCode_ = promoterCode;
  lname->setText(loginName);
  show();
  raise();
  activateWindow();
}

void SignUpWindow::closeEvent(QCloseEvent* event) {
  // Closing unloads the window: the next opening starts from empty boxes.
  for (QLineEdit* box : {lname, lpass, lrepass, lmail}) box->clear();
  lautologin->setChecked(false);
  QWidget::closeEvent(event);
}

void SignUpWindow::signUp() {
  // The boxes show the normalised inputs before any check speaks.
  for (QLineEdit* box : {lname, lpass, lrepass, lmail})
    box->setText(startup::signuprules::normalise(box->text()));
  // The input is read after normalising, so the checks and the stored values match what the boxes
  // now show.
  const startup::signup::Input input{lname->text(), lpass->text(), lrepass->text(), lmail->text()};
  const QString prefix = startup::signup::prefixLetter(ClientSettings::current().idPrefix());
  // The tick is read before run, which may show messages.
  const bool autoLogin = lautologin->isChecked();
  const startup::signup::Outcome out = startup::signup::run(db_, input, promoterCode_, prefix);

  // The boxes are passed in the order of the Field values: Name, Password, Repeat, Email.
  if (out.focus) startup::signuprules::focusField(*out.focus, {lname, lpass, lrepass, lmail});
  if (out.created && autoLogin) {
    // The emitted values come from out.normalised and not from the boxes, so the clearing that
    // close triggers does not touch them.
    emit autoLoginRequested(out.normalised.name, out.normalised.password);
    close();
  }
}
