/*
 * Implements the login window. It builds its controls, fills them once from the saved settings
 * file on the first showing, and signs in through AccountLogin, writing the settings back after a
 * successful sign-in. The database's stop flag is cleared before each attempt and read after it to
 * tell a refused sign-in from a successful one; an exception also sets it. Panel wraps the
 * floadtxt label as the StatusBox the bootstrap writes to. The promoter code comes from the
 * settings file, or from the first line of general.ini when the last login time does not parse or
 * lies more than 48 hour boundaries back.
 */
#include "startup/fload.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/CodePage.h"
#include "common/Named.h"
#include "common/widgets/Dialogs.h"
#include "database/ServiceDatabase.h"
#include "startup/AccountLogin.h"
#include "startup/SettingsFile.h"

// floadtxt as the status panel the bootstrap paints.
class fload::Panel : public StatusBox {
 public:
  explicit Panel(QLabel* label) : label_(label) {}
  // The label belongs to the window; the panel only holds the pointer. raise keeps the text above
  // neighbouring controls.
  void showText(const QString& text) override {
    label_->setText(text);
    label_->show();
    label_->raise();
  }
  void hideBox() override { label_->hide(); }
  QString text() const override { return label_->text(); }

 private:
  QLabel* label_;
};

namespace {}  // namespace

fload::fload(ServiceDatabase& db, AccountContext& account, SecretStore* secrets, QString folder,
             const ClientSettings& settings, QWidget* parent)
    : QWidget(parent),
      db_(db),
      account_(account),
      secrets_(secrets),
      folder_(std::move(folder)),
      settings_(settings) {
  setObjectName(QStringLiteral("fload"));
  buildControls();
  // Built after buildControls, because the panel needs floadtxt to exist.
  panel_ = std::make_unique<Panel>(floadtxt);
}

fload::~fload() = default;

void fload::buildControls() {
  setWindowTitle(settings_.programTitle());
  lname = named(new QLineEdit(this), "lname");
  lpass = named(new QLineEdit(this), "lpass");
  lpass->setEchoMode(QLineEdit::Password);
  llogmade = named(new QComboBox(this), "llogmade");
  lusenet = named(new QComboBox(this), "lusenet");
  lrememberpass = named(new QCheckBox(QStringLiteral("记住密码"), this), "lrememberpass");
  lcodefrom = named(new QLabel(this), "lcodefrom");
  lcodefrom->setTextFormat(Qt::PlainText);  // from general.ini or set.dat
  ltimelast = named(new QLabel(this), "ltimelast");
  ltimelast->setTextFormat(Qt::PlainText);
  floadtxt = named(new QLabel(this), "floadtxt");
  floadtxt->setTextFormat(Qt::PlainText);
  floadtxt->setAlignment(Qt::AlignCenter);
  floadtxt->setFrameShape(QFrame::StyledPanel);
  floadtxt->setAutoFillBackground(true);
  // Hidden until the bootstrap writes into it through the panel.
  floadtxt->hide();
  llogin = named(new QPushButton(QStringLiteral("登录"), this), "llogin");
  // As the default button, llogin is pressed by Enter.
  llogin->setDefault(true);
  lquit = named(new QPushButton(QStringLiteral("退出"), this), "lquit");
  lupdate = named(new QPushButton(QStringLiteral("注册新用户"), this), "lupdate");
  lgetpass = named(new QPushButton(QStringLiteral("找回密码"), this), "lgetpass");
  lgetpass->setFlat(true);
  lgetpass->setCursor(Qt::PointingHandCursor);

  auto* form = new QGridLayout;
  form->addWidget(new QLabel(QStringLiteral("登录方式"), this), 0, 0);
  form->addWidget(llogmade, 0, 1);
  form->addWidget(new QLabel(QStringLiteral("登录账号"), this), 1, 0);
  form->addWidget(lname, 1, 1);
  form->addWidget(new QLabel(QStringLiteral("登录密码"), this), 2, 0);
  form->addWidget(lpass, 2, 1);
  form->addWidget(new QLabel(QStringLiteral("网络线路"), this), 3, 0);
  form->addWidget(lusenet, 3, 1);
  auto* options = new QHBoxLayout;
  options->addWidget(lrememberpass);
  options->addStretch();
  options->addWidget(lgetpass);
  form->addLayout(options, 4, 1);
  form->addWidget(new QLabel(QStringLiteral("推荐人"), this), 5, 0);
  form->addWidget(lcodefrom, 5, 1);
  form->addWidget(new QLabel(QStringLiteral("上次登录"), this), 6, 0);
  form->addWidget(ltimelast, 6, 1);
  form->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(lupdate);
  buttons->addStretch();
  buttons->addWidget(llogin);
  buttons->addWidget(lquit);

  auto* main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addWidget(floadtxt);
  main->addLayout(buttons);
  setMinimumWidth(360);

  connect(llogin, &QPushButton::clicked, this, &fload::tryLogin);
  connect(lquit, &QPushButton::clicked, this, &QWidget::close);
  // The sign-up window receives whatever the name box holds at the moment of the press.
  connect(lupdate, &QPushButton::clicked, this, [this] { emit signUpRequested(lname->text()); });
  connect(lgetpass, &QPushButton::clicked, this, [this] {
    // When no address source is set, or the address is blank or only spaces, nothing opens.
    const QString address = passwordPage_ ? passwordPage_() : QString();
    if (!address.trimmed().isEmpty()) common::dialogs::openUrl(QUrl(address.trimmed()));
  });
}

