// What the desktops' openings and the choice between them share: the one
// line and status 1 when the program cannot start, and the soak's request for
// a report at exit.
#pragma once

#include <string>

namespace platform {

// "trelin: <why>" on standard error, then the process ends with status 1.
[[noreturn]] void RefuseToStart(const std::string& why);

// TRELIN_SOAK_REPORT=1: the desktop prints what it sent (and absorbed) at exit.
bool SoakReportAsked();

}  // namespace platform
