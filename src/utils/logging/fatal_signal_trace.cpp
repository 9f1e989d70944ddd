#include "utils/logging/fatal_signal_trace.h"

#include "utils/logging/fatal_fault.h"
#include "utils/logging/fatal_stamp.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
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

constexpr int kFatalTraceFrames = 64;
// The frames taken from the fault's registers come before the walked ones.
constexpr int kFatalTraceFaultPc = 0;
constexpr int kFatalTraceCaller = 1; // when the pc is in no module: the return address its call left
constexpr int kFatalTraceWalked = 2;
constexpr int kFatalTraceAllFrames = kFatalTraceWalked + kFatalTraceFrames;
constexpr int kFatalTraceModules = 96;
constexpr std::size_t kFatalTraceFolderMax = 2048;
constexpr std::size_t kFatalTraceNameMax = 1024;
constexpr int kFatalTraceSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// One loaded module whose file has a symbol table, mapped for the life of the process so the
// handler reads it as plain memory.
struct FatalTraceModule
{
    std::uintptr_t bias = 0;
    std::uintptr_t begin = 0; // where its code runs
    std::uintptr_t end = 0;
    const ElfW(Sym)* symbols = nullptr;
    std::size_t symbolCount = 0;
    const char* names = nullptr;
    std::size_t namesSize = 0;
    char path[512] = {};
};

struct FatalTraceMembers
{
    std::size_t size = 0;
    char text[fatal_report::kMaxMembers] = {};
};

// Everything the handler touches lives here, allocated before any crash.
struct FatalTraceState
{
    std::mutex guard; // arming and the members; never taken by the handler
    bool installed = false;
    std::atomic<bool> entered{false};
    std::atomic<bool> armed{false};
    char folder[kFatalTraceFolderMax] = {};
    char tag[9] = {};
    FatalTraceModule modules[kFatalTraceModules];
    std::atomic<int> moduleCount{0};
    FatalTraceMembers members[2];
    std::atomic<int> currentMembers{-1};
    char cause[8192] = {};
    std::atomic<std::size_t> causeSize{0};
    int symbolPipe[2] = {-1, -1};
    // The fault's registers, read from the signal's context before anything that may fault.
    bool faultKnown = false;
    bool faultPcInCode = false;
    bool callerKnown = false;
    std::uintptr_t faultSp = 0;
    std::uintptr_t faultFp = 0;
    void* frames[kFatalTraceAllFrames] = {};
    bool frameReturns[kFatalTraceAllFrames] = {}; // a return address, just past its call
    const FatalTraceModule* frameModule[kFatalTraceAllFrames] = {};
    const char* frameName[kFatalTraceAllFrames] = {};
    std::size_t frameNameSize[kFatalTraceAllFrames] = {};
    std::uintptr_t frameOffset[kFatalTraceAllFrames] = {};       // in its function
    std::uintptr_t frameModuleOffset[kFatalTraceAllFrames] = {}; // in its module's file, for addr2line
    char symbolLines[48 * 1024] = {};
    char id[64] = {};
    char time[64] = {};
    char path[kFatalTraceFolderMax + 96] = {};
    char partial[kFatalTraceFolderMax + 128] = {};
    char out[4096] = {};
    std::size_t outSize = 0;
    int outFd = -1;
};

FatalTraceState fatalTraceState;

// ---- async-signal-safe output: write(2) through a fixed buffer

void fatalTraceWriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= std::size_t(written);
    }
}

void fatalTraceFlush()
{
    FatalTraceState& s = fatalTraceState;
    fatalTraceWriteAll(s.outFd, s.out, s.outSize);
    s.outSize = 0;
}

void fatalTraceOut(const char* data, std::size_t size)
{
    FatalTraceState& s = fatalTraceState;
    while (size > 0) {
        if (s.outSize == sizeof(s.out))
            fatalTraceFlush();
        std::size_t chunk = sizeof(s.out) - s.outSize;
        if (chunk > size)
            chunk = size;
        std::memcpy(s.out + s.outSize, data, chunk);
        s.outSize += chunk;
        data += chunk;
        size -= chunk;
    }
}

void fatalTraceOutText(const char* text)
{
    fatalTraceOut(text, std::strlen(text));
}

