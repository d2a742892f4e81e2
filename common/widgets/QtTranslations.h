#pragma once

#include <QStringList>

class QCoreApplication;

// Qt's own Chinese texts: the standard buttons (确定, 取消, 是, 否), the file dialogs and their
// questions, the web views' context menus. Qt ships them as translation files of its own
// (Debian: qt6-translations-l10n); without these files the client still runs, in Qt's English.
namespace common::translations {

// Installs the Chinese catalogues found in Qt's translations folder on the application (which
// owns them); the names of those that could not be loaded are returned, empty when all were.
QStringList installQtChinese(QCoreApplication& app);

}  // namespace common::translations
