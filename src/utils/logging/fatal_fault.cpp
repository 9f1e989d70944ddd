#include "utils/logging/fatal_fault.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

namespace tolvik::fatal_fault {

Registers registersOf(const void* signalContext)
{
    Registers registers;
    const auto* context = static_cast<const ucontext_t*>(signalContext);
    if (!context)
        return registers;
#if defined(__x86_64__)
    registers.pc = std::uintptr_t(context->uc_mcontext.gregs[REG_RIP]);
    registers.sp = std::uintptr_t(context->uc_mcontext.gregs[REG_RSP]);
    registers.fp = std::uintptr_t(context->uc_mcontext.gregs[REG_RBP]);
    registers.known = true;
#elif defined(__aarch64__)
    registers.pc = std::uintptr_t(context->uc_mcontext.pc);
    registers.sp = std::uintptr_t(context->uc_mcontext.sp);
    registers.fp = std::uintptr_t(context->uc_mcontext.regs[29]);
    registers.link = std::uintptr_t(context->uc_mcontext.regs[30]);
    registers.linkInRegister = true;
    registers.known = true;
#endif
    return registers;
}

bool mapsLineRuns(std::string_view line, std::uintptr_t address)
{
    std::size_t at = 0;
    const auto hex = [&](std::uintptr_t& value) {
        value = 0;
        const std::size_t from = at;
        for (; at < line.size(); ++at) {
            const char c = line[at];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                break;
            value = value * 16 + std::uintptr_t(digit);
        }
        return at > from;
    };
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    if (!hex(begin) || at >= line.size() || line[at++] != '-' || !hex(end) || at + 4 >= line.size() || line[at] != ' ')
        return false;
    return address >= begin && address < end && line[at + 3] == 'x';
}

bool runsCode(std::uintptr_t address, char* scratch, std::size_t scratchSize)
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t kept = 0;
    bool found = false;
    while (!found) {
        const ssize_t got = ::read(fd, scratch + kept, scratchSize - kept);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const std::size_t size = kept + std::size_t(got);
        std::size_t start = 0;
        for (std::size_t i = 0; i < size && !found; ++i) {
            if (scratch[i] != '\n')
                continue;
            found = mapsLineRuns(std::string_view(scratch + start, i - start), address);
            start = i + 1;
        }
        kept = size - start;
        std::memmove(scratch, scratch + start, kept);
        // A line longer than the scratch says nothing about code.
        if (kept == scratchSize)
            kept = 0;
    }
    ::close(fd);
    return found;
}

bool readWord(const int pipe[2], std::uintptr_t address, std::uintptr_t& word)
{
    if (pipe[0] < 0 || ::write(pipe[1], reinterpret_cast<const void*>(address), sizeof(word)) != ssize_t(sizeof(word)))
        return false;
    return ::read(pipe[0], &word, sizeof(word)) == ssize_t(sizeof(word));
}

} // namespace tolvik::fatal_fault
