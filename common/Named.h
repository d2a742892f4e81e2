#pragma once

#include <QString>

// Gives a widget (or any QObject) its object name and returns it, so that it can be named where
// it is made. Tests, style sheets and the main window find widgets by these names.
template <typename T>
T* named(T* object, const QString& name) {
  object->setObjectName(name);
  return object;
}

template <typename T>
T* named(T* object, const char* name) {
  return named(object, QString::fromLatin1(name));
}
