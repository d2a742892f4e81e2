#pragma once

#include <QHash>
#include <QWidget>
#include <array>

#include "config/ServiceConfig.h"

class QLabel;

// The configuration window: never shown; its labels hold the configuration values as text, each
// named after the value it holds. The secret lcndns element 1 stays empty: secrets live in the
// ServiceConfig only.
class FData : public QWidget {
  Q_OBJECT
 public:
  explicit FData(QWidget* parent = nullptr);

  // Copies the values into the labels and keeps the window hidden.
  void showConfig(const ServiceConfig& config);

  // The label holding a value ("lver", "ldownurl", … "lcndns_0"); nullptr for an unknown name.
  QLabel* label(const QString& name) const { return labels_.value(name); }
  QString caption(const QString& name) const;

  std::array<QLabel*, 3> lcndns{};

 private:
  QLabel* addLabel(const QString& name);
  QHash<QString, QLabel*> labels_;
};