QString fload::settingsFolder() const {
  // The empty-folder fallback is taken at each call, so it follows the current directory.
  return folder_.isEmpty() ? QDir::currentPath() : folder_;
}

int fload::networkLine() const {
  return lusenet->currentIndex();
}

StatusBox& fload::statusPanel() {
  return *panel_;
}

void fload::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // load runs on every show; loaded_ makes every call after the first return at once.
  load();
}

void fload::load() {
  if (loaded_) return;
  // The flag is set before the work, so a failed load is not retried at the next showing.
  loaded_ = true;
  try {
    db_.InitDatabaseObjects();
    LoadSettings();
  } catch (const std::exception& e) {
    common::dialogs::showMessage(QStringLiteral("环境初始化出错，请联系管理员") +
                                 settings_.supportAddress() + QStringLiteral("：") +
                                 QString::fromStdString(e.what()));
    // Any std::exception from database setup or from reading the settings ends the program through
    // this signal.
    emit programEndRequested();
  }
}

void fload::LoadSettings() {
  lusenet->clear();
  // The item order fixes the indices that set.dat stores as networkLine and loginMode.
  lusenet->addItems({QStringLiteral("电信用户"), QStringLiteral("网通用户")});
  llogmade->clear();
  llogmade->addItems(
      {QStringLiteral("用户名"), QStringLiteral("注册信箱"), QStringLiteral("识别码")});

  // A damaged file gives the defaults and is overwritten at the next sign-in.
  SavedSettings saved = SettingsFile(settingsFolder(), secrets_).read();
  // A password is kept only when the flag is exactly 1.
  if (saved.rememberPassword != 1) saved.password.clear();
  lusenet->setCurrentIndex(saved.networkLine);
  llogmade->setCurrentIndex(saved.loginMode);
  lname->setText(saved.userName);
  lpass->setText(saved.password);
  // Before the first sign-in the file's default time is no login of the user's.
  ltimelast->setText(saved.lastLogin == SavedSettings::kDefaultTime ? QString() : saved.lastLogin);
  lcodefrom->setText(saved.promoterCode);
  lrememberpass->setChecked(saved.rememberPassword == 1);

  const QDateTime last = parseLoginTime(saved.lastLogin);
  // For example, a last login 49 hour boundaries ago, or a time that does not parse, makes the
  // code be read again from general.ini.
  if (!last.isValid() || hourBoundariesBetween(last, QDateTime::currentDateTime()) > 48)
    rereadPromoterCode();
}

