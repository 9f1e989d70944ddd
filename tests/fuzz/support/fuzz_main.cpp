// The one fuzz program: it runs the harness $TOLVIK_FUZZ_HARNESS names, or, run through a link
// named tolvik_fuzz_<name>, that one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct FuzzHarness {
    const char* name;
    int (*initialize)(int*, char***);
    int (*run)(const uint8_t*, size_t);
};

#include "fuzz_harness_table.h"

const FuzzHarness* pickedHarness = nullptr;

const FuzzHarness* harnessNamed(const char* name)
{
    for (const FuzzHarness& harness : fuzzHarnesses) {
        if (std::strcmp(harness.name, name) == 0)
            return &harness;
    }
    return nullptr;
}

const char* nameRunAs(const char* program)
{
    if (const char* chosen = std::getenv("TOLVIK_FUZZ_HARNESS"); chosen && *chosen)
        return chosen;
    const char* base = std::strrchr(program, '/');
    base = base ? base + 1 : program;
    constexpr const char prefix[] = "tolvik_fuzz_";
    if (std::strncmp(base, prefix, sizeof prefix - 1) == 0)
        return base + sizeof prefix - 1;
    return base;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* name = nameRunAs(*argc > 0 ? (*argv)[0] : "");
    pickedHarness = harnessNamed(name);
    if (!pickedHarness) {
        std::fprintf(stderr, "no fuzz harness named \"%s\"; the harnesses:\n", name);
        for (const FuzzHarness& harness : fuzzHarnesses)
            std::fprintf(stderr, "  %s\n", harness.name);
        std::exit(2);
    }
    // A harness that needs no set-up defines no initializer (the table's entry is null).
    return pickedHarness->initialize ? pickedHarness->initialize(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return pickedHarness->run(data, size);
}
