#pragma once

#include <QPushButton>
#include <QString>

class QLabel;

// A push button whose caption is the caption markup (bold, coloured runs), rendered by a label
// laid over the button face. markup() keeps the source text.
class MarkupButton : public QPushButton {
  Q_OBJECT
 public:
  explicit MarkupButton(const QString& objectName, QWidget* parent = nullptr);

  void setMarkup(const QString& markupText);
  QString markup() const { return markup_; }
  // The caption as the user reads it.
  QString plainCaption() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  QLabel* face_;
  QString markup_;
};
