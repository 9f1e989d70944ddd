#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// What a fatal signal's own context tells of the fault, read inside its handler: only
// async-signal-safe calls (open, read, write) into the caller's buffers.
namespace tolvik::fatal_fault {

struct Registers
{
    bool known = false; // false on a processor this does not read
    std::uintptr_t pc = 0;
    std::uintptr_t sp = 0;
    std::uintptr_t fp = 0;
    // A call's return address: in `link` where a branch with link leaves it, else at sp.
    bool linkInRegister = false;
    std::uintptr_t link = 0;
};

// From the third argument of an SA_SIGINFO handler.
Registers registersOf(const void* signalContext);

// Whether an executable mapping holds the address (a loaded module's code, also one opened
// late), from /proc/self/maps read through `scratch`.
bool runsCode(std::uintptr_t address, char* scratch, std::size_t scratchSize);
// One line of /proc/self/maps: "begin-end perms ..." in hex.
bool mapsLineRuns(std::string_view line, std::uintptr_t address);

// A word at an address that may be unmapped, through an empty pipe: the kernel answers EFAULT
// where reading it directly would fault again.
bool readWord(const int pipe[2], std::uintptr_t address, std::uintptr_t& word);

} // namespace tolvik::fatal_fault
