#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The password digest the service stores in luser_domain.lpass: the first 8 hexadecimal
// digits, lower case, of the MD5 of the password with every space removed and lower-cased.
// The input bytes are the characters' ANSI codes, one byte per character.
namespace common::passworddigest {

// The 32-digit upper-case MD5 of the text's one-byte codes; nothing, with error set, when a
// character's code does not fit in one byte.
std::optional<QString> md5Hex(const QString& text, QString* error = nullptr);

// Spaces removed, lower-cased.
QString normalise(const QString& text);

std::optional<QString> digest(const QString& password, QString* error = nullptr);

}  // namespace common::passworddigest
