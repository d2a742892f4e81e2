#pragma once

#include <QString>

// Reading the bootstrap endpoint's answer: decoded with the number-text code it is
// part0|data|line1|data|line2, one connection string per network line.
namespace startup::bootstrapanswer {

enum class Outcome {
  NoConnection,  // too short, or no "provider" / "|data|": nothing to open
  Chosen,        // connection holds the cleaned-up string of the network line
  Fault,         // a piece is no number, a code no character, or the line has no part
};

struct Choice {
  Outcome outcome = Outcome::NoConnection;
  QString connection;
  QString error;  // the description for the connection-error message
};

// networkLine: selected index of the network line list (0 takes part 1, any other part 2).
Choice choose(const QString& answer, int networkLine);

// Removes every "57_region", then every "8region3"; nothing else changes.
QString removeMarkers(QString text);

// Spaces (only spaces) removed at both ends.
QString trimSpaces(const QString& text);

}  // namespace startup::bootstrapanswer
