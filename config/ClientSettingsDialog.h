#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

class QCheckBox;
class QLineEdit;
class QSpinBox;

// The client settings (客户端设置): the daily rank update, the retry of keywords that could not
// be checked, the pause between engine requests, the pages walked for competitors and the size
// of the kept evidence pages. 保存 writes the keys the user changed into client.ini (every other
// line stays) and takes them into the running client; a time that is not a time, or a minimum
// pause above the maximum, is refused with a message, and a failed save leaves the file as it
// was and says so.
class ClientSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ClientSettingsDialog(const QString& path = QStringLiteral("client.ini"),
                                QWidget* parent = nullptr);

  // What 保存 does; true when the file was written (or nothing had changed) and the dialog closes.
  bool save();

 private:
  // The keys' texts as the controls show them.
  QHash<QString, QString> shown() const;

  QString path_;
  QHash<QString, QString> initial_;
  QCheckBox* scheduleEnabled;
  QLineEdit* scheduleTime;
  QSpinBox* retryMinutes;
  QSpinBox* retryPerDay;
  QSpinBox* paceMinMs;
  QSpinBox* paceMaxMs;
  QSpinBox* competitorPages;
  QSpinBox* evidenceCapMib;
};
