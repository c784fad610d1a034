#pragma once
// The worker's log file: every line is appended, so the program's crash report shows the whole history,
// and fatal signals add their number and a backtrace before the worker ends with exit code 3.
#include <string>

namespace mge::slv {

// Opens the log file for appending; false (and the lines go to the standard error) when it cannot.
bool openWorkerLog(const std::string& path);
void workerLog(const std::string& line);
// SIGSEGV, SIGABRT, SIGBUS and SIGFPE write "fatal signal N" and a backtrace to the log, then _exit(3).
void installCrashHandlers();

} // namespace mge::slv
