/*
 * Shows the caption markup in a child label that fills the button and lets clicks through. The
 * button keeps the markup source and derives the plain caption from it, which becomes the
 * accessible name and sizes a plain button. The size hint is the larger of that plain button and
 * the label.
 */
#include "mainwindow/MarkupButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>

#include "common/widgets/Markup.h"

MarkupButton::MarkupButton(const QString& objectName, QWidget* parent)
    : QPushButton(parent), face_(new QLabel(this)) {
  setObjectName(objectName);
  face_->setAlignment(Qt::AlignCenter);
  // Without this the label would take the clicks, and the button would never be pressed.
  face_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->addWidget(face_);
}

void MarkupButton::setMarkup(const QString& markupText) {
  markup_ = markupText;
  common::markup::applyToLabel(face_, markupText);
  setAccessibleName(plainCaption());
  updateGeometry();
}

QString MarkupButton::plainCaption() const {
  return common::markup::toPlainText(markup_);
}

QSize MarkupButton::sizeHint() const {
  // As tall as a plain button with the same caption, wide enough for the rendered face.
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text = plainCaption();
  const QSize plain = style()->sizeFromContents(
      QStyle::CT_PushButton, &option, fontMetrics().size(Qt::TextShowMnemonic, option.text), this);
  const QSize face = face_->sizeHint();
  // The 20 and 6 cover the layout's 8+8 and 2+2 margins, with 4 and 2 pixels to spare.
  return {std::max(plain.width(), face.width() + 20), std::max(plain.height(), face.height() + 6)};
}

QSize MarkupButton::minimumSizeHint() const {
  return sizeHint();
}
