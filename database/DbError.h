#pragma once

#include <QString>
#include <stdexcept>

// A database failure inside a handler; the handler shows its own prefix followed by
// description() (what() holds the same text as UTF-8 bytes, for std::exception handlers).
class DbError : public std::runtime_error {
 public:
  explicit DbError(const QString& description)
      : std::runtime_error(description.toStdString()), description_(description) {}
  const QString& description() const { return description_; }

 private:
  QString description_;
};