void fatalTraceOutHex(std::uintptr_t value)
{
    char digits[2 + 2 * sizeof(value)];
    int at = int(sizeof(digits));
    do {
        digits[--at] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value);
    digits[--at] = 'x';
    digits[--at] = '0';
    fatalTraceOut(digits + at, sizeof(digits) - std::size_t(at));
}

void fatalTraceOutDecimal(unsigned long value)
{
    char digits[24];
    int at = int(sizeof(digits));
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value);
    fatalTraceOut(digits + at, sizeof(digits) - std::size_t(at));
}

// Inside a JSON string. Bytes beyond ASCII become '?': a path or a name cut anywhere must not
// leave the file unreadable as UTF-8.
void fatalTraceOutEscaped(const char* text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            const char pair[2] = {'\\', char(c)};
            fatalTraceOut(pair, 2);
        } else if (c == '\n') {
            fatalTraceOut("\\n", 2);
        } else if (c < 0x20) {
            const char code[6] = {'\\', 'u', '0', '0', "0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 0xf]};
            fatalTraceOut(code, 6);
        } else if (c >= 0x80) {
            fatalTraceOut("?", 1);
        } else {
            fatalTraceOut(reinterpret_cast<const char*>(&c), 1);
        }
    }
}

// Text on stderr goes as it is.
void fatalTraceOutPlain(const char* text, std::size_t size)
{
    fatalTraceOut(text, size);
}

using FatalTraceTextOut = void (*)(const char*, std::size_t);

// ---- the report

// The id and the time of now.
void fatalTraceStamp()
{
    FatalTraceState& s = fatalTraceState;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    fatal_stamp::write(now.tv_sec, now.tv_nsec, s.tag, s.id, s.time);
}

const char* fatalTraceSignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (segmentation fault)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGFPE:
        return "SIGFPE (arithmetic fault)";
    case SIGABRT:
        return "SIGABRT (abort)";
    default:
        return "fatal signal";
    }
}

// Names each frame from the symbol tables mapped at arming: one pass over a module's symbols
// for all of its frames.
void fatalTraceResolve(int count)
{
    FatalTraceState& s = fatalTraceState;
    const int modules = s.moduleCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        s.frameModule[i] = nullptr;
        s.frameName[i] = nullptr;
    }
    for (int m = 0; m < modules; ++m) {
        const FatalTraceModule& module = s.modules[m];
        bool any = false;
        for (int i = 0; i < count; ++i) {
            const auto pc = reinterpret_cast<std::uintptr_t>(s.frames[i]);
            if (pc >= module.begin && pc < module.end) {
                s.frameModule[i] = &module;
                // A return address is just past its call.
                s.frameModuleOffset[i] = pc - module.bias;
                s.frameOffset[i] = pc - module.bias - (s.frameReturns[i] ? 1 : 0);
                any = true;
            }
        }
        if (!any || !module.symbols)
            continue;
        for (std::size_t k = 0; k < module.symbolCount; ++k) {
            const ElfW(Sym)& symbol = module.symbols[k];
            if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0
                || symbol.st_name >= module.namesSize)
                continue;
            for (int i = 0; i < count; ++i) {
                if (s.frameModule[i] != &module || s.frameName[i])
                    continue;
                const std::uintptr_t offset = s.frameOffset[i];
                if (offset < symbol.st_value || offset >= symbol.st_value + symbol.st_size)
                    continue;
                const char* name = module.names + symbol.st_name;
                std::size_t size = 0;
                const std::size_t limit = module.namesSize - symbol.st_name;
                while (size < limit && size < kFatalTraceNameMax && name[size])
                    ++size;
                s.frameName[i] = name;
                s.frameNameSize[i] = size;
                s.frameOffset[i] = offset - symbol.st_value + (s.frameReturns[i] ? 1 : 0);
            }
        }
    }
}

// The C library's own line per frame ("module(symbol+offset) [address]"), for frames outside the
// mapped modules. Read back through a pipe opened at arming; empty lines when it gives nothing.
void fatalTraceLibraryLines(int count, const char* lines[], std::size_t sizes[])
{
    FatalTraceState& s = fatalTraceState;
    for (int i = 0; i < count; ++i) {
        lines[i] = nullptr;
        sizes[i] = 0;
    }
    if (s.symbolPipe[0] < 0)
        return;
    ::backtrace_symbols_fd(s.frames, count, s.symbolPipe[1]);
    std::size_t size = 0;
    while (size < sizeof(s.symbolLines)) {
        const ssize_t got = ::read(s.symbolPipe[0], s.symbolLines + size, sizeof(s.symbolLines) - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += std::size_t(got);
    }
    int line = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < size && line < count; ++i) {
        if (s.symbolLines[i] == '\n') {
            lines[line] = s.symbolLines + start;
            sizes[line] = i - start;
            ++line;
            start = i + 1;
        }
    }
}

