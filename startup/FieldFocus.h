#pragma once

#include <QWidget>

#include "startup/SignUpRules.h"

namespace startup::signuprules {

// The four account boxes of a window (sign-up, or the account details change).
struct FieldBoxes {
  QWidget* name;
  QWidget* password;
  QWidget* repeat;
  QWidget* email;
};

// A refused input moves the focus into the box at fault.
inline void focusField(Field field, const FieldBoxes& boxes) {
  switch (field) {
    case Field::Name:
      boxes.name->setFocus();
      break;
    case Field::Password:
      boxes.password->setFocus();
      break;
    case Field::Repeat:
      boxes.repeat->setFocus();
      break;
    case Field::Email:
      boxes.email->setFocus();
      break;
  }
}

}  // namespace startup::signuprules
