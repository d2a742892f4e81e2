#pragma once

#include <QString>

// The benchmark's own child process: one start-up up to a window shown, then it prints
//   main_ns=<monotonic at main> shown_ns=<monotonic once exposed> peak_kb=<ru_maxrss>
// and ends. Modes: "bare" (an empty QWidget), "login" (the login window with its sign-in
// wiring), "client" (the client's composition: start-up window, then the login window).
namespace startupbench {

inline constexpr char kChildFlag[] = "--child";

int runChild(const QString& mode, qint64 mainNs);

}  // namespace startupbench
