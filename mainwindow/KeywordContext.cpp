/*
 * Tells whether the keyword list is being rebuilt, from the busy label's text.
 */
#include "mainwindow/KeywordContext.h"

#include <QLabel>

bool KeywordContext::listBusy() const {
  return busy.text().trimmed().toDouble() == 1.0;
}
