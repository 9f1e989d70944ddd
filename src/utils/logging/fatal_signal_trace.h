#pragma once

namespace tolvik {

// On a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) writes the stack to stderr, then dies of
// the same signal. For programs whose crash is seen only in a log, like a test run on a loaded
// machine: the frames name the functions, `addr2line -f -e <program>` places the rest. Does
// nothing in a sanitizer build, whose own report is better.
void traceFatalSignals();

} // namespace tolvik