void fatalTraceCopy(char* to, std::size_t capacity, const char* a, const char* b, const char* c)
{
    std::size_t at = 0;
    for (const char* part : {a, b, c}) {
        for (; *part && at + 1 < capacity; ++part)
            to[at++] = *part;
    }
    to[at] = '\0';
}

// ---- the fault's own frames, from its registers

bool fatalTraceInModule(std::uintptr_t address)
{
    FatalTraceState& s = fatalTraceState;
    const int modules = s.moduleCount.load(std::memory_order_acquire);
    for (int m = 0; m < modules; ++m) {
        if (address >= s.modules[m].begin && address < s.modules[m].end)
            return true;
    }
    return false;
}

// The pc, sp and frame pointer the fault left. When the pc runs in no module (a call through a
// freed or null function pointer), no unwinder walks from it; the return address that call left
// names the function that made it.
void fatalTraceTakeFault(const void* context)
{
    FatalTraceState& s = fatalTraceState;
    s.faultPcInCode = false;
    s.callerKnown = false;
    s.frames[kFatalTraceFaultPc] = nullptr;
    s.frames[kFatalTraceCaller] = nullptr;
    s.frameReturns[kFatalTraceFaultPc] = false;
    s.frameReturns[kFatalTraceCaller] = true;
    const fatal_fault::Registers registers = fatal_fault::registersOf(context);
    s.faultKnown = registers.known;
    s.faultSp = registers.sp;
    s.faultFp = registers.fp;
    if (!registers.known)
        return;
    // The symbol lines' buffer is free until the walk.
    const auto runsCode = [](std::uintptr_t address) {
        char* scratch = fatalTraceState.symbolLines;
        return fatalTraceInModule(address) || fatal_fault::runsCode(address, scratch, sizeof(fatalTraceState.symbolLines));
    };
    s.frames[kFatalTraceFaultPc] = reinterpret_cast<void*>(registers.pc);
    s.faultPcInCode = runsCode(registers.pc);
    if (s.faultPcInCode)
        return;
    // A call just left its return address.
    std::uintptr_t link = registers.link;
    if (!registers.linkInRegister && !fatal_fault::readWord(s.symbolPipe, registers.sp, link))
        return;
    // Anything else there is no return address.
    if (!runsCode(link))
        return;
    s.frames[kFatalTraceCaller] = reinterpret_cast<void*>(link);
    s.callerKnown = true;
}

// ---- the report and the stderr lines

// One frame: by its symbol from the mapped tables, else by the C library's line when there is
// one, else by its address, with its module and offset when known.
void fatalTraceOutFrame(int i, FatalTraceTextOut text, const char* const library[], const std::size_t librarySizes[])
{
    FatalTraceState& s = fatalTraceState;
    if (s.frameName[i]) {
        text(s.frameName[i], s.frameNameSize[i]);
        fatalTraceOutText("+");
        fatalTraceOutHex(s.frameOffset[i]);
    } else if (library && library[i]) {
        text(library[i], librarySizes[i]);
        return;
    } else {
        fatalTraceOutHex(reinterpret_cast<std::uintptr_t>(s.frames[i]));
    }
    if (const FatalTraceModule* module = s.frameModule[i]) {
        fatalTraceOutText(" (");
        text(module->path, std::strlen(module->path));
        fatalTraceOutText("+");
        fatalTraceOutHex(s.frameModuleOffset[i]);
        fatalTraceOutText(")");
    }
}

