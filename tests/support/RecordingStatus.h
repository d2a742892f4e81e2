#pragma once

#include <QStringList>

#include "common/StatusBox.h"

namespace testsupport {

// Stands in for a window's status panel (or wraps a real one): keeps every text it was given
// and whether it is showing.
class RecordingStatus : public StatusBox {
 public:
  RecordingStatus() = default;
  explicit RecordingStatus(StatusBox& panel) : panel_(&panel) {}

  void showText(const QString& text) override {
    text_ = text;
    shown << text;
    visible = true;
    if (panel_) panel_->showText(text);
  }
  void hideBox() override {
    visible = false;
    if (panel_) panel_->hideBox();
  }
  QString text() const override { return panel_ ? panel_->text() : text_; }

  QStringList shown;
  bool visible = false;

 private:
  StatusBox* panel_ = nullptr;
  QString text_;
};

}  // namespace testsupport
