#include "mainwindow/ViewOnFirstLoad.h"

#include <QStackedWidget>
#include <QWebEngineView>

QWidget* showViewOnFirstLoad(QWebEngineView* view, QWidget* parent) {
  auto* stack = new QStackedWidget(parent);
  stack->addWidget(new QWidget(stack));
  stack->addWidget(view);
  stack->setMinimumHeight(view->minimumHeight());
  // The view forwards the signal of whichever page it holds, a new window's page included.
  QObject::connect(view, &QWebEngineView::loadStarted, stack,
                   [stack, view] { stack->setCurrentWidget(view); });
  return stack;
}