// "pc <frame>, sp <address>, fp <address>", and "called from <frame>" after a pc in no module.
void fatalTraceOutFault(FatalTraceTextOut text, const char* newline, const char* const library[],
                        const std::size_t librarySizes[])
{
    FatalTraceState& s = fatalTraceState;
    if (!s.faultKnown) {
        fatalTraceOutText("pc not read on this processor");
        return;
    }
    fatalTraceOutText("pc ");
    if (s.faultPcInCode) {
        fatalTraceOutFrame(kFatalTraceFaultPc, text, library, librarySizes);
    } else {
        fatalTraceOutHex(reinterpret_cast<std::uintptr_t>(s.frames[kFatalTraceFaultPc]));
        fatalTraceOutText(" in no loaded module");
    }
    fatalTraceOutText(", sp ");
    fatalTraceOutHex(s.faultSp);
    fatalTraceOutText(", fp ");
    fatalTraceOutHex(s.faultFp);
    if (s.faultPcInCode)
        return;
    fatalTraceOutText(newline);
    if (s.callerKnown) {
        fatalTraceOutText("called from ");
        fatalTraceOutFrame(kFatalTraceCaller, text, library, librarySizes);
    } else {
        fatalTraceOutText("called from an unknown function: no return address at the stack pointer");
    }
}

