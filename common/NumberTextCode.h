#pragma once

#include <QString>
#include <optional>

// The number-text code shared by the client and the bootstrap endpoint: one decimal number per
// character, each followed by one space; number = offset + multiplier x ANSI code, computed in
// signed 16-bit arithmetic, so codes whose number leaves that range cannot be written.
namespace common::numbertext {

constexpr int kOffset = 23917;
constexpr int kMultiplier = -149;

// The encoded text, or nothing when a character overflows the 16-bit range or the code page
// cannot hold it; error then names the cause.
std::optional<QString> encode(const QString& text, QString* error = nullptr);

// The plain text, or nothing when a piece is not a number or its value is no valid character.
std::optional<QString> decode(const QString& text, QString* error = nullptr);

}  // namespace common::numbertext
