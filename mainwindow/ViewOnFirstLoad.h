#pragma once

class QWebEngineView;
class QWidget;

// A browser view that is shown gets a renderer process, even while it shows nothing. Until the
// view's page first starts loading, a blank panel stands in its place; from then on the view is
// shown and keeps its renderer. Returns the panel that holds both, for the layout.
QWidget* showViewOnFirstLoad(QWebEngineView* view, QWidget* parent);
