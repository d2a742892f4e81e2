#pragma once

#include <QObject>
#include <QStackedWidget>

// A browser view that is shown without a page makes a default page of its own, which starts the
// whole browser (its context and helper processes), and a shown page gets a renderer even while
// it shows nothing. Until the view's page first starts loading, a blank panel stands in its place;
// from then on the view is shown and keeps its renderer. Returns the panel that holds both, for the
// layout. The view forwards the loadStarted signal of whichever page it holds, a new window's page
// included.
template <typename View>
QWidget* showViewOnFirstLoad(View* view, QWidget* parent) {
  auto* stack = new QStackedWidget(parent);
  stack->addWidget(new QWidget(stack));
  stack->addWidget(view);
  stack->setMinimumSize(view->minimumSize());
  QObject::connect(view, &View::loadStarted, stack,
                   [stack, view] { stack->setCurrentWidget(view); });
  return stack;
}

// Puts the blank panel back in front of a view made by showViewOnFirstLoad, whose page was given
// back: the panel stands in until the view's next page starts loading. Nothing for another view.
inline void showPanelUntilNextLoad(QWidget* view) {
  auto* stack = qobject_cast<QStackedWidget*>(view ? view->parentWidget() : nullptr);
  if (stack && stack->count() == 2 && stack->widget(1) == view) stack->setCurrentIndex(0);
}