void fload::rereadPromoterCode() {
  // Cleared first, so any failed read leaves the label empty and ends in the message below.
  lcodefrom->clear();
  QFile file(QDir(settingsFolder()).filePath(QStringLiteral("general.ini")));
  if (file.open(QIODevice::ReadOnly)) {
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    bool ok = false;
    QString code = common::codepage::toUnicode(line, &ok);
    // If the code-page conversion fails, the bytes are read as local 8-bit text instead.
    if (!ok) code = QString::fromLocal8Bit(line);
    code = code.trimmed();
    // At least 3 characters must remain after trimming; "ab" falls through to the message.
    if (code.size() > 2) {
      lcodefrom->setText(code);
      return;
    }
  }
  common::dialogs::showMessage(
      QStringLiteral("此软件包已损坏,无法注册新用户，请重新下载或从官网下载"));
}

void fload::tryLogin() {
  // The length is counted after trimming, so "  abc " is refused for its 3 characters. The message
  // begins with the current mode's item text.
  if (lname->text().trimmed().size() < 4) {
    lname->setFocus();
    common::dialogs::showMessage(llogmade->currentText() + QStringLiteral("要求4个以上字符"));
    return;
  }
  if (lpass->text().trimmed().size() < 4) {
    lpass->setFocus();
    common::dialogs::showMessage(QStringLiteral("登录密码要求4个以上字符"));
    return;
  }
  login();
}

void fload::signInAs(const QString& name, const QString& password) {
  // Index 0 is the user-name mode in the order LoadSettings fills.
  llogmade->setCurrentIndex(0);
  lname->setText(name);
  lpass->setText(password);
  login();
}

QString fload::promoterCode() const {
  return lcodefrom->text();
}

void fload::login() {
  StopFlag& stop = db_.stopFlag();
  // Cleared so that a stop left by an earlier attempt is not read as this attempt's result.
  stop.clear();
  llogin->setEnabled(false);
  try {
    LoginInput input{lname->text(), lpass->text(), llogmade->currentIndex(),
                     llogmade->currentText()};
    AccountLogin(db_, input, account_, loadConfiguration_);
    // AccountLogin reports a refusal through the stop flag and not through an exception.
    if (stop.isSet()) {
      lname->setFocus();
    } else {
      emit signedIn();
      // The sign-in stands even when the file cannot take these settings (a name the code
      // cannot hold, a full disk): the previous file is kept whole and the user is told.
      QString error;
      if (!saveset(&error)) common::dialogs::showMessage(error);
      // Runs after saveset, so a password that is not remembered is cleared only once the file has
      // been written without it.
      if (!lrememberpass->isChecked()) lpass->clear();
      hide();
    }
  } catch (const std::exception& e) {
    // The exception marks the stop flag, so any reader of the flag sees this attempt as failed.
    stop.set();
    common::dialogs::showMessage(QStringLiteral("数据库登录出错，请稍后重试，或联系管理员：") +
                                 settings_.supportAddress() + QStringLiteral("：") +
                                 QString::fromStdString(e.what()));
  }
  // On every path the status panel hides and llogin is enabled again.
  floadtxt->hide();
  llogin->setEnabled(true);
}

bool fload::saveset(QString* error) {
  SavedSettings s;
  s.networkLine = lusenet->currentIndex();
  s.loginMode = llogmade->currentIndex();
  s.userName = lname->text();
  s.rememberPassword = lrememberpass->isChecked() ? 1 : 0;
  // The password is written only when remembered; otherwise the field is empty.
  s.password = s.rememberPassword == 1 ? lpass->text() : QString();
  s.promoterCode = lcodefrom->text();
  // Stored in kTimeFormat, which parseLoginTime reads back at the next LoadSettings.
  s.lastLogin = QDateTime::currentDateTime().toString(SavedSettings::kTimeFormat);
  return SettingsFile(settingsFolder(), secrets_).write(s, error);
}

void fload::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Esc closes the database before asking the program to end; all other keys go to QWidget.
    db_.close();
    emit programEndRequested();
    return;
  }
  QWidget::keyPressEvent(event);
}