// The signal, and the address it faulted at or the process that sent it.
void fatalTraceOutSignal(int signal, const siginfo_t* info)
{
    fatalTraceOutText(fatalTraceSignalName(signal));
    if (info && (info->si_code == SI_USER || info->si_code == SI_TKILL)) {
        fatalTraceOutText(" sent by process ");
        fatalTraceOutDecimal(static_cast<unsigned long>(info->si_pid));
    } else if (info && info->si_code > 0 && (signal == SIGSEGV || signal == SIGBUS)) {
        fatalTraceOutText(" at ");
        fatalTraceOutHex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
}

void fatalTracePlaceReport()
{
    FatalTraceState& s = fatalTraceState;
    fatalTraceStamp();
    fatalTraceCopy(s.path, sizeof(s.path), s.folder, "/", s.id);
    fatalTraceCopy(s.path + std::strlen(s.path), 6, ".json", "", "");
    fatalTraceCopy(s.partial, sizeof(s.partial), s.path, ".partial", "");
}

// Written whole into a partial file, then renamed over the report's earlier version: a fault
// while writing leaves the last whole one, and the reporter reads only *.json. With walked < 0
// the stack is not walked yet and the report says so.
void fatalTraceWriteReport(int signal, const siginfo_t* info, int walked)
{
    FatalTraceState& s = fatalTraceState;
    const int fd = ::open(s.partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    s.outFd = fd;
    s.outSize = 0;
    fatalTraceOutText("{\"id\":\"");
    fatalTraceOutText(s.id);
    fatalTraceOutText("\",\"time\":\"");
    fatalTraceOutText(s.time);
    fatalTraceOutText("\",\"fatal\":true,\"error\":");
    const std::size_t causeSize = s.causeSize.load(std::memory_order_acquire);
    if (causeSize > 0) {
        fatalTraceOut(s.cause, causeSize);
    } else {
        fatalTraceOutText("\"");
        fatalTraceOutSignal(signal, info);
        fatalTraceOutText("\"");
    }

    const int count = kFatalTraceWalked + (walked > 0 ? walked : 0);
    fatalTraceResolve(count);
    const char* library[kFatalTraceAllFrames];
    std::size_t librarySizes[kFatalTraceAllFrames];
    if (walked >= 0)
        fatalTraceLibraryLines(count, library, librarySizes);
    fatalTraceOutText(",\"stack\":\"");
    fatalTraceOutFault(&fatalTraceOutEscaped, "\\n", walked >= 0 ? library : nullptr, librarySizes);
    if (walked < 0)
        fatalTraceOutText("\\nwalking the stack did not finish");
    for (int i = 0; i < walked; ++i) {
        fatalTraceOutText("\\n#");
        fatalTraceOutDecimal(unsigned(i));
        fatalTraceOutText(" ");
        fatalTraceOutFrame(kFatalTraceWalked + i, &fatalTraceOutEscaped, library, librarySizes);
    }
    fatalTraceOutText("\",\"raw_stack\":true");
    const int current = s.currentMembers.load(std::memory_order_acquire);
    if (current >= 0)
        fatalTraceOut(s.members[current].text, s.members[current].size);
    fatalTraceOutText("}\n");
    fatalTraceFlush();
    ::fsync(fd);
    ::close(fd);
    ::rename(s.partial, s.path);
}

// The signal and where it faulted, named from the mapped tables without walking anything.
void fatalTraceStderrFault(int signal, const siginfo_t* info)
{
    FatalTraceState& s = fatalTraceState;
    s.outFd = STDERR_FILENO;
    s.outSize = 0;
    fatalTraceOutText("\n*** fatal signal ");
    fatalTraceOutDecimal(unsigned(signal));
    fatalTraceOutText(" ***\n");
    fatalTraceOutSignal(signal, info);
    fatalTraceOutText("\n");
    fatalTraceResolve(kFatalTraceWalked);
    fatalTraceOutFault(&fatalTraceOutPlain, "\n", nullptr, nullptr);
    fatalTraceOutText("\n");
    fatalTraceFlush();
}

// Only async-signal-safe calls and memory prepared before: write, open, read, rename, backtrace
// (its unwinder loaded at installation) and backtrace_symbols_fd. Everything known without
// walking the stack is written first, the report too: the unwinder may fault on a bad pc, and a
// fault in here ends the process at once (the fatal signals are blocked while it runs).
void onFatalSignal(int signal, siginfo_t* info, void* context)
{
    FatalTraceState& s = fatalTraceState;
    // A second thread's fault ends the process plainly: one report.
    if (s.entered.exchange(true)) {
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        ::sigaction(signal, &plain, nullptr);
        ::raise(signal);
        return;
    }
    const int savedErrno = errno;
    fatalTraceTakeFault(context);
    fatalTraceStderrFault(signal, info);
    const bool armed = s.armed.load(std::memory_order_acquire);
    if (armed) {
        fatalTracePlaceReport();
        fatalTraceWriteReport(signal, info, -1);
    }
    for (int i = 0; i < kFatalTraceFrames; ++i)
        s.frameReturns[kFatalTraceWalked + i] = i > 0;
    const int walked = ::backtrace(s.frames + kFatalTraceWalked, kFatalTraceFrames);
    if (armed)
        fatalTraceWriteReport(signal, info, walked);
    ::backtrace_symbols_fd(s.frames + kFatalTraceWalked, walked, STDERR_FILENO);
    errno = savedErrno;
    // SA_RESETHAND put the default action back: the process ends of the signal, pending until
    // this handler returns (a fault then faults again), so its status and core stay right.
    ::raise(signal);
}

// Maps the symbol table of each loaded module not mapped yet.
int fatalTraceIndexModule(dl_phdr_info* info, std::size_t, void*)
{
    FatalTraceState& s = fatalTraceState;
    const int count = s.moduleCount.load(std::memory_order_relaxed);
    if (count >= kFatalTraceModules)
        return 1;
    for (int i = 0; i < count; ++i) {
        if (s.modules[i].bias == info->dlpi_addr && s.modules[i].begin)
            return 0;
    }
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || !(header.p_flags & PF_X))
            continue;
        const std::uintptr_t from = info->dlpi_addr + header.p_vaddr;
        if (!begin || from < begin)
            begin = from;
        if (from + header.p_memsz > end)
            end = from + header.p_memsz;
    }
    if (!begin)
        return 0;
    FatalTraceModule& module = s.modules[count];
    module = FatalTraceModule{};
    module.bias = info->dlpi_addr;
    module.begin = begin;
    module.end = end;
    const char* name = info->dlpi_name;
    if (!name || !*name) {
        // The program itself.
        const ssize_t size = ::readlink("/proc/self/exe", module.path, sizeof(module.path) - 1);
        module.path[size > 0 ? size : 0] = '\0';
    } else {
        fatalTraceCopy(module.path, sizeof(module.path), name, "", "");
    }
    if (module.path[0] == '/') {
        const int fd = ::open(module.path, O_RDONLY | O_CLOEXEC);
        struct stat file {};
        if (fd >= 0 && ::fstat(fd, &file) == 0 && std::size_t(file.st_size) > sizeof(ElfW(Ehdr))) {
            const auto size = std::size_t(file.st_size);
            void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                const auto* bytes = static_cast<const char*>(mapped);
                const auto* elf = static_cast<const ElfW(Ehdr)*>(mapped);
                bool used = false;
                if (std::memcmp(elf->e_ident, ELFMAG, SELFMAG) == 0 && elf->e_ident[EI_CLASS] == ELFCLASS64
                    && elf->e_shentsize == sizeof(ElfW(Shdr)) && elf->e_shoff < size
                    && elf->e_shnum <= (size - elf->e_shoff) / sizeof(ElfW(Shdr))) {
                    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(bytes + elf->e_shoff);
                    for (int i = 0; i < elf->e_shnum && !used; ++i) {
                        const ElfW(Shdr)& table = sections[i];
                        if (table.sh_type != SHT_SYMTAB || table.sh_link >= elf->e_shnum)
                            continue;
                        const ElfW(Shdr)& names = sections[table.sh_link];
                        if (table.sh_offset > size || table.sh_size > size - table.sh_offset || names.sh_offset > size
                            || names.sh_size > size - names.sh_offset)
                            continue;
                        module.symbols = reinterpret_cast<const ElfW(Sym)*>(bytes + table.sh_offset);
                        module.symbolCount = table.sh_size / sizeof(ElfW(Sym));
                        module.names = bytes + names.sh_offset;
                        module.namesSize = names.sh_size;
                        used = true;
                    }
                }
                if (!used)
                    ::munmap(mapped, size);
            }
        }
        if (fd >= 0)
            ::close(fd);
    }
    // Frames in a module without a table still get its path from the C library's lines.
    s.moduleCount.store(count + 1, std::memory_order_release);
    return 0;
}

