#pragma once

#include <string>
#include <string_view>

namespace tolvik {

// On a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, also sent by another process) writes the
// stack to stderr, then dies of the same signal. For programs whose crash is seen only in a log,
// like a test run on a loaded machine: the frames name the functions, `addr2line -f -e <program>`
// places the rest. First comes where it faulted, from the signal's registers (pc, sp, frame
// pointer); after a call to a pc in no loaded module (a freed or null function pointer), which no
// unwinder walks from, the function that made the call, from the return address at the stack
// pointer. Does nothing in a sanitizer build, whose own report is better. Calling it again
// changes nothing.
void traceFatalSignals();
// False in sanitizer builds, where no handler is installed.
bool fatalSignalsTraced();

// A crash report written by the signal handler itself, for the crash reporter (which owns the
// report's format and folder). The handler only copies bytes prepared here, in fixed buffers:
//   {"id":..,"time":..,"fatal":true,"error":..,"stack":..,"raw_stack":true<members>}
// where the stack names each frame by its symbol (mangled, from the modules' ELF symbol tables)
// and module offset; the reporter demangles it at the next start. The stack's first lines are the
// fault's pc (and the calling function, as above), then the walked frames "#0 ..". The report is
// in place before the stack is walked, saying "walking the stack did not finish", and replaced
// whole once it is: an unwinder that faults on a bad pc leaves the first report.
namespace fatal_report {

// The largest members text setMembers takes.
constexpr std::size_t kMaxMembers = 60 * 1024;

// Writes reports into `folder` (existing, no trailing slash) with ids ending in `idTag` (8 lower
// hex digits). Traces fatal signals and reads the symbol tables of the modules loaded now. False
// in sanitizer builds or when the folder's path is too long; nothing is armed then.
bool arm(const std::string& folder, const std::string& idTag);
void disarm();
bool armed();
// JSON object members that follow the stack, each led by a comma; ASCII only. False when longer
// than kMaxMembers (the previous members stay).
bool setMembers(std::string_view members);
// A JSON string (quoted, ASCII) the next fatal signal's report gives as its error instead of the
// signal's name: qFatal's text or an uncaught exception, just before the process aborts. Empty
// clears it.
void setCause(std::string_view quotedJson);

} // namespace fatal_report

} // namespace tolvik
