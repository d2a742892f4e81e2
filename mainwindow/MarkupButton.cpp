#include "mainwindow/MarkupButton.h"

#include <QHBoxLayout>
#include <QLabel>

#include "common/Markup.h"

MarkupButton::MarkupButton(const QString& objectName, QWidget* parent)
    : QPushButton(parent), face_(new QLabel(this)) {
  setObjectName(objectName);
  face_->setAlignment(Qt::AlignCenter);
  face_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->addWidget(face_);
}

void MarkupButton::setMarkup(const QString& markupText) {
  markup_ = markupText;
  markup::applyToLabel(face_, markupText);
  setAccessibleName(plainCaption());
  updateGeometry();
}

QString MarkupButton::plainCaption() const { return markup::toPlainText(markup_); }

QSize MarkupButton::sizeHint() const {
  const QSize face = face_->sizeHint();
  const QSize base = QPushButton::sizeHint();
  return {std::max(base.width(), face.width() + 20), std::max(base.height(), face.height() + 6)};
}

QSize MarkupButton::minimumSizeHint() const { return sizeHint(); }
