#pragma once

#include <QString>
#include <QUrl>

// The link buttons: service pages opened in the system's web browser, and the small text actions.
namespace config::links {

// The address a configuration value or a caption gives, as a URL the system browser may open:
// only http, https and mailto (a configuration value never starts a program or opens a file).
// Empty when the text gives no such address.
QUrl addressUrl(const QString& address);

// Opens the address through the dialog hooks; an empty or refused address opens nothing and
// the user is told why (false).
bool openAddress(const QString& address);

// The web help page: the web version's address with "download/help.asp" joined directly.
QString helpPageAddress(const QString& webUrl);

// Puts the text on the clipboard in place of whatever was there (empty text leaves it empty).
void copyText(const QString& text);

}  // namespace config::links
