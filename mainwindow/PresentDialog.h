#pragma once

#include <QDialog>

namespace mainwindow {

// Shows a dialog the keyword page made: modal (nothing returned, it is gone once closed) or not.
template <class Dialog>
Dialog* present(Dialog* dialog, bool modal) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (modal) {
    dialog->exec();
    return nullptr;
  }
  dialog->show();
  return dialog;
}

}  // namespace mainwindow
