#pragma once

#include <QString>

// The status box a long operation fills with what it is doing (the main window's floadtxt, or
// the login window's). Operations receive it; they never reach for a window.
class StatusBox {
 public:
  virtual ~StatusBox() = default;
  // Sets the text, brings the box to the front and shows it.
  virtual void showText(const QString& text) = 0;
  virtual void hideBox() = 0;
  virtual QString text() const = 0;
};