// With the guard held: the pipe the handler reads through, and the symbol tables of the modules
// loaded now that are not mapped yet.
void fatalTracePrepare()
{
    FatalTraceState& s = fatalTraceState;
    if (s.symbolPipe[0] < 0 && ::pipe2(s.symbolPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        s.symbolPipe[0] = s.symbolPipe[1] = -1;
    ::dl_iterate_phdr(&fatalTraceIndexModule, nullptr);
}

} // namespace

bool fatalSignalsTraced()
{
#ifdef TOLVIK_SANITIZED
    return false;
#else
    return true;
#endif
}

void traceFatalSignals()
{
#ifndef TOLVIK_SANITIZED
    FatalTraceState& s = fatalTraceState;
    std::lock_guard lock(s.guard);
    if (s.installed)
        return;
    s.installed = true;
    // The first backtrace loads the unwinder, which must not happen inside the handler.
    void* warm[1];
    ::backtrace(warm, 1);
    // Unarmed, the stderr lines still name the faulting frames.
    fatalTracePrepare();
    // A stack overflow leaves no stack to run the handler on: it gets one of its own, kept for
    // the rest of the process.
    stack_t stack {};
    stack.ss_size = 64 * 1024;
    stack.ss_sp = std::malloc(stack.ss_size);
    if (stack.ss_sp)
        ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalTraceSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : kFatalTraceSignals)
        ::sigaction(signal, &action, nullptr);
#endif
}

namespace fatal_report {

bool arm(const std::string& folder, const std::string& idTag)
{
    if (!fatalSignalsTraced() || folder.empty() || folder.size() >= kFatalTraceFolderMax || idTag.size() != 8)
        return false;
    traceFatalSignals();
    FatalTraceState& s = fatalTraceState;
    std::lock_guard lock(s.guard);
    s.armed.store(false);
    // Modules opened since the installation or an earlier arming are added.
    fatalTracePrepare();
    std::memcpy(s.folder, folder.data(), folder.size());
    s.folder[folder.size()] = '\0';
    std::memcpy(s.tag, idTag.data(), 8);
    s.tag[8] = '\0';
    s.armed.store(true, std::memory_order_release);
    return true;
}

void disarm()
{
    FatalTraceState& s = fatalTraceState;
    std::lock_guard lock(s.guard);
    s.armed.store(false);
    s.currentMembers.store(-1);
    s.causeSize.store(0);
}

bool armed()
{
    return fatalTraceState.armed.load();
}

bool setMembers(std::string_view members)
{
    if (members.size() > kMaxMembers)
        return false;
    FatalTraceState& s = fatalTraceState;
    std::lock_guard lock(s.guard);
    // The handler reads the current copy while this fills the other.
    const int next = s.currentMembers.load() == 0 ? 1 : 0;
    std::memcpy(s.members[next].text, members.data(), members.size());
    s.members[next].size = members.size();
    s.currentMembers.store(next, std::memory_order_release);
    return true;
}

void setCause(std::string_view quotedJson)
{
    FatalTraceState& s = fatalTraceState;
    std::lock_guard lock(s.guard);
    s.causeSize.store(0);
    if (quotedJson.size() < 2 || quotedJson.size() > sizeof(s.cause))
        return;
    std::memcpy(s.cause, quotedJson.data(), quotedJson.size());
    s.causeSize.store(quotedJson.size(), std::memory_order_release);
}

} // namespace fatal_report

} // namespace tolvik
