#include "utils/logging/fatal_signal_trace.h"

#include <csignal>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOLVIK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLVIK_SANITIZED 1
#endif

namespace tolvik {
namespace {

void writeText(const char* text)
{
    const char* end = text;
    while (*end)
        ++end;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, size_t(end - text));
}

// Only async-signal-safe calls: write, backtrace_symbols_fd, and backtrace, whose library is
// loaded before any crash (below).
void onFatalSignal(int signal)
{
    char number[] = "\n*** fatal signal   ***\n";
    number[18] = char('0' + signal / 10);
    number[19] = char('0' + signal % 10);
    writeText(number);
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // SA_RESETHAND put the default action back: the process ends of the signal as before.
    ::raise(signal);
}

} // namespace

void traceFatalSignals()
{
#ifndef TOLVIK_SANITIZED
    // The first backtrace loads the unwinder, which must not happen inside the handler.
    void* warm[1];
    ::backtrace(warm, 1);
    // A stack overflow leaves no stack to run the handler on: it gets one of its own, kept for
    // the rest of the process (a program calls this once).
    stack_t stack {};
    stack.ss_size = 64 * 1024;
    stack.ss_sp = std::malloc(stack.ss_size);
    if (stack.ss_sp)
        ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = &onFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(signal, &action, nullptr);
#endif
}

} // namespace tolvik
