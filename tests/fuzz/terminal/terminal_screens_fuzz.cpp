// Saved terminal screens read back from disk: any bytes decode without crashing, and a screen
// that decodes encodes to a file that decodes to the same screen.
#include "support/fuzz_support.h"

#include "services/computers/terminal_screen_cache.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<tolvik::SavedScreen> screen = tolvik::TerminalScreenCache::decode(bytes);
    if (screen && tolvik::TerminalScreenCache::decode(tolvik::TerminalScreenCache::encode(*screen)) != screen)
        std::abort();
    (void)tolvik::TerminalScreenCache::validId(QString::fromUtf8(bytes));
    return 0;
}
