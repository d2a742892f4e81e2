#pragma once

#include <QString>
#include <vector>

// The login button to the open connection, through the real login window and bootstrap against
// seo-service on one backend, round by round beside a bare Qt SQL open of the same database
// plus one loopback POST to the same endpoint.
namespace startupbench {

struct LoginFigures {
  double firstPressToOpenMs = 0;          // the first press of the process (drivers still to load)
  std::vector<double> pressToOpenMs;      // press to the connection open
  std::vector<double> pressToSignedInMs;  // press to the signedIn signal (account check done)
  std::vector<double> bareMs;             // bare POST + bare open
  std::vector<double> barePostMs;
  std::vector<double> bareOpenMs;
  QString error;
};

// backend: "sqlite" or "postgres"; folder: an empty folder for the login window's files.
LoginFigures measureLogin(const QString& backend, const QString& folder, int rounds);

}  // namespace startupbench
