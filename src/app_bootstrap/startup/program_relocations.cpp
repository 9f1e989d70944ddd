#include "app_bootstrap/startup/program_relocations.h"

#include <cstdint>

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tolvik {

namespace {

struct ProgramRelocationsRelease
{
    bool seen = false;
    std::size_t released = 0;
};

int programRelocationsVisit(dl_phdr_info* info, size_t, void* data)
{
    auto& release = *static_cast<ProgramRelocationsRelease*>(data);
    // The program itself comes first; the libraries keep their own tables.
    if (release.seen)
        return 1;
    release.seen = true;
    const ElfW(Dyn)* dynamic = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    if (!dynamic)
        return 1;
    std::uintptr_t table = 0;
    std::uintptr_t size = 0;
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_RELA)
            table = entry->d_un.d_ptr;
        else if (entry->d_tag == DT_RELASZ)
            size = entry->d_un.d_val;
    }
    if (!table || !size)
        return 1;
    // The loader may have made the address absolute already.
    if (table < info->dlpi_addr)
        table += info->dlpi_addr;
    // Only where the table lies whole in a segment that is read-only: nothing there was written.
    bool readOnly = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const std::uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && segment.p_flags == PF_R && table >= from
            && table + size <= from + segment.p_filesz)
            readOnly = true;
    }
    if (!readOnly)
        return 1;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (table + page - 1) / page * page;
    const std::uintptr_t end = (table + size) / page * page;
    if (end > first && madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) == 0)
        release.released = end - first;
    return 1;
}

} // namespace

std::size_t releaseProgramRelocations()
{
    ProgramRelocationsRelease release;
    dl_iterate_phdr(programRelocationsVisit, &release);
    return release.released;
}

} // namespace tolvik
