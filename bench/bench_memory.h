#pragma once

#include <cstdio>

#include <malloc.h>

#include <unistd.h>

namespace tolvik::bench {

// Resident memory of the process in MB.
inline double residentMb()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Heap bytes in use, in MB: what is really held, where resident memory also
// counts freed blocks the allocator has not given back.
inline double heapInUseMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Freed heap the allocator still holds, in MB (resident where it was touched).
inline double heapFreeMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.fordblks) / (1024.0 * 1024.0);
}

} // namespace tolvik::bench
