#include "config/ClientSettingsDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/ClientSettings.h"
#include "common/Named.h"
#include "common/widgets/Dialogs.h"

namespace {

const QString kScheduleEnabled = QStringLiteral("schedule_enabled");
const QString kScheduleTime = QStringLiteral("schedule_time");
const QString kRetryMinutes = QStringLiteral("retry_minutes");
const QString kRetryPerDay = QStringLiteral("retry_per_day");
const QString kPaceMin = QStringLiteral("pace_min_ms");
const QString kPaceMax = QStringLiteral("pace_max_ms");
const QString kCompetitorPages = QStringLiteral("competitor_pages");
const QString kEvidenceCap = QStringLiteral("evidence_cap_mib");

QSpinBox* spin(QWidget* parent, const char* name, int low, int high, int value) {
  auto* box = named(new QSpinBox(parent), name);
  box->setRange(low, high);
  box->setValue(value);
  return box;
}

// The key's number, or fallback when client.ini and the built-in defaults give none.
int numberOf(const QString& key, int fallback) {
  bool ok = false;
  const int n = ClientSettings::current().value(key).trimmed().toInt(&ok);
  return ok ? n : fallback;
}

}  // namespace

ClientSettingsDialog::ClientSettingsDialog(const QString& path, QWidget* parent)
    : QDialog(parent), path_(path) {
  setObjectName(QStringLiteral("ClientSettingsDialog"));
  setWindowTitle(QStringLiteral("客户端设置"));
  const ClientSettings& s = ClientSettings::current();
  scheduleEnabled =
      named(new QCheckBox(QStringLiteral("每天定时更新关键词排名"), this), "scheduleEnabled");
  scheduleEnabled->setChecked(s.scheduleEnabled());
  scheduleTime = named(new QLineEdit(s.scheduleTime().toString(QStringLiteral("HH:mm")), this),
                       "scheduleTime");
  scheduleTime->setPlaceholderText(QStringLiteral("09:00"));
  retryMinutes = spin(this, "retryMinutes", 1, 24 * 60, s.retryMinutes());
  retryPerDay = spin(this, "retryPerDay", 0, 24, s.retryPerDay());
  paceMinMs = spin(this, "paceMinMs", 0, ClientSettings::kMaxPaceMs, s.paceMinMs());
  paceMaxMs = spin(this, "paceMaxMs", 0, ClientSettings::kMaxPaceMs, s.paceMaxMs());
  competitorPages = spin(this, "competitorPages", 1, 100, numberOf(kCompetitorPages, 5));
  evidenceCapMib = spin(this, "evidenceCapMib", 1, 100 * 1024, numberOf(kEvidenceCap, 150));

  auto* form = new QFormLayout;
  form->addRow(scheduleEnabled);
  form->addRow(QStringLiteral("更新时间（时:分）"), scheduleTime);
  form->addRow(QStringLiteral("未能检查的关键词重试间隔（分钟）"), retryMinutes);
  form->addRow(QStringLiteral("每天最多重试次数"), retryPerDay);
  form->addRow(QStringLiteral("引擎请求间隔最短（毫秒）"), paceMinMs);
  form->addRow(QStringLiteral("引擎请求间隔最长（毫秒）"), paceMaxMs);
  form->addRow(QStringLiteral("竞争对手查找页数"), competitorPages);
  form->addRow(QStringLiteral("排名证据页面总容量上限（MiB）"), evidenceCapMib);

  auto* saveButton = named(new QPushButton(QStringLiteral("保存"), this), "saveSettings");
  auto* cancelButton = named(new QPushButton(QStringLiteral("取消"), this), "cancelSettings");
  saveButton->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(saveButton);
  buttons->addWidget(cancelButton);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addLayout(buttons);
  connect(saveButton, &QPushButton::clicked, this, [this] {
    if (save()) accept();
  });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  initial_ = shown();
}

QHash<QString, QString> ClientSettingsDialog::shown() const {
  return {
      {kScheduleEnabled, scheduleEnabled->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
      {kScheduleTime, scheduleTime->text().trimmed()},
      {kRetryMinutes, QString::number(retryMinutes->value())},
      {kRetryPerDay, QString::number(retryPerDay->value())},
      {kPaceMin, QString::number(paceMinMs->value())},
      {kPaceMax, QString::number(paceMaxMs->value())},
      {kCompetitorPages, QString::number(competitorPages->value())},
      {kEvidenceCap, QString::number(evidenceCapMib->value())},
  };
}

bool ClientSettingsDialog::save() {
  const QTime at = ClientSettings::parseTime(scheduleTime->text());
  if (!at.isValid()) {
    common::dialogs::showMessage(QStringLiteral("定时更新时间无效，请按“时:分”输入，例如 09:00"));
    scheduleTime->setFocus();
    scheduleTime->selectAll();
    return false;
  }
  if (paceMinMs->value() > paceMaxMs->value()) {
    common::dialogs::showMessage(QStringLiteral("引擎请求间隔的最短时间不能大于最长时间"));
    paceMinMs->setFocus();
    return false;
  }
  scheduleTime->setText(at.toString(QStringLiteral("HH:mm")));
  const QHash<QString, QString> now = shown();
  // Only what the user changed is written: a key he never touched keeps its line, or its
  // absence and the built-in default.
  QList<QPair<QString, QString>> changed;
  for (const QString& key : {kScheduleEnabled, kScheduleTime, kRetryMinutes, kRetryPerDay, kPaceMin,
                             kPaceMax, kCompetitorPages, kEvidenceCap}) {
    if (now.value(key) != initial_.value(key)) changed.append({key, now.value(key)});
  }
  if (changed.isEmpty()) return true;
  QString error;
  if (!ClientSettings::saveKeys(path_, changed, &error)) {
    common::dialogs::showMessage(QStringLiteral("客户端设置未能保存，原来的设置文件保持不变：\n") +
                                 error);
    return false;
  }
  ClientSettings settings = ClientSettings::current();
  for (const auto& [key, value] : changed) settings.set(key, value);
  ClientSettings::setCurrent(settings);
  initial_ = now;
  return true;
}
