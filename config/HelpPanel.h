#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// A help panel: a plain window title, and a main instruction and content in the caption markup.
struct HelpPanel {
  QString title;
  QString instruction;
  QString content;
};

// The keyword optimisation panel (button lhelp).
HelpPanel keywordOptimisationPanel();
// The keyword purchase panel (button lkeymsg).
HelpPanel keywordPurchasePanel();

// The main window's task dialog: the instruction above the content, both rendered from markup,
// and a close button.
class HelpPanelDialog : public QDialog {
  Q_OBJECT
 public:
  explicit HelpPanelDialog(const HelpPanel& panel, QWidget* parent = nullptr);

  QLabel* instructionLabel() const { return instruction_; }
  QLabel* contentLabel() const { return content_; }

 private:
  QLabel* instruction_;
  QLabel* content_;
};

// Shows the panel modally; returns when the user closes it.
void showHelpPanel(QWidget* parent, const HelpPanel& panel);
